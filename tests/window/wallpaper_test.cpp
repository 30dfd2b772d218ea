// The wallpaper on the desktops people run, with the program that draws
// their desktop running: Xfce's xfdesktop under xfwm4, MATE's caja under
// marco, Cinnamon's nemo-desktop and LXDE's pcmanfm under openbox, and KDE
// Plasma's shell on KWin. It is seen from its start, through clicks on the
// desktop, a window opened and closed over it and the desktop program
// restarting under it; an ordinary window stays above it; the desktop still
// gets its clicks; SIGTERM ends it and gives the desktop back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <set>

#include "desktop_sessions.h"
#include "gnome_shell.h"
#include "one_line.h"

// The desktop's name in the tests' names, rather than its bytes.
void PrintTo(DesktopShell Shell, std::ostream* Out) { *Out << NameOf(Shell); }

namespace {

using namespace std::chrono_literals;

struct ScreenCount {
  long white = 0, coloured = 0, all = 0;
};

// What the columns [Left, Right) of a screen Width pixels wide show.
ScreenCount Count(const std::vector<std::uint32_t>& Shot, std::size_t Width, std::size_t Left,
                  std::size_t Right) {
  ScreenCount count;
  for (std::size_t row = 0; row < Shot.size(); row += Width) {
    for (std::size_t at = row + Left; at < row + Right; ++at) {
      const std::uint32_t pixel = Shot[at];
      const std::uint32_t red = pixel >> 16 & 0xFF, green = pixel >> 8 & 0xFF, blue = pixel & 0xFF;
      count.white += pixel == 0xFFFFFF;
      count.coloured += red != green || green != blue;
      ++count.all;
    }
  }
  return count;
}

ScreenCount Count(const std::vector<std::uint32_t>& Shot) {
  return Count(Shot, Shot.size(), 0, Shot.size());
}

// How many pixels of Now, from the pixel From on, differ from Before.
long Differing(const std::vector<std::uint32_t>& Now, const std::vector<std::uint32_t>& Before,
               std::size_t From = 0) {
  long differ = 0;
  for (std::size_t at = From; at < Now.size(); ++at) differ += Now[at] != Before[at];
  return differ;
}

// The animation is what each half of the screen (each monitor, where there
// are two) mostly shows: white, with gray plants, under at most a panel's
// colours.
bool Animation(const std::vector<std::uint32_t>& Shot, std::size_t Width) {
  return std::ranges::all_of(std::array{0UL, Width / 2}, [&](std::size_t Left) {
    const ScreenCount count = Count(Shot, Width, Left, Left + Width / 2);
    return count.white > count.all / 4 && count.coloured < count.all / 8;
  });
}

// The override-redirect windows mapped on the screen: menus and tooltips.
std::set<Window> Popups(const XServer& Server) {
  Display* display = Server.Connection();
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  std::set<Window> popups;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
        attributes.override_redirect && attributes.map_state == IsViewable) {
      popups.insert(children[i]);
    }
  }
  if (children != nullptr) XFree(children);
  return popups;
}

std::vector<std::uint32_t> ScreenOf(const XServer& Server) {
  return Server.Screenshot(DefaultRootWindow(Server.Connection()));
}

// The animation on the screen and going on: a new frame of it within a
// few seconds.
bool AnimationGoesOn(const std::function<std::vector<std::uint32_t>()>& Shot, std::size_t Width) {
  const std::vector<std::uint32_t> first = Shot();
  return WaitUntil(
      [&] {
        const std::vector<std::uint32_t> now = Shot();
        return Animation(now, Width) && now != first;
      },
      5s);
}

bool AnimationGoesOn(const XServer& Server) {
  return AnimationGoesOn([&] { return ScreenOf(Server); },
                         std::size_t(DisplayWidth(Server.Connection(), 0)));
}

class WallpaperOnADesktop : public testing::TestWithParam<DesktopShell> {
 protected:
  std::vector<std::uint32_t> Shot() const { return ScreenOf(server_); }

  bool Seen() const { return AnimationGoesOn(server_); }

