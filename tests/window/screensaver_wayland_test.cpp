// The screensaver program on real Wayland compositors: over every output,
// in a full screen where there are no layers, as the wallpaper, asleep while
// nothing of it is shown, and at a fractional scale.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

#include "compositors.h"
#include "one_line.h"

namespace {

using namespace std::chrono_literals;

const std::string kScreensaver = BOSKA_SCREENSAVER_PATH;
const std::string kBoska = BOSKA_PATH;

// sway with two outputs side by side, one to be taken away as a monitor
// unplugged, each with a bar. One animation spans both, bars included;
// white is the animation's.
TEST(ScreensaverOnWayland, CoversEveryOutputAsOutputsComeAndGo) {
  const Sway sway(2);
  Child saver({kScreensaver}, sway.ClientEnvironment());
  // Both outputs covered (sway's background and bars are black), the first plant
  // on whichever one its random place puts it.
  EXPECT_TRUE(WaitUntil(
      [&] {
        long plant = 0;
        for (const int output : {1, 2}) {
          const std::vector<std::uint32_t> shot = sway.Screenshot(sway.Output(output));
          if (shot.empty() || CountOf(shot, kBlack) > 0) return false;
          plant += FirstPlantGrays(shot);
        }
        return plant >= 1000;
      },
      10s))
      << saver.Err();
  sway.AddOutput();
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::vector<std::uint32_t> shot = sway.Screenshot(sway.Output(3));
        return !shot.empty() && CountOf(shot, 0xFFFFFF) == long(shot.size());
      },
      3s))
      << "the new output is not covered";
  sway.RemoveOutput(2);
  ASSERT_TRUE(WaitUntil([&] { return sway.Screenshot(sway.Output(2)).empty(); }, 3s));
  const std::vector<std::uint32_t> before = sway.Screenshot(sway.Output(1));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const std::vector<std::uint32_t> shot = sway.Screenshot(sway.Output(1));
        return shot != before && CountOf(shot, 0xFFFFFF) > 0;
      },
      3s))
      << "no frame after an output went: " << saver.Err();
  sway.Type({"-s", "300", "a"});
  EXPECT_EQ(saver.WaitFor(2s), 0) << "key: " << saver.Err();
}

// Weston has no layer shell: a full-screen toplevel instead, hiding all of
// Weston's output (its background and panel, which are not gray). It ends
// on a key, a click and the pointer moved past the slack. Weston gives its
// pointer to the surface only with a motion that comes after the surface,
// so a click or a move may need a second one: they are repeated (the click
// with a nudge to and fro, within the slack) until it ends; the pointer
// over it is hidden. The wallpaper, which needs layers, is refused in one
// line, having let go of all it made.
TEST(ScreensaverOnWayland, TakesAFullScreenWhereTheCompositorHasNoLayers) {
  XServer server({"1024x768x24"});
  Weston weston(server, 800, 600);
  const std::vector<std::vector<std::string>> endings{
      {"key", "space"},
      {"mousemove_relative", "--", "1", "0", "click", "1", "mousemove_relative", "--", "-1", "0"},
      {"mousemove_relative", "20", "0"}};
  std::vector<std::string> logged = weston.ClientEnvironment();
  logged.push_back("WAYLAND_DEBUG=client");
  for (const std::vector<std::string>& ending : endings) {
    weston.MovePointer(400, 300);
    Child saver({kScreensaver}, logged);
    EXPECT_TRUE(WaitUntil(
        [&] {
          const std::vector<std::uint32_t> shot =
              server.Screenshot(DefaultRootWindow(server.Connection()));
          long grays = 0;
          for (std::size_t at = 0; at < 600 * 1024; at += at % 1024 == 799 ? 225 : 1) {
            grays += shot[at] == (shot[at] & 0xFF) * 0x010101U;
          }
          return grays == 800 * 600 && FirstPlantGrays(shot) >= 1000;
        },
        5s))
        << saver.Err();
    WaitUntil(
        [&] {
          server.XDoTool(ending);
          return saver.WaitFor(200ms).has_value();
        },
        3s);
    EXPECT_EQ(saver.WaitFor(0ms), 0) << testing::PrintToString(ending);
    if (ending[0] == "key") continue;
    // The pointer that came over it to end it was hidden there.
    const std::string log = saver.Err();
    const std::size_t cursor = log.find(".set_cursor(");
    ASSERT_NE(cursor, std::string::npos) << testing::PrintToString(ending) << ": no cursor set";
    EXPECT_NE(log.substr(cursor, log.find(')', cursor) - cursor).find("nil"), std::string::npos)
        << log.substr(cursor, 80);
  }
  const Finished wallpaper = RunToEnd({kScreensaver, "--wallpaper"}, weston.ClientEnvironment());
  EXPECT_EQ(wallpaper.status, 1) << wallpaper.err;
  EXPECT_THAT(wallpaper.err, OneLineStartingWith("boska-screensaver: a wallpaper needs a Wayland"));
  EXPECT_THAT(wallpaper.err, testing::HasSubstr("this compositor has none"));
}

