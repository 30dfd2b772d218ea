/*
 * Starts a private GNOME Shell for the window tests and drives it from outside. The constructor
 * starts two dbus-daemons under the runtime folder, writes and enables a small extension, then
 * starts the shell with their addresses and waits until it has finished starting. Every later
 * query runs a command-line tool as the folder's owner in the same environment, through AsOwner.
 * Eval and the Mutter display interface parse that tool's printed text, and Screenshot reads back
 * a PNG that the shell writes into the folder. The destructor stops the shell before the buses.
 */
#include "gnome_shell.h"

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <string_view>
#include <stdexcept>

#include "png_pixels.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// UUIDs placed in the shell's enabled-extensions list; kUnsafe also names the folder that
// AddUnsafeExtension writes.
constexpr char kExtension[] = "boska@boska.net";
constexpr char kUnsafe[] = "unsafe@boska.test";

// The shell's major version: 43 on Debian 12, 48 on Debian 13.
int ShellVersion() {
  const Finished version = RunToEnd({"gnome-shell", "--version"});
  int major = 0;
  // Takes the first number after the prefix, so "GNOME Shell 48.0" gives 48; any other output
  // throws rather than returning 0.
  if (std::sscanf(version.out.c_str(), "GNOME Shell %d", &major) != 1) {
    throw std::runtime_error("gnome-shell --version said: " + version.out + version.err);
  }
  return major;
}

void Write(const fs::path& Path, const std::string& Text) { std::ofstream(Path) << Text; }

bool Exists(const std::string& Path) { return fs::exists(Path); }

}  // namespace

GnomeShell::GnomeShell(bool BoskaEnabled) {
  const auto bus = [&](const char* Name) {
    const std::string path = folder_.Path() + "/" + Name;
    auto daemon = std::make_unique<Child>(folder_.AsOwner(
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + path}));
    // The socket file appearing is taken as the sign that the daemon listens; the shell and
    // gsettings both connect through these paths.
    if (!WaitUntil([&] { return Exists(path); }, 10s)) {
      throw std::runtime_error(std::string("the shell's ") + Name + " did not start");
    }
    return daemon;
  };
  system_bus_ = bus("system_bus");
  session_bus_ = bus("bus");
  // The extension and the settings go in before the shell starts, so it finds them at startup.
  AddUnsafeExtension();
  std::string enabled = std::string("['") + kUnsafe + "'";
  if (BoskaEnabled) enabled += std::string(", '") + kExtension + "'";
  AsOwner({"gsettings", "set", "org.gnome.shell", "enabled-extensions", enabled + "]"});
  shell_ = std::make_unique<Child>(
      folder_.AsOwner({"gnome-shell", "--headless", "--wayland", "--no-x11",
                       "--wayland-display=wayland-boska", "--virtual-monitor", "1024x768",
                       "--virtual-monitor", "1024x768"}),
      SessionEnvironment());
  const auto ready = [&] {
    try {
      // Eval throws until the shell owns its bus name, so a throw counts as not ready yet rather
      // than as a failure.
      return Eval("Main.layoutManager._startingUp") == "false";
    } catch (const std::runtime_error&) {
      return false;
    }
  };
  if (!WaitUntil(ready, 60s)) throw std::runtime_error("gnome-shell did not start: " + Log());
}

void GnomeShell::LeaveOverview() const {
  Eval("Main.overview.hide()");
  if (!WaitUntil([&] { return Eval("Main.overview.visible") == "false"; }, 10s)) {
    throw std::runtime_error("gnome-shell stays in its overview");
  }
}

// Stops the shell while its buses still exist, the reverse of the order they started in.
GnomeShell::~GnomeShell() {
  shell_.reset();
  session_bus_.reset();
  system_bus_.reset();
}

// A session of its own, without the accessibility bus or the file-system
// daemons; the extensions of the build before the system's.
std::vector<std::string> GnomeShell::SessionEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + folder_.Path(),
          "HOME=" + folder_.Path(),
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_.Path() + "/bus",
          "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + folder_.Path() + "/system_bus",
          "XDG_DATA_DIRS=" BOSKA_BUILD_DIR "/share:/usr/share",
          "XDG_CURRENT_DESKTOP=GNOME",
          "NO_AT_BRIDGE=1",
          "GTK_A11Y=none",
          "GIO_USE_VFS=local"};
}

std::vector<std::string> GnomeShell::ClientEnvironment() const {
  return folder_.ClientEnvironment("wayland-boska");
}

// Every command gets the shell's own session environment and at most 20 s to finish.
Finished GnomeShell::AsOwner(const std::vector<std::string>& Command) const {
  return RunToEnd(folder_.AsOwner(Command), SessionEnvironment(), 20s);
}