  // A right-click on the desktop opens the desktop's menu: on X11 a new
  // menu window; under Plasma the menu's icons, whose colours the
  // animation below and right of the click never has.
  bool MenuOpens() const {
    const std::set<Window> before = Popups(server_);
    server_.XDoTool({"mousemove", "500", "300", "click", "3"});
    const auto icons = [&] {
      const std::vector<std::uint32_t> shot = Shot();
      long coloured = 0;
      for (std::size_t row = 300; row < 500; ++row) {
        coloured +=
            Count({shot.begin() + long(row * 1024 + 500), shot.begin() + long(row * 1024 + 900)})
                .coloured;
      }
      return coloured > 100;
    };
    const bool opened = WaitUntil(
        [&] {
          if (session_->OnWayland()) return icons();
          return std::ranges::any_of(Popups(server_),
                                     [&](Window Id) { return !before.contains(Id); });
        },
        5s);
    server_.XDoTool({"key", "Escape"});
    return opened;
  }

  // An ordinary window of many colours, above the wallpaper now and two
  // frames later.
  bool WindowStaysAbove() const {
    const std::vector<std::string> program =
        session_->OnWayland()
            ? std::vector<std::string>{"weston-simple-shm"}
            : std::vector<std::string>{"xterm", "-bg", "red", "-geometry", "40x12+300+200"};
    Child window(program, session_->ClientEnvironment());
    const auto shown = [&] { return Count(Shot()).coloured > 20000; };
    const bool above = WaitUntil(shown, 10s) && !WaitUntil([&] { return !shown(); }, 2s);
    if (!above) ADD_FAILURE() << program[0] << ": " << window.Err();
    return above;
  }

  // The X11 desktops on two monitors side by side, Plasma on KWin's one
  // output.
  WallpaperOnADesktop() {
    if (GetParam() != DesktopShell::Plasma) server_.SplitIntoTwoMonitors();
    session_.emplace(server_, GetParam());
  }

  XServer server_{{GetParam() == DesktopShell::Plasma ? "1024x768x24" : "2048x768x24"}, {"-ac"}};
  std::optional<DesktopSession> session_;
};

TEST_P(WallpaperOnADesktop, StaysSeenUnderWindowsAndLeavesTheDesktopItsClicks) {
  const std::vector<std::uint32_t> desktop = Shot();
  ASSERT_FALSE(Animation(desktop, std::size_t(DisplayWidth(server_.Connection(), 0))));
  Child wallpaper({BOSKA_SCREENSAVER_PATH, "--wallpaper"}, session_->ClientEnvironment());
  EXPECT_TRUE(Seen()) << "after it started: " << wallpaper.Err();
  server_.XDoTool({"mousemove", "500", "300", "click", "1"});
  EXPECT_TRUE(Seen()) << "after a left click on the desktop";
  EXPECT_TRUE(MenuOpens()) << "a right click did not reach the desktop";
  EXPECT_TRUE(Seen()) << "after a right click on the desktop";
  EXPECT_TRUE(WindowStaysAbove());
  EXPECT_TRUE(Seen()) << "after a window opened and closed over it";
  session_->StopDesktop();
  session_->StartDesktop();
  EXPECT_TRUE(Seen()) << "after the desktop program restarted: " << wallpaper.Err();
  server_.XDoTool({"mousemove", "500", "300", "click", "1"});
  EXPECT_TRUE(Seen()) << "after a click on the restarted desktop";
  ASSERT_FALSE(wallpaper.WaitFor(0ms)) << wallpaper.Err();
  wallpaper.Signal(SIGTERM);
  EXPECT_EQ(wallpaper.WaitFor(2s), 0) << wallpaper.Err();
  // The desktop as it was, but for what the clicks changed (the focus, a
  // clock that moved on); or, where the desktop program lays its backdrop
  // out anew when it restarts (xfdesktop 4.20 at times spans one picture
  // over both monitors then), its own drawing with nothing of the
  // animation's white left.
  const auto given_back = [&] {
    const std::vector<std::uint32_t> now = Shot();
    const long pixels = long(now.size());
    return Differing(now, desktop) < pixels * 3 / 100 || Count(now).white < pixels / 50;
  };
  EXPECT_TRUE(WaitUntil(given_back, 5s)) << "the desktop was not given back";
}

std::string ShellName(const testing::TestParamInfo<DesktopShell>& Shell) {
  std::string name = NameOf(Shell.param);
  name[0] = char(std::toupper(name[0]));
  return name;
}