// Nested in an X server: the wallpaper under boska's window, a click beside
// the window going to the desktop rather than to the wallpaper, one on the
// window reaching the window; then the screensaver, which a click ends.
TEST(ScreensaverOnWayland, AsTheWallpaperDrawsUnderWindowsAndTakesNoInput) {
  XServer server({"1024x768x24"}, {"-ac"});
  Sway sway(&server);
  Child wallpaper({kScreensaver, "--wallpaper"}, sway.ClientEnvironment());
  EXPECT_TRUE(server.WaitForFirstPlant(DefaultRootWindow(server.Connection()), 5s))
      << wallpaper.Err();
  Child boska({kBoska}, sway.ClientEnvironment());
  ASSERT_TRUE(WaitUntil([&] { return !sway.Node("boska").empty(); }, 5s)) << boska.Err();
  server.XDoTool({"mousemove", "20", "20", "click", "1"});
  // Sway lists the window a moment before it takes clicks: they are
  // repeated until one reaches it.
  WaitUntil(
      [&] {
        server.XDoTool({"mousemove", "512", "384", "click", "1"});
        return boska.WaitFor(200ms).has_value();
      },
      5s);
  EXPECT_EQ(boska.WaitFor(0ms), 0) << boska.Err();
  EXPECT_FALSE(wallpaper.WaitFor(0ms)) << "a click ended the wallpaper";
  wallpaper.Signal(SIGTERM);
  EXPECT_EQ(wallpaper.WaitFor(1s), 0) << wallpaper.Err();
  // Sway's own background has no white: white is the animation's.
  Child saver({kScreensaver}, sway.ClientEnvironment());
  EXPECT_TRUE(WaitUntil(
      [&] {
        return CountOf(server.Screenshot(DefaultRootWindow(server.Connection())), 0xFFFFFF) > 1000;
      },
      5s));
  // Sway gives the pointer to the new layer a moment after it shows, so
  // the click is repeated until it ends the screensaver.
  WaitUntil(
      [&] {
        server.XDoTool({"click", "1"});
        return saver.WaitFor(200ms).has_value();
      },
      3s);
  EXPECT_EQ(saver.WaitFor(0ms), 0) << "click: " << saver.Err();
}

// Nothing of the wallpaper is shown under a window made full screen, nor of
// the window on a workspace not shown, and the compositor asks them for no
// frame: each sleeps on the connection with no timer, taking at most a tick
// of processor time in 20 s; shown again, it presents a new picture at once
// (its own log of its requests shows it).
TEST(ScreensaverOnWayland, SleepsWhileNothingOfItIsShown) {
#ifdef BOSKA_SANITIZED
  GTEST_SKIP() << "the release build's sleep; nothing here runs that other tests do not";
#endif
  struct Case {
    std::vector<std::string> program;
    bool under_a_window;  // one of boska's, which hide makes full screen
    std::vector<std::string> hide, show;
  };
  const std::string boska = "[app_id=\"boska\"]";
  const std::vector<Case> cases{
      {{kScreensaver, "--wallpaper"},
       true,
       {boska, "fullscreen", "enable"},
       {boska, "fullscreen", "disable"}},
      {{kBoska}, false, {boska, "move", "to", "workspace", "2"}, {"workspace", "2"}}};
  // Whether Watched has attached a buffer since its log was Known long.
  const auto presented_since = [](const Child& Watched, std::size_t Known) {
    return Watched.Err().find(".attach(wl_buffer", Known) != std::string::npos;
  };
  XServer server({"1024x768x24"}, {"-ac"});
  Sway sway(&server);
  std::vector<std::string> logged = sway.ClientEnvironment();
  logged.push_back("WAYLAND_DEBUG=client");
  for (const Case& c : cases) {
    Child watched(c.program, logged);
    ASSERT_TRUE(WaitUntil([&] { return presented_since(watched, 0); }, 5s)) << watched.Err();
    // A second window would hide the first one, which sway 1.10 then asks
    // for no frame either.
    std::optional<Child> window;
    if (c.under_a_window)
      window.emplace(std::vector<std::string>{kBoska}, sway.ClientEnvironment());
    ASSERT_TRUE(WaitUntil([&] { return !sway.Node("boska").empty(); }, 5s));
    sway.Message(c.hide);
    ASSERT_TRUE(WaitUntil([&] { return SleepsWithoutATimer(watched.Pid()); }, 5s)) << c.hide[1];
    const long asleep = ProcessorTicks(watched.Pid());
    EXPECT_FALSE(WaitUntil([&] { return ProcessorTicks(watched.Pid()) > asleep + 1; }, 20s))
        << c.hide[1];
    const std::size_t known = watched.Err().size();
    sway.Message(c.show);
    EXPECT_TRUE(WaitUntil([&] { return presented_since(watched, known); }, 2s)) << c.show[1];
  }
  // A window full screen on one of two outputs hides the wallpaper there
  // only: it goes on drawing on the other.
  const Sway two(2);
  std::vector<std::string> on_two = two.ClientEnvironment();
  on_two.push_back("WAYLAND_DEBUG=client");
  Child wallpaper({kScreensaver, "--wallpaper"}, on_two);
  const Child window({kBoska}, two.ClientEnvironment());
  ASSERT_TRUE(WaitUntil([&] { return !two.Node("boska").empty(); }, 5s));
  two.Message({boska, "fullscreen", "enable"});
  for (int frame = 0; frame < 3; ++frame) {
    const std::size_t known = wallpaper.Err().size();
    EXPECT_TRUE(WaitUntil([&] { return presented_since(wallpaper, known); }, 2s))
        << "frame " << frame << " beside a full-screen window";
  }
}

