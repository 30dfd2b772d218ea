#include "desktop_sessions.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Programs {
  const char* name;
  // The window manager (or the compositor), and the desktop program.
  std::vector<std::string> manager, desktop;
};

const Programs& ProgramsOf(DesktopShell Shell) {
  static const std::vector<Programs> shells{
      {"xfce", {"xfwm4"}, {"xfdesktop"}},
      {"mate", {"marco"}, {"caja", "--force-desktop", "--no-default-window"}},
      {"cinnamon", {"openbox", "--sm-disable"}, {"nemo-desktop"}},
      {"lxde", {"openbox", "--sm-disable"}, {"pcmanfm", "--desktop"}},
      {"plasma", {"kwin_wayland"}, {"plasmashell"}},
  };
  return shells[static_cast<std::size_t>(Shell)];
}

// The first of the programs that this release has.
std::string Installed(const std::vector<std::string>& Programs) {
  for (const std::string& program : Programs) {
    if (fs::exists("/usr/bin/" + program)) return program;
  }
  throw std::runtime_error("none of " + Programs.front() + "… is installed");
}

}  // namespace

const char* NameOf(DesktopShell Shell) { return ProgramsOf(Shell).name; }

DesktopSession::DesktopSession(const XServer& Server, DesktopShell Shell, bool WithDesktop)
    : server_(Server), shell_(Shell), folder_(NameOf(Shell), true) {
  bus_ = std::make_unique<Child>(
      folder_.AsOwner({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                       "--address=unix:path=" + folder_.Path() + "/bus"}),
      SessionEnvironment());
  if (!WaitUntil([&] { return fs::exists(folder_.Path() + "/bus"); }, 10s)) {
    throw std::runtime_error("the session's bus did not start: " + bus_->Err());
  }
  if (OnWayland()) {
    // This sandbox refuses to run KWin's binary, which has a file
    // capability, as it is; its platform plugin wants the name kwin_wayland.
    const std::string copy = folder_.Path() + "/kwin_wayland";
    fs::copy_file("/usr/bin/kwin_wayland", copy);
    const int width = DisplayWidth(Server.Connection(), 0);
    const int height = DisplayHeight(Server.Connection(), 0);
    compositor_ = std::make_unique<Child>(
        folder_.AsOwner({copy, "--x11-display", Server.Name(), "--width", std::to_string(width),
                         "--height", std::to_string(height), "--socket", "wayland-boska",
                         "--no-lockscreen", "--no-global-shortcuts"}),
        SessionEnvironment());
    folder_.WaitForSocket(*compositor_, "wayland-boska", 30s);
    services_.push_back(std::make_unique<Child>(folder_.AsOwner({Installed({"kded6", "kded5"})}),
                                                SessionEnvironment()));
  } else {
    manager_ = std::make_unique<WindowManager>(Server, folder_.AsOwner(ProgramsOf(Shell).manager),
                                               SessionEnvironment());
  }
  if (WithDesktop) StartDesktop();
}

DesktopSession::~DesktopSession() = default;

// A session of its own: its bus, no accessibility bus, no file-system
// daemons, Qt drawing without a graphics processor.
std::vector<std::string> DesktopSession::SessionEnvironment() const {
  std::vector<std::string> environment{
      "DISPLAY=" + server_.Name(),
      "XDG_RUNTIME_DIR=" + folder_.Path(),
      "HOME=" + folder_.Path(),
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_.Path() + "/bus",
      "NO_AT_BRIDGE=1",
      "GTK_A11Y=none",
      "GIO_USE_VFS=local",
      "KWIN_COMPOSE=Q",
      "QT_QUICK_BACKEND=software",
      "QT_ACCESSIBILITY=0"};
  if (OnWayland()) {
    environment.insert(environment.end(),
                       {"WAYLAND_DISPLAY=wayland-boska", "QT_QPA_PLATFORM=wayland"});
  }
  return environment;
}

std::vector<std::string> DesktopSession::ClientEnvironment() const {
  if (OnWayland()) return folder_.ClientEnvironment("wayland-boska");
  return {"DISPLAY=" + server_.Name(), "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=" + folder_.Path()};
}

// On X11, the desktop program's window is mapped; under Plasma, its panel
// is drawn along the bottom of the output (over the wallpaper, which is
// under it on the layer below): in colours, which the animation never has.
bool DesktopSession::DesktopShown() const {
  if (!OnWayland()) return server_.WaitForWindow(desktop_->Pid(), 0ms).has_value();
  int width = 0, height = 0;
  const std::vector<std::uint32_t> shot =
      server_.Screenshot(DefaultRootWindow(server_.Connection()), width, height);
  const auto strip = shot.end() - 30L * width;
  const long coloured = std::count_if(strip, strip + 15L * width, [](std::uint32_t Pixel) {
    return (Pixel >> 16 & 0xFF) != (Pixel & 0xFF) || (Pixel >> 8 & 0xFF) != (Pixel & 0xFF);
  });
  return coloured > 15L * width / 2;
}

void DesktopSession::StartDesktop() {
  const std::vector<std::string>& desktop = ProgramsOf(shell_).desktop;
  desktop_ = std::make_unique<Child>(folder_.AsOwner(desktop), SessionEnvironment());
  const Window root = DefaultRootWindow(server_.Connection());
  if (!WaitUntil([&] { return DesktopShown(); }, 60s) ||
      !server_.SettledPicture(root, 500ms, 20s)) {
    throw std::runtime_error(desktop[0] + " drew no desktop: " + desktop_->Err());
  }
}

void DesktopSession::StopDesktop() {
  const pid_t was = desktop_->Pid();
  desktop_.reset();
  const bool gone = WaitUntil(
      [&] { return OnWayland() ? !DesktopShown() : !server_.WaitForWindow(was, 0ms); }, 10s);
  if (!gone) throw std::runtime_error(ProgramsOf(shell_).desktop[0] + " left its desktop behind");
}