INSTANTIATE_TEST_SUITE_P(Desktop, WallpaperOnADesktop,
                         testing::Values(DesktopShell::Xfce, DesktopShell::Mate,
                                         DesktopShell::Cinnamon, DesktopShell::Lxde,
                                         DesktopShell::Plasma),
                         ShellName);

// Started at login before the desktop program, under the bare window
// manager it draws on the root window, and moves into the desktop
// program's window when that comes; wholly covered there, by a window made
// full screen, it does no frame's work until it is seen again.
TEST(WallpaperOnX11, DrawsOnTheRootUntilTheDesktopComesAndRestsWhileCovered) {
#ifdef BOSKA_SANITIZED
  GTEST_SKIP() << "the release build's sleep; nothing here runs that other tests do not";
#endif
  const XServer server({"1024x768x24"}, {"-ac"});
  DesktopSession session(server, DesktopShell::Lxde, false);
  Child wallpaper({BOSKA_SCREENSAVER_PATH, "--wallpaper"}, session.ClientEnvironment());
  EXPECT_TRUE(AnimationGoesOn(server)) << "on the bare window manager: " << wallpaper.Err();
  session.StartDesktop();
  EXPECT_TRUE(AnimationGoesOn(server)) << "once the desktop came: " << wallpaper.Err();
  {
    Child cover({"xterm", "-fullscreen"}, session.ClientEnvironment());
    ASSERT_TRUE(WaitUntil([&] { return SleepsWithoutATimer(wallpaper.Pid()); }, 5s));
    const long asleep = ProcessorTicks(wallpaper.Pid());
    EXPECT_FALSE(WaitUntil([&] { return ProcessorTicks(wallpaper.Pid()) > asleep + 1; }, 5s));
  }
  EXPECT_TRUE(AnimationGoesOn(server)) << "uncovered: " << wallpaper.Err();
}

// GNOME's wallpaper, which Boska's Shell extension starts and places.
// One window of it, in no list, not focused.
constexpr char kListedOnce[] = "\"1 false false false\"";

class WallpaperOnGnome : public testing::Test {
 protected:
  std::vector<std::uint32_t> Shot() const {
    int width = 0;
    return shell_->Screenshot(width);
  }
  // The animation over the screen, going on; Width pixels wide.
  bool Seen(std::size_t Width = 2048) const {
    int width = 0;
    const auto shot = [&] { return shell_->Screenshot(width); };
    return WaitUntil([&] { return Animation(shot(), Width) && std::size_t(width) == Width; },
                     10s) &&
           AnimationGoesOn(shot, Width);
  }
  // What the shell says of the wallpaper's windows: how many there are,
  // and whether one is in the overview and the dash (not skipped by the
  // task bars, or among the running applications' windows), in the window
  // switcher, focused.
  std::string Listed() const {
    return shell_->Eval(R"((() => {
      const boska = global.get_window_actors().map(a => a.meta_window)
          .filter(w => w.title === 'Boska');
      const running = imports.gi.Shell.AppSystem.get_default().get_running()
          .flatMap(a => a.get_windows());
      const tabs = global.display.get_tab_list(0, null);
      return [boska.length, boska.some(w => !w.skip_taskbar || running.includes(w)),
          boska.some(w => tabs.includes(w)),
          boska.includes(global.display.focus_window)].join(' ');
    })())");
  }
  // A click on the second monitor's desktop, and a key pressed, as from the
  // shell's own devices.
  void ClickAndType() const {
    shell_->Eval(R"((() => {
      const {Clutter, GLib} = imports.gi;
      const seat = Clutter.get_default_backend().get_default_seat();
      const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
      const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
      const now = GLib.get_monotonic_time();
      pointer.notify_absolute_motion(now, 1500, 400);
      pointer.notify_button(now, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);
      pointer.notify_button(now, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);
      keyboard.notify_keyval(now, Clutter.KEY_space, Clutter.KeyState.PRESSED);
      keyboard.notify_keyval(now, Clutter.KEY_space, Clutter.KeyState.RELEASED);
    })())");
  }

  std::optional<GnomeShell> shell_;
};