// At a scale of 1.5 a compositor that speaks of fractional scales gets the
// output's own pixels, shown through the viewporter at their size in its
// units: bands of 3 pixels to each 2 units, no buffer scale (its own log of
// its requests shows it). One that does not announces a scale of 2 and gets
// buffers of that scale. Tried on sway, and where sway does not offer
// fractional scales (1.7, Debian 12), on KWin 5.27, which does.
TEST(ScreensaverOnWayland, AtAFractionalScaleDrawsTheOutputsOwnPixels) {
  bool tried_fractional = false;
  for (const bool on_kwin : {false, true}) {
    if (on_kwin && tried_fractional) break;
    std::optional<Sway> sway;
    std::optional<DesktopCompositor> kwin;
    if (on_kwin) {
      kwin.emplace(Desktop::Kde, 1280, 720, "1.5");
    } else {
      sway.emplace(nullptr, "1.5");
    }
    const char* where = on_kwin ? "KWin" : "sway";
    std::vector<std::string> logged =
        on_kwin ? kwin->ClientEnvironment() : sway->ClientEnvironment();
    logged.push_back("WAYLAND_DEBUG=client");
    Child wallpaper({kScreensaver, "--wallpaper"}, logged);
    // The two numbers that Format reads from each request Named in the log
    // (not std::regex, whose own headers GCC warns of in the sanitized build).
    std::string log;
    const auto pairs = [&](const char* Named, const char* Format) {
      std::vector<std::pair<int, int>> found;
      for (std::size_t at = log.find(Named); at != std::string::npos;
           at = log.find(Named, at + 1)) {
        int first = 0, second = 0;
        if (std::sscanf(log.c_str() + at, Format, &first, &second) == 2)
          found.emplace_back(first, second);
      }
      return found;
    };
    const auto three_to_two = [&] {
      log = wallpaper.Err();
      const auto buffers =
          pairs("create_buffer(", "create_buffer(new id wl_buffer%*[@#]%*d, %*d, %d, %d,");
      return std::ranges::any_of(
          pairs("set_destination(", "set_destination(%d, %d)"),
          [&](const std::pair<int, int>& Units) {
            return std::ranges::count(buffers,
                                      std::pair(Units.first * 3 / 2, Units.second * 3 / 2)) > 0;
          });
    };
    const auto fractional = [&] {
      return wallpaper.Err().find("\"wp_fractional_scale_manager_v1\"") != std::string::npos;
    };
    // A band shown, at 3 pixels to 2 units or at a buffer scale of 2.
    EXPECT_TRUE(WaitUntil(
        [&] { return three_to_two() || log.find("set_buffer_scale(2)") != std::string::npos; },
        10s))
        << where << ": " << wallpaper.Err().substr(0, 2000);
    // Sway's own desktop is no layer client: the wallpaper keeps the
    // background layer, under every other layer client. KWin's (Plasma's
    // shell) lies there: the wallpaper takes the bottom layer, just above.
    EXPECT_NE(log.find(on_kwin ? ", 1, \"boska\")" : ", 0, \"boska\")"), std::string::npos)
        << where << ": not on its layer";
    tried_fractional = fractional();
    if (!fractional()) {
      EXPECT_NE(log.find("set_buffer_scale(2)"), std::string::npos)
          << where << ": no buffer scale of 2";
      continue;
    }
    EXPECT_EQ(log.find("set_buffer_scale("), std::string::npos)
        << where << ": a buffer scale was set";
    EXPECT_TRUE(three_to_two()) << where << ": no band shows 3 pixels to each 2 units";
  }
}

}  // namespace
