// The screensaver program on real X servers: under the real screensaver
// daemon, in a window another client made, on the root window, and on a full
// screen of its own; and its arguments.
// GoogleTest comes before Xlib, whose macros (None, Bool) clash with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "compositors.h"
#include "one_line.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kScreensaver = BOSKA_SCREENSAVER_PATH;
const std::string kBoska = BOSKA_PATH;

// The daemon of Debian's xscreensaver package, as the unprivileged user
// nobody (it starts no screensaver for root), with a private home whose
// settings list only the screensaver program, copied where nobody may run
// it. Whatever it or its settings program start (an accessibility bus
// among them) ends with the home.
class Daemon {
 public:
  explicit Daemon(const XServer& Server) : server_(Server) {
    const fs::path home = folder_.Path();
    program_ = home / "boska-screensaver";
    fs::copy_file(kScreensaver, program_);
    std::ofstream(home / ".xscreensaver")
        << "mode: one\nselected: 0\nlock: False\nfade: False\nunfade: False\nsplash: False\n"
        << "programs: " << program_.string() << " --root\n";
    daemon_ = Run({"xscreensaver", "-no-splash", "-verbose"});
    WaitUntil([&] { return Tell("-version") == 0; }, 5s);
  }
  ~Daemon() {
    daemon_->Signal(SIGTERM);
    daemon_->WaitFor(2s);
  }

  // Starts Words as the daemon's user, with its settings.
  std::unique_ptr<Child> Run(const std::vector<std::string>& Words) const {
    return std::make_unique<Child>(folder_.AsOwner(Words), Environment());
  }

  // What the daemon has said so far, for a failure's message.
  std::string Log() const { return daemon_->Err(); }

  // Whether the daemon says Words within Timeout.
  bool Says(const std::string& Words, std::chrono::milliseconds Timeout) const {
    return WaitUntil([&] { return Log().find(Words) != std::string::npos; }, Timeout);
  }

  // Runs xscreensaver-command with Request; its exit status.
  int Tell(const std::string& Request) const {
    return RunToEnd(folder_.AsOwner({"xscreensaver-command", Request}), Environment()).status;
  }

  // Whether the screensaver program runs (a zombie does not).
  bool Running() const {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      std::error_code error;
      if (fs::read_symlink(entry.path() / "exe", error) != program_) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string pid, name, state;
      if (stat >> pid >> name >> state && state != "Z") return true;
    }
    return false;
  }

 private:
  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + server_.Name(), "NO_AT_BRIDGE=1", "GTK_A11Y=none"};
  }

  const XServer& server_;
  // The folder goes last, ending what the daemon left.
  RuntimeFolder folder_{"daemon", true};
  fs::path program_;
  std::unique_ptr<Child> daemon_;
};

TEST(Screensaver, RunsUnderTheScreensaverDaemonOverTheWholeScreen) {
  XServer server({"1024x768x24"});
  const Daemon daemon(server);
  ASSERT_EQ(daemon.Tell("-activate"), 0);
  const Window root = DefaultRootWindow(server.Connection());
  const auto screen = server.WaitForFirstPlant(root, 3s);
  ASSERT_TRUE(screen);
  EXPECT_GT(CountOf(*screen, 0xFFFFFF), long(screen->size()) / 2);
  EXPECT_TRUE(StandsOnTheBottom(*screen, 1024));

  ASSERT_TRUE(daemon.Running());
  ASSERT_EQ(daemon.Tell("-deactivate"), 0);
  // The daemon's helper passes the signal on at times more than a second
  // after the command (so it does for its own screensavers): the program's
  // second starts when the helper says so.
  ASSERT_TRUE(daemon.Says("killing pid", 3s)) << daemon.Log();
  EXPECT_TRUE(WaitUntil([&] { return !daemon.Running(); }, 1s)) << daemon.Log();
}

// The daemon's settings program previews the selected screensaver in a
// pane of its window, with --window-id appended to the configured command,
// which says --root: the window named wins.
TEST(Screensaver, ShowsInThePreviewOfTheDaemonsSettings) {
  XServer server({"1024x768x24"});
  const Daemon daemon(server);
  const std::unique_ptr<Child> settings = daemon.Run({"xscreensaver-settings"});
  EXPECT_TRUE(server.WaitForFirstPlant(DefaultRootWindow(server.Connection()), 15s))
      << settings->Err();
}