// The test's extension, as a script or a module as the shell wants it.
void GnomeShell::AddUnsafeExtension() const {
  const fs::path folder =
      fs::path(folder_.Path()) / ".local/share/gnome-shell/extensions" / kUnsafe;
  fs::create_directories(folder);
  const int version = ShellVersion();
  Write(folder / "metadata.json", "{\"uuid\": \"" + std::string(kUnsafe) +
                                      "\", \"name\": \"unsafe\", \"description\": \"tests\", "
                                      "\"shell-version\": [\"" +
                                      std::to_string(version) + "\"]}\n");
  const std::string enable = "enable() { global.context.unsafe_mode = true; }";
  // Shells below 45 load a script whose init() returns the extension object; 45 and later import a
  // module with a default class.
  Write(folder / "extension.js",
        version < 45 ? "function init() { return {" + enable + ", disable() {}}; }\n"
                     : "export default class {" + enable + " disable() {}}\n");
  // Walks up from the extension folder to the runtime folder, excluding that folder, opening every
  // directory and entry along the way. A process running as the folder's owner can then read files
  // that this process created.
  for (fs::path at = folder; at != fs::path(folder_.Path()); at = at.parent_path()) {
    fs::permissions(at, fs::perms::all);
    for (const fs::directory_entry& entry : fs::directory_iterator(at)) {
      fs::permissions(entry.path(), fs::perms::all);
    }
  }
}

std::string GnomeShell::Eval(const std::string& Script) const {
  const Finished answer =
      AsOwner({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
               "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", Script});
  const std::string_view out = answer.out, head = "(true, '", tail = "')\n";
  // The size check also rejects overlaps such as "(true, ')\n", 10 characters, which match both
  // ends but are shorter than 8 + 3. The substr below would otherwise get an underflowed length.
  if (!out.starts_with(head) || !out.ends_with(tail) || out.size() < head.size() + tail.size()) {
    throw std::runtime_error("the shell did not run " + Script + ": " + answer.out + answer.err);
  }
  // "(true, 'false')\n" yields false.
  return std::string(out.substr(head.size(), out.size() - head.size() - tail.size()));
}

std::vector<std::uint32_t> GnomeShell::Screenshot(int& Width) const {
  const std::string path = folder_.Path() + "/screen.png";
  const Finished shot =
      AsOwner({"gdbus", "call", "--session", "--dest", "org.gnome.Shell.Screenshot",
               "--object-path", "/org/gnome/Shell/Screenshot", "--method",
               "org.gnome.Shell.Screenshot.Screenshot", "false", "false", path});
  // PngPixels reports a file it could not read as Width 0.
  std::vector<std::uint32_t> pixels = PngPixels(path, Width);
  if (Width == 0) throw std::runtime_error("no screenshot of the shell: " + shot.out + shot.err);
  // Removing the file keeps a later failed call from reading this picture back as its own.
  fs::remove(path);
  return pixels;
}

// Through the interface of GNOME's display settings: the configuration in
// use is named by the serial that the current state gives.
void GnomeShell::PlugSecondMonitor(bool In) const {
  const std::vector<std::string> display_config{"gdbus",
                                                "call",
                                                "--session",
                                                "--dest",
                                                "org.gnome.Mutter.DisplayConfig",
                                                "--object-path",
                                                "/org/gnome/Mutter/DisplayConfig",
                                                "--method"};
  std::vector<std::string> ask = display_config;
  ask.push_back("org.gnome.Mutter.DisplayConfig.GetCurrentState");
  const Finished state = AsOwner(ask);
  unsigned serial = 0;
  // The serial is the first field of the printed state, as in "(uint32 7, ...";
  // ApplyMonitorsConfig must be given it.
  if (std::sscanf(state.out.c_str(), "(uint32 %u,", &serial) != 1) {
    throw std::runtime_error("no display configuration: " + state.out + state.err);
  }
  std::vector<std::string> apply = display_config;
  // Each logical monitor is x, y, scale, transform, primary, and its monitors as connector, mode
  // and properties.
  const auto monitor = [](const char* Left, const char* Primary, const char* Name) {
    return std::string("(") + Left + ", 0, 1.0, 0, " + Primary + ", [('" + Name +
           "', '1024x768@60.000', @a{sv} {})])";
  };
  const std::string first = monitor("0", "true", "Meta-0");
  apply.insert(
      apply.end(),
      {"org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig", std::to_string(serial), "1",
       "[" + first + (In ? ", " + monitor("1024", "false", "Meta-1") : "") + "]", "@a{sv} {}"});
  const Finished applied = AsOwner(apply);
  if (applied.status != 0) throw std::runtime_error("monitors not changed: " + applied.err);
}

void GnomeShell::EnableBoska(bool Enabled) const {
  const Finished run =
      AsOwner({"gnome-extensions", Enabled ? "enable" : "disable", "boska@boska.net"});
  if (run.status != 0) throw std::runtime_error("gnome-extensions failed: " + run.err);
}

std::vector<pid_t> GnomeShell::Wallpapers() const {
  // Screensaver processes that the runtime folder finds for the build's screensaver path.
  return folder_.Processes(BOSKA_SCREENSAVER_PATH);
}
