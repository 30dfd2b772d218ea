/*
 * Starts real Wayland compositors for the window tests, each with a private runtime folder that is
 * also its home. RuntimeFolder makes the folder and may hand it to nobody. It wraps commands so
 * they run as the folder's owner with the folder as XDG_RUNTIME_DIR and HOME, and waits for a
 * compositor's socket to appear there. When it is destroyed, it kills every process whose
 * environment names the folder. Weston, Sway and DesktopCompositor each own a folder and a Child,
 * start the compositor in their constructor, and block until its socket exists. Sway also finds
 * its IPC socket in the folder and drives sway through swaymsg, grim and wtype.
 */
#include "compositors.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

RuntimeFolder::RuntimeFolder(const char* Compositor, bool Unprivileged)
    : compositor_(Compositor), unprivileged_(Unprivileged && geteuid() == 0) {
  // mkdtemp rewrites the six X's in place, so pattern's buffer becomes the created path.
  std::string pattern = "/tmp/boska-" + compositor_ + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("no runtime folder for " + compositor_);
  }
  path_ = pattern;
  // If the owner cannot be changed, the empty folder is removed before throwing, because no
  // destructor runs for a constructor that throws.
  if (unprivileged_ && chown(path_.c_str(), 65534, 65534) != 0) {
    fs::remove(path_);
    throw std::runtime_error("cannot give nobody the runtime folder of " + compositor_);
  }
}

// Whatever runs in the folder is ended with it, also what a session's bus
// started on its own, which is in no process group of the test's.
RuntimeFolder::~RuntimeFolder() {
  // With no filter, this kills every process whose environment holds exactly XDG_RUNTIME_DIR set
  // to this folder, whatever started it.
  for (const pid_t process : Processes()) kill(process, SIGKILL);
  fs::remove_all(path_);
}

std::vector<pid_t> RuntimeFolder::Processes(const std::string& Running) const {
  const std::string mark = "XDG_RUNTIME_DIR=" + path_;
  std::vector<pid_t> found;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc")) {
    const std::string name = process.path().filename();
    // Only the all-digit entries of /proc are processes; entries such as "self" are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // cmdline is argv joined by NULs, and rfind at 0 is a prefix test, so argv[0] must equal
    // Running exactly: "sway" matches "sway\0-c\0…" but not "swaymsg\0…".
    if (!Running.empty() && Slurp(process.path() / "cmdline").rfind(Running + '\0', 0) != 0) {
      continue;
    }
    std::istringstream environment(Slurp(process.path() / "environ"));
    // Entries are NUL-separated, and the whole entry must equal the mark, so a folder whose path
    // merely begins with this one's does not match.
    for (std::string entry; std::getline(environment, entry, '\0');) {
      if (entry == mark) {
        found.push_back(std::stoi(name));
        break;
      }
    }
  }
  return found;
}