// On a server without shared memory, as a remote one is: the pictures go
// over the connection.
TEST(Screensaver, DrawsIntoAWindowByIdSizedToItAndEndsWhenItIsDestroyed) {
  XServer server({"1024x768x24"}, {"-extension", "MIT-SHM"});
  Display* display = server.Connection();
  const Window root = DefaultRootWindow(display);
  const std::vector<std::uint32_t> before = server.Screenshot(root);
  const Window window = XCreateSimpleWindow(display, root, 300, 200, 600, 500, 0, 0, 0);
  XMapWindow(display, window);
  XSync(display, False);
  Child screensaver({kScreensaver, "--window-id", std::to_string(window)},
                    {"DISPLAY=" + server.Name()});

  const auto inside = server.WaitForFirstPlant(window, 3s);
  ASSERT_TRUE(inside) << screensaver.Err();
  EXPECT_TRUE(StandsOnTheBottom(*inside, 600));
  EXPECT_EQ(CountOf(*inside, kBlack), 0);
  std::vector<std::uint32_t> after = server.Screenshot(root);
  for (int y = 200; y < 700; ++y) {
    std::copy_n(before.begin() + y * 1024 + 300, 600, after.begin() + y * 1024 + 300);
  }
  EXPECT_TRUE(after == before) << "the screen outside the window changed";

  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_EQ(screensaver.WaitFor(1s), 1);
  EXPECT_THAT(screensaver.Err(), OneLineStartingWith("boska-screensaver: "));
}

// Only one client may select button presses on the root window.
bool RootButtonsAreFree(Display* display) {
  static bool refused = false;
  refused = false;
  XErrorHandler previous =
      XSetErrorHandler([](Display*, XErrorEvent*) { return refused = true, 0; });
  XSelectInput(display, DefaultRootWindow(display), ButtonPressMask);
  XSync(display, False);
  XSelectInput(display, DefaultRootWindow(display), NoEventMask);
  XSync(display, False);
  XSetErrorHandler(previous);
  return !refused;
}

TEST(Screensaver, OnTheRootLeavesInputToOthersRepaintsExposuresAndEndsOnSignals) {
  XServer server({"1024x768x24"});
  Display* display = server.Connection();
  const Window root = DefaultRootWindow(display);
  std::mt19937 random(11);
  for (const int signal : {SIGTERM, SIGINT, SIGTERM}) {
    Child screensaver({kScreensaver, "--root"}, {"DISPLAY=" + server.Name()});
    ASSERT_TRUE(server.WaitForFirstPlant(root, 3s)) << screensaver.Err();
    EXPECT_TRUE(RootButtonsAreFree(display));
    // A window shown and taken away over the root's top left: the server
    // paints the root's black-and-white weave there, the program its picture.
    const Window cover = XCreateSimpleWindow(display, root, 0, 0, 200, 200, 0, 0, 0);
    XMapWindow(display, cover);
    XSync(display, False);
    XDestroyWindow(display, cover);
    XSync(display, False);
    // Bounds of a second: a loaded machine (the sanitizers, two tests at a
    // time) is slow, a program that missed the exposure or the signal never
    // gets there.
    EXPECT_TRUE(WaitUntil([&] { return CountOf(server.Screenshot(root), kBlack) == 0; }, 1s))
        << "not repainted";

    // Not a wait: the signal comes at a random point of the frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 900));
    screensaver.Signal(signal);
    EXPECT_EQ(screensaver.WaitFor(1s), 0) << "signal " << signal;
  }
}

// Program and server each in an IPC namespace of its own, as in containers:
// the number of the program's shared memory names none in the server's
// namespace, or another segment, large enough.
TEST(Screensaver, DrawsFromAnotherIpcNamespace) {
  const std::vector<std::string> own_namespace{"unshare", "--ipc"};
  // Decoys for the program's first two segments, numbers 0 and 1.
  const std::string decoy = "ipcmk -M 16777216 >/dev/null && ";
  for (const std::string& decoys : {std::string(), decoy + decoy}) {
    std::vector<std::string> launcher = own_namespace;
    launcher.insert(launcher.end(), {"sh", "-c", decoys + "exec \"$0\" \"$@\""});
    XServer server({"1024x768x24"}, {}, launcher);
    std::vector<std::string> command = own_namespace;
    command.insert(command.end(), {kScreensaver, "--root"});
    Child screensaver(command, {"DISPLAY=" + server.Name()});
    EXPECT_TRUE(server.WaitForFirstPlant(DefaultRootWindow(server.Connection()), 3s)) << decoys;
  }
}