// Started with the shell, the wallpaper is seen on both monitors at the
// size it is given, even after the user stayed in the overview at login for
// longer than a window waits to be shown; it is in none of the lists, never
// focused; clicks and keys on the desktop leave it be; an ordinary window
// stays above it, also above the wallpaper started again after it was
// killed; it covers the monitors left when one is unplugged, and all of
// them when it is plugged in again.
TEST_F(WallpaperOnGnome, StaysUnderWindowsOutOfTheListsAndIsStartedAgain) {
  shell_.emplace(true);
  const auto login = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return shell_->Wallpapers().size() == 1 && std::chrono::steady_clock::now() > login + 3s;
      },
      10s));
  shell_->LeaveOverview();
  EXPECT_TRUE(Seen()) << shell_->Log();
  // The second monitor has no top bar: the animation reaches its top edge;
  // the plants grow from the bottom edge of the screen, below the design's
  // size.
  const std::vector<std::uint32_t> shot = Shot();
  EXPECT_EQ(Count(shot, 2048, 1024, 2048).coloured, 0) << "a strip of the desktop is left";
  const std::vector<std::uint32_t> low(shot.begin() + 480 * 2048, shot.end());
  EXPECT_LT(Count(low).white, long(low.size())) << "nothing drawn low on the screen";
  EXPECT_EQ(Listed(), kListedOnce);
  const std::vector<pid_t> first = shell_->Wallpapers();
  ASSERT_EQ(first.size(), 1U) << shell_->Log();
  ClickAndType();
  EXPECT_TRUE(Seen()) << "after a click and a key on the desktop";
  EXPECT_EQ(Listed(), kListedOnce) << "after a click and a key on the desktop";
  Child window({"weston-simple-shm"}, shell_->ClientEnvironment());
  const auto shown = [&] { return Count(Shot()).coloured > 20000; };
  EXPECT_TRUE(WaitUntil(shown, 10s)) << window.Err();
  kill(first.front(), SIGKILL);
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::vector<pid_t> now = shell_->Wallpapers();
        return now.size() == 1 && now != first;
      },
      10s))
      << shell_->Log();
  EXPECT_TRUE(Seen()) << "once started again";
  EXPECT_EQ(Listed(), kListedOnce) << "once started again";
  EXPECT_TRUE(shown()) << "the window went under the wallpaper started again";
  EXPECT_THAT(shell_->Log(),
              testing::HasSubstr("Boska: the wallpaper was killed by signal 9; starting it again"));
  window.Signal(SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return !shown(); }, 5s));
  EXPECT_TRUE(Seen()) << "after the window closed";
  shell_->PlugSecondMonitor(false);
  EXPECT_TRUE(Seen(1024)) << "on the monitor left";
  shell_->PlugSecondMonitor(true);
  EXPECT_TRUE(Seen()) << "on the monitor plugged in again";
  EXPECT_EQ(Listed(), kListedOnce) << "on the monitor plugged in again";
}

// Outside the extension, the wallpaper says how to enable it; enabled, the
// extension shows it; disabled, it ends it with 0 and gives the desktop
// back as it was (under the top bar's clock and notifications).
TEST_F(WallpaperOnGnome, IsTheExtensionsToShowAndToEnd) {
  shell_.emplace(false);
  shell_->LeaveOverview();
  const std::vector<std::uint32_t> desktop = Shot();
  const Finished outside =
      RunToEnd({BOSKA_SCREENSAVER_PATH, "--wallpaper"}, shell_->ClientEnvironment());
  EXPECT_EQ(outside.status, 1);
  EXPECT_THAT(outside.err, OneLineStartingWith("boska-screensaver: "));
  EXPECT_THAT(outside.err, testing::HasSubstr("gnome-extensions enable boska@boska.net"));
  shell_->EnableBoska(true);
  EXPECT_TRUE(Seen()) << shell_->Log();
  shell_->EnableBoska(false);
  EXPECT_TRUE(WaitUntil([&] { return shell_->Wallpapers().empty(); }, 5s));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return shell_->Log().find("Boska: the wallpaper ended with status 0") != std::string::npos;
      },
      5s))
      << shell_->Log();
  long differ = 0;
  const auto given_back = [&] { return (differ = Differing(Shot(), desktop, 120 * 2048)) == 0; };
  EXPECT_TRUE(WaitUntil(given_back, 5s))
      << "the desktop was not given back: " << differ << " pixels differ";
}

}  // namespace
