#include "desktop_sessions.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Whether the pixel is of a colour rather than a gray: the animation draws
// grays alone, the desktops' wallpapers, panels and menus draw colours.
bool Coloured(std::uint32_t Pixel) {
  const std::uint32_t red = Pixel >> 16 & 0xFF, green = Pixel >> 8 & 0xFF, blue = Pixel & 0xFF;
  return red != green || green != blue;
}

bool IsDesktop(Display* Server, Window Id) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(Server, Id, &attributes) == 0 || attributes.map_state != IsViewable) {
    return false;
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* types = nullptr;
  XGetWindowProperty(Server, Id, XInternAtom(Server, "_NET_WM_WINDOW_TYPE", False), 0, 16, False,
                     XA_ATOM, &type, &format, &count, &left, &types);
  const Atom desktop = XInternAtom(Server, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
  const Atom* atoms = reinterpret_cast<const Atom*>(types);
  const bool found = format == 32 && std::find(atoms, atoms + count, desktop) != atoms + count;
  if (types != nullptr) XFree(types);
  return found;
}

std::vector<Window> ChildrenOf(Display* Server, Window Parent) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(Server, Parent, &root, &parent, &children, &count);
  std::vector<Window> all(children, children + count);
  if (children != nullptr) XFree(children);
  return all;
}

// The first of the programs that this release has.
std::string Installed(const std::vector<std::string>& Programs) {
  for (const std::string& program : Programs) {
    if (fs::exists("/usr/bin/" + program)) return program;
  }
  throw std::runtime_error("none of " + Programs.front() + "… is installed");
}

}  // namespace

const DesktopShellInfo& InfoOf(DesktopShell Shell) {
  static const std::vector<DesktopShellInfo> shells{
      {"xfce", {"xfwm4"}, {"xfdesktop"}},
      {"mate", {"marco"}, {"caja", "--force-desktop", "--no-default-window"}},
      {"cinnamon", {"openbox", "--sm-disable"}, {"nemo-desktop"}},
      {"lxde", {"openbox", "--sm-disable"}, {"pcmanfm", "--desktop"}},
      {"plasma", {"kwin_wayland"}, {"plasmashell"}},
  };
  return shells[static_cast<std::size_t>(Shell)];
}

bool HasDesktopWindow(const XServer& Server) {
  Display* display = Server.Connection();
  for (const Window top : ChildrenOf(display, DefaultRootWindow(display))) {
    if (IsDesktop(display, top)) return true;
    for (const Window framed : ChildrenOf(display, top)) {
      if (IsDesktop(display, framed)) return true;
    }
  }
  return false;
}

DesktopSession::DesktopSession(const XServer& Server, DesktopShell Shell, bool WithDesktop)
    : server_(Server), shell_(Shell), folder_(InfoOf(Shell).name, true) {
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
    manager_ = std::make_unique<WindowManager>(Server, folder_.AsOwner(InfoOf(Shell).manager),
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

// On X11, the desktop program's window is there; under Plasma, its panel
// is drawn along the bottom of the output (over the wallpaper, which is
// under it on the layer below).
bool DesktopSession::DesktopDrawn() const {
  if (!OnWayland()) return HasDesktopWindow(server_);
  int width = 0, height = 0;
  const std::vector<std::uint32_t> shot =
      server_.Screenshot(DefaultRootWindow(server_.Connection()), width, height);
  const auto strip = shot.end() - 30L * width;
  return std::count_if(strip, strip + 15L * width, Coloured) > 15L * width / 2;
}

void DesktopSession::StartDesktop() {
  desktop_ = std::make_unique<Child>(folder_.AsOwner(InfoOf(shell_).desktop), SessionEnvironment());
  const Window root = DefaultRootWindow(server_.Connection());
  if (!WaitUntil([&] { return DesktopDrawn(); }, 60s) ||
      !server_.SettledPicture(root, 500ms, 20s)) {
    throw std::runtime_error(InfoOf(shell_).desktop[0] + " drew no desktop: " + desktop_->Err());
  }
}

void DesktopSession::StopDesktop() {
  desktop_.reset();
  if (!WaitUntil([&] { return !DesktopDrawn(); }, 10s)) {
    throw std::runtime_error(InfoOf(shell_).desktop[0] + " left its desktop behind");
  }
}