TEST(Screensaver, EndsWithOneLineWhenTheDisplayGoes) {
  XServer server({"1024x768x24"});
  Child screensaver({kScreensaver, "--root"}, {"DISPLAY=" + server.Name()});
  ASSERT_TRUE(server.WaitForFirstPlant(DefaultRootWindow(server.Connection()), 3s));
  server.Kill();
  EXPECT_EQ(screensaver.WaitFor(1s), 1);
  EXPECT_THAT(screensaver.Err(), OneLineStartingWith("boska-screensaver: lost the display"));
}

TEST(Screensaver, OnAFullScreenOfItsOwnEndsOnAKeyOrAClick) {
  XServer server({"1024x768x24"});
  for (const std::vector<std::string>& press :
       {std::vector<std::string>{"keydown", "space"}, std::vector<std::string>{"mousedown", "1"}}) {
    Child screensaver({kScreensaver}, {"DISPLAY=" + server.Name()});
    const std::optional<Window> window = server.WaitForWindow(screensaver.Pid(), 5s);
    ASSERT_TRUE(window) << screensaver.Err();
    EXPECT_TRUE(server.WaitForFirstPlant(*window, 3s));
    int width = 0, height = 0;
    server.Screenshot(*window, width, height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    server.XDoTool({"mousemove", "--window", std::to_string(*window), "300", "300"});
    server.XDoTool(press);
    EXPECT_EQ(screensaver.WaitFor(1s), 0) << press[0];
    server.XDoTool({press[0] == "keydown" ? "keyup" : "mouseup", press[1]});
  }
}

TEST(Screensaver, AnswersHelpAndVersionAndRefusesBadInputInOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string environment;
    int status;
    std::string starts;  // standard output, or error when the status is not 0
  };
  const std::vector<Case> cases{
      {{"--help"}, "", 0, "usage: boska-screensaver [--root | --window-id ID | --wallpaper]\n"},
      {{"--version"}, "", 0, "boska-screensaver 1.00\n"},
      {{"--bogus"}, "", 2, "boska-screensaver: unknown argument --bogus"},
      {{"--window-id"}, "", 2, "boska-screensaver: --window-id needs"},
      {{"--window-id", "12x"}, "", 2, "boska-screensaver: --window-id is not a window id: 12x"},
      {{"--window-id", "0x"}, "", 2, "boska-screensaver: --window-id is not a window id"},
      {{"--window-id", "0"}, "", 2, "boska-screensaver: --window-id is not a window id"},
      {{"---root"}, "", 2, "boska-screensaver: unknown argument ---root"},
      {{"-window-id", "12x"}, "", 2, "boska-screensaver: --window-id is not a window id: 12x"},
      {{"-version"}, "", 0, "boska-screensaver 1.00\n"},
      {{"--wallpaper", "-root"}, "", 2, "boska-screensaver: --wallpaper excludes --root"},
      {{"--window-id", "5", "--wallpaper"}, "", 2, "boska-screensaver: --wallpaper excludes"},
      {{"--wallpaper"}, "WAYLAND_DISPLAY=gone", 1, "boska-screensaver: a wallpaper needs a"},
      {{"--wallpaper"}, "DISPLAY=:999", 1, "boska-screensaver: cannot open display: :999"},
      {{}, "XSCREENSAVER_WINDOW=-3", 2, "boska-screensaver: XSCREENSAVER_WINDOW is not"},
      {{"--window-id", "0x1fffffff"}, "", 1, "boska-screensaver: the display"},
      {{"--root"}, "DISPLAY=:999", 1, "boska-screensaver: cannot open display: :999"},
  };
  XServer server({"1024x768x24"});
  for (const Case& c : cases) {
    std::vector<std::string> command{kScreensaver};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    std::vector<std::string> environment{"DISPLAY=" + server.Name()};
    if (!c.environment.empty()) environment.insert(environment.begin(), c.environment);
    const Finished run = RunToEnd(command, environment);
    EXPECT_EQ(run.status, c.status) << c.starts;
    if (c.status == 0) {
      EXPECT_THAT(run.out, testing::StartsWith(c.starts));
    } else {
      EXPECT_THAT(run.err, OneLineStartingWith(c.starts));
    }
  }
  const Finished unset = RunToEnd({"env", "-u", "XDG_RUNTIME_DIR", kScreensaver, "--wallpaper"},
                                  {"WAYLAND_DISPLAY=wayland-none"});
  EXPECT_EQ(unset.status, 1);
  EXPECT_THAT(unset.err, OneLineStartingWith("boska-screensaver: a wallpaper needs a Wayland"));
}

}  // namespace