std::vector<std::string> RuntimeFolder::AsOwner(std::vector<std::string> Command) const {
  std::vector<std::string> prefix{"env", "XDG_RUNTIME_DIR=" + path_, "HOME=" + path_};
  if (unprivileged_) {
    // setpriv goes in front of env, so env and the command both run as nobody, e.g. setpriv …
    // --clear-groups env XDG_RUNTIME_DIR=… HOME=… sway -c ….
    prefix.insert(prefix.begin(),
                  {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
  }
  Command.insert(Command.begin(), prefix.begin(), prefix.end());
  return Command;
}

void RuntimeFolder::WaitForSocket(const Child& Process, const std::string& Socket,
                                  std::chrono::seconds Timeout) const {
  // The wait ends early once /proc/<pid>/exe is gone, which means the process has ended; otherwise
  // it ends when both the socket and its .lock file exist.
  const bool listening = WaitUntil(
      [&] {
        return !fs::exists(fs::path("/proc") / std::to_string(Process.Pid()) / "exe") ||
               (fs::exists(path_ + "/" + Socket + ".lock") && fs::exists(path_ + "/" + Socket));
      },
      Timeout);
  // The socket is checked again because the predicate also returns true for a process that has
  // ended.
  if (!listening || !fs::exists(path_ + "/" + Socket)) {
    throw std::runtime_error(compositor_ + " did not start: " + Process.Err());
  }
}

std::vector<std::string> RuntimeFolder::ClientEnvironment(const std::string& Socket) const {
  return {"XDG_RUNTIME_DIR=" + path_, "WAYLAND_DISPLAY=" + Socket, "DISPLAY="};
}

Weston::Weston(const XServer& Server, int Width, int Height, int Scale)
    : server_(Server), width_(Width * Scale), height_(Height * Scale) {
  weston_ = std::make_unique<Child>(
      folder_.AsOwner({"weston", "--backend=x11-backend.so", "--use-pixman",
                       "--socket=wayland-boska", "--width=" + std::to_string(Width),
                       "--height=" + std::to_string(Height), "--scale=" + std::to_string(Scale)}),
      std::vector<std::string>{"DISPLAY=" + Server.Name(), "WAYLAND_DISPLAY="});
  folder_.WaitForSocket(*weston_, "wayland-boska");
}

Weston::~Weston() { Stop(); }

std::vector<std::string> Weston::ClientEnvironment() const {
  return folder_.ClientEnvironment("wayland-boska");
}

// Weston's X11 backend follows the X pointer inside its window only by the
// pointer's relative motion, from where it last came in: a pointer that never
// came in (XTEST moves it there) points elsewhere for Weston than for X. So
// it comes in from outside the window, at the output's bottom right.
void Weston::MovePointer(int X, int Y) const {
  // xdotool makes both moves in one call: first to the output's far corner, then to X, Y.
  server_.XDoTool({"mousemove", std::to_string(width_), std::to_string(height_), "mousemove",
                   std::to_string(X), std::to_string(Y)});
}

void Weston::Stop() {
  weston_->Signal(SIGTERM);
  weston_->WaitFor(std::chrono::seconds(2));
}

Sway::Sway(const XServer* Nested, const std::string& Scale) {
  Start(Nested ? std::vector<std::string>{"WLR_BACKENDS=x11", "DISPLAY=" + Nested->Name(),
                                          "WAYLAND_DISPLAY="}
               : std::vector<std::string>{"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                                          "DISPLAY=", "WAYLAND_DISPLAY="},
        Nested ? "output * scale " + Scale + "\n"
               : "output HEADLESS-1 resolution " + std::to_string(int(1280 * std::stod(Scale))) +
                     "x" + std::to_string(int(720 * std::stod(Scale))) + " scale " + Scale + "\n" +
                     "for_window [app_id=\"wlroots\"] floating enable\n");
}

namespace {

// Whether this sway can unplug a headless output, as it can from version
// 1.8 on. Before, it keeps a headless output's global when it is turned
// off, and outputs that can go are windows of an outer sway; from 1.10 on
// an outer headless sway sends them no frames, so they never show anything
// new.
bool UnplugsHeadlessOutputs() {
  int major = 0, minor = 0;
  // For "sway version 1.9", major is 1 and minor is 9; if the text does not match, both stay 0 and
  // an outer sway is used.
  std::sscanf(RunToEnd({"sway", "--version"}).out.c_str(), "sway version %d.%d", &major, &minor);
  return major > 1 || (major == 1 && minor >= 8);
}

}  // namespace

// outer_ is declared before folder_, so the outer sway is listening before this one is configured;
// it is also destroyed after this one's folder.
Sway::Sway(int Outputs) : outer_(UnplugsHeadlessOutputs() ? nullptr : std::make_unique<Sway>()) {
  const std::string count = std::to_string(Outputs);
  Start(outer_
            ? std::vector<std::string>{"WLR_BACKENDS=wayland", "WLR_WL_OUTPUTS=" + count,
                                       "WAYLAND_DISPLAY=" + outer_->folder_.Path() + "/wayland-1",
                                       "DISPLAY="}
            : std::vector<std::string>{"WLR_BACKENDS=headless", "WLR_HEADLESS_OUTPUTS=" + count,
                                       "WLR_LIBINPUT_NO_DEVICES=1", "DISPLAY=", "WAYLAND_DISPLAY="},
        "output " + Output(1) + " resolution 640x480\nbar {\n  position top\n}\n");
}

std::string Sway::Output(int Number) const {
  // For example, Output(2) is "WL-2" when nested and "HEADLESS-2" otherwise.
  return (outer_ ? "WL-" : "HEADLESS-") + std::to_string(Number);
}

void Sway::RemoveOutput(int Number) const {
  if (outer_) {
    // A nested output is an outer window titled "wlroots - WL-n"; killing that window removes the
    // output.
    outer_->Message({"[title=\"wlroots - " + Output(Number) + "\"]", "kill"});
  } else {
    Message({"output", Output(Number), "unplug"});
  }
}

void Sway::Start(const std::vector<std::string>& Backend, const std::string& Config) {
  const std::string config = folder_.Path() + "/config";
  // The temporary stream is flushed and closed at the end of this statement, before sway reads the
  // file.
  std::ofstream(config) << Config;
  std::vector<std::string> environment{"WLR_RENDERER=pixman"};
  environment.insert(environment.end(), Backend.begin(), Backend.end());
  sway_ = std::make_unique<Child>(folder_.AsOwner({"sway", "-c", config}), environment);
  folder_.WaitForSocket(*sway_, "wayland-1");
  const bool answering = WaitUntil(
      [&] {
        for (const auto& entry : fs::directory_iterator(folder_.Path())) {
          // Any file ending in .sock in the folder counts as the IPC socket; if there are several,
          // the last one listed wins.
          if (entry.path().extension() == ".sock") socket_ = entry.path();
        }
        return !socket_.empty();
      },
      std::chrono::seconds(10));
  if (!answering) throw std::runtime_error("sway takes no messages: " + sway_->Err());
}

Sway::~Sway() {
  // After this, members are destroyed in reverse order: the folder kills what is left, and outer_
  // goes last.
  sway_->Signal(SIGTERM);
  sway_->WaitFor(std::chrono::seconds(2));
}

std::vector<std::string> Sway::ClientEnvironment() const {
  return folder_.ClientEnvironment("wayland-1");
}

std::string Sway::Message(const std::vector<std::string>& Arguments) const {
  // -s points swaymsg at this sway, not at whatever socket the test's own environment names.
  std::vector<std::string> command{"swaymsg", "-s", socket_};
  command.insert(command.end(), Arguments.begin(), Arguments.end());
  return RunToEnd(command).out;
}

std::string Sway::Node(const std::string& AppId) const {
  return NodeFields(Message({"-t", "get_tree"}), "\"app_id\":\"" + AppId + "\"",
                    {"type", "border", "rect"});
}

void Sway::AddOutput() const {
  const auto laid_out = [&] {
    std::string outputs = Message({"-t", "get_outputs"});
    // Whitespace is stripped so that "active":true matches however swaymsg lays out its JSON.
    std::erase_if(outputs, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    long count = 0;
    for (std::size_t at = 0; (at = outputs.find("\"active\":true", at)) != std::string::npos;
         ++at) {
      ++count;
    }
    return count;
  };
  // The count is taken before create_output, so with 2 active outputs it waits until there are 3.
  const long before = laid_out();
  Message({"create_output"});
  if (!WaitUntil([&] { return laid_out() > before; }, std::chrono::seconds(5))) {
    throw std::runtime_error("sway made no output");
  }
}

std::vector<std::uint32_t> Sway::Screenshot(const std::string& Output) const {
  std::istringstream shot(
      RunToEnd({"grim", "-t", "ppm", "-o", Output, "-"}, ClientEnvironment()).out);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  // The header gives magic, width, height and maximum; get() skips the single whitespace byte
  // before the raster, which is read as 3 bytes per pixel.
  shot >> magic >> width >> height >> maximum;
  shot.get();
  // Negative sizes clamp to 0, giving an empty vector.
  std::vector<std::uint32_t> pixels(std::size_t(std::max(width, 0)) *
                                    std::size_t(std::max(height, 0)));
  for (std::uint32_t& pixel : pixels) {
    unsigned char rgb[3] = {};
    shot.read(reinterpret_cast<char*>(rgb), 3);
    // Bytes 0x12, 0x34, 0x56 pack to 0x123456.
    pixel = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
  }
  // A short read leaves the stream failed, so the result is empty rather than partly filled.
  return shot ? pixels : std::vector<std::uint32_t>{};
}

void Sway::Type(const std::vector<std::string>& Arguments) const {
  std::vector<std::string> command{"wtype"};
  command.insert(command.end(), Arguments.begin(), Arguments.end());
  RunToEnd(command, ClientEnvironment());
}

DesktopCompositor::DesktopCompositor(Desktop Which, int Width, int Height, const std::string& Scale)
    : folder_(Which == Desktop::Gnome ? "mutter" : "kwin", true) {
  const std::string width = std::to_string(Width), height = std::to_string(Height);
  std::vector<std::string> command{"mutter",
                                   "--headless",
                                   "--wayland",
                                   "--no-x11",
                                   "--wayland-display=wayland-boska",
                                   "--virtual-monitor",
                                   width + "x" + height};
  std::vector<std::string> environment;
  if (Which == Desktop::Kde) {
    const std::string copy = folder_.Path() + "/kwin_wayland";
    // The copy lives in the folder, so it is removed together with the folder.
    fs::copy_file("/usr/bin/kwin_wayland", copy);
    command = {copy,
               "--virtual",
               "--width",
               width,
               "--height",
               height,
               "--scale",
               Scale,
               "--socket",
               "wayland-boska",
               "--no-lockscreen",
               "--no-global-shortcuts",
               "--no-kactivities"};
    environment = {"KWIN_COMPOSE=Q"};
  }
  // dbus-run-session is added before AsOwner adds its prefix, so the private bus also runs as the
  // folder's owner.
  command.insert(command.begin(), {"dbus-run-session", "--"});
  compositor_ = std::make_unique<Child>(folder_.AsOwner(command), environment);
  // This compositor gets 30 s, instead of the default 10, to make its socket.
  folder_.WaitForSocket(*compositor_, "wayland-boska", std::chrono::seconds(30));
}

std::vector<std::string> DesktopCompositor::ClientEnvironment() const {
  return folder_.ClientEnvironment("wayland-boska");
}
