// What the running program costs, measured from outside as a user's desktop
// sees it: CPU share, start-up to the first frame on screen, key press to the
// process being gone, and peak memory; on a private Xvfb server. Then the
// screensaver program on the root window of a full-HD and a 4K screen, side
// by side with a peer screensaver program. The running program is measured
// on X11 and as a client of two Wayland compositors, Weston nested in the
// Xvfb server and sway headless, in the same run.
//
// Given the Windows program and a wine prefix, last the Windows program under
// wine, with the CPU share of wine's server beside it.
//
//   boska-live-measure BOSKA BOSKA_RENDER BOSKA_SCREENSAVER PEER [BOSKA_EXE WINEPREFIX]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "compositors.h"
#include "process.h"
#include "process_costs.h"
// clang-format off
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

bool ShowsAFrame(const XServer& server, Window window) {
  int width = 0, height = 0;
  const std::vector<std::uint32_t> pixels = server.Screenshot(window, width, height);
  return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p != 0xFFFFFF; });
}

void PressKey(const XServer& server, Window window) {
  Display* display = server.Connection();
  XWindowAttributes attributes;
  XGetWindowAttributes(display, window, &attributes);
  XTestFakeMotionEvent(display, -1, attributes.x + 100, attributes.y + 100, CurrentTime);
  const KeyCode space = XKeysymToKeycode(display, XK_space);
  XTestFakeKeyEvent(display, space, True, CurrentTime);
  XTestFakeKeyEvent(display, space, False, CurrentTime);
  XFlush(display);
}

struct Run {
  double first_frame_ms = 0;
  double gone_ms = 0;
};

// Starts boska, waits for its first frame on screen, presses a key after
// Wait (or as soon as the window is mapped, during the first plant) and
// times the exit.
Run StartAndEnd(const XServer& server, const std::string& boska,
                std::optional<Clock::duration> wait) {
  Run run;
  const Clock::time_point start = Clock::now();
  Child child({boska}, {"DISPLAY=" + server.Name()});
  const std::optional<Window> window = server.WaitForWindow(child.Pid(), 10s);
  if (!window) throw std::runtime_error("boska showed no window");
  if (!wait) {
    PressKey(server, *window);
    const Clock::time_point pressed = Clock::now();
    child.WaitFor(5s);
    run.gone_ms = Milliseconds(Clock::now() - pressed);
    return run;
  }
  if (!WaitUntil([&] { return ShowsAFrame(server, *window); }, 10s)) {
    throw std::runtime_error("boska showed no frame within 10 s");
  }
  run.first_frame_ms = Milliseconds(Clock::now() - start);
  std::this_thread::sleep_for(*wait);
  PressKey(server, *window);
  const Clock::time_point pressed = Clock::now();
  child.WaitFor(5s);
  run.gone_ms = Milliseconds(Clock::now() - pressed);
  return run;
}

double RenderPeakMegabytes(const std::string& render, int frames) {
  const Finished run =
      RunToEnd({render, "--size", "1920x1080", "--seed", "1", "--frames", std::to_string(frames)});
  if (run.status != 0) throw std::runtime_error("boska-render failed: " + run.err);
  return static_cast<double>(run.peak_kilobytes) / 1024;
}

void Row(const char* what, const std::string& measured, const char* target) {
  std::printf("| %-58s | %12s | %-9s |\n", what, measured.c_str(), target);
}

std::string Format(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// boska.exe under wine at 494 x 441, and wine's server over the same 20 s.
void MeasureUnderWine(const std::string& exe, const std::string& prefix) {
  const XServer server;
  Child boska({"wine", exe},
              {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "DISPLAY=" + server.Name()});
  server.WaitForWindow(boska.Pid(), 20s);
  const pid_t wineserver = std::max(PidOf("wineserver"), PidOf("wineserver64"));
  std::this_thread::sleep_for(1s);
  const double before = CpuSeconds(wineserver);
  const Cost cost = Measure(boska);
  const double server_share = (CpuSeconds(wineserver) - before) / 21 * 100;
  const std::string wine = RunToEnd({"wine", "--version"}).out;
  std::printf("\n| %-44s | %12s | %14s |\n|%s|%s|%s|\n",
              ("under " + wine.substr(0, wine.find('\n')) + ", 20 s").c_str(), "CPU share",
              "peak memory", std::string(46, '-').c_str(), std::string(14, '-').c_str(),
              std::string(16, '-').c_str());
  std::printf("| %-44s | %12s | %14s |\n", "boska.exe", Format("%.2f %%", cost.cpu_share).c_str(),
              Format("%.1f MB", cost.peak_megabytes).c_str());
  std::printf("| %-44s | %12s | %14s |\n", "wineserver", Format("%.2f %%", server_share).c_str(),
              "");
}

// A row of the full-screen table.
void ScreenRow(const std::string& What, const std::string& Screen, const std::string& Share,
               const std::string& Memory, const std::string& Server) {
  std::printf("| %-44s | %-9s | %12s | %14s | %12s |\n", What.c_str(), Screen.c_str(),
              Share.c_str(), Memory.c_str(), Server.c_str());
}

}  // namespace

// The screensaver program and the peer, each on the root window of a screen
// of each size, twice in turn, with what the X server spends meanwhile in
// painting what they send; then the screensaver program over, and as the
// wallpaper under, a headless sway's output of the same size. On the root
// window the picture's ink grows for some forty frames, and each plant costs
// what its own random branching makes it cost: each program runs for 45 s
// first and is then measured over a minute.
void CompareOnFullScreens(const std::string& screensaver, const std::string& peer) {
  std::printf("\n");
  ScreenRow("on the root window, a minute each after 45 s", "screen", "CPU share", "peak memory",
            "X server");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(46, '-').c_str(), std::string(11, '-').c_str(),
              std::string(14, '-').c_str(), std::string(16, '-').c_str(),
              std::string(14, '-').c_str());
  for (const char* size : {"1920x1080", "3840x2160"}) {
    const XServer server({std::string(size) + "x24"});
    double shares[2] = {0, 0};
    for (int turn = 0; turn < 2; ++turn) {
      for (const int which : {0, 1}) {
        const std::string& program = which == 0 ? screensaver : peer;
        const Cost cost = Measure(Child({program, "--root"}, {"DISPLAY=" + server.Name()}), 45s,
                                  60s, server.Pid());
        shares[which] += cost.cpu_share;
        ScreenRow(program.substr(program.rfind('/') + 1), size, Format("%.2f %%", cost.cpu_share),
                  Format("%.1f MB", cost.peak_megabytes), Format("%.2f %%", cost.server_share));
      }
    }
    ScreenRow("boska-screensaver / peer, both turns", size, Format("%.2f", shares[0] / shares[1]),
              "", "");
    const Sway sway;
    sway.Message({"output", "HEADLESS-1", "resolution", size});
    for (const char* role : {"", "--wallpaper"}) {
      std::vector<std::string> command{screensaver};
      if (*role != 0) command.push_back(role);
      const Cost cost = Measure(Child(command, sway.ClientEnvironment()));
      ScreenRow(std::string("boska-screensaver ") + role + " (sway)", size,
                Format("%.2f %%", cost.cpu_share), Format("%.1f MB", cost.peak_megabytes), "");
    }
  }
}

// On a headless sway, a minute each after 45 s: the wallpaper under a
// window made full screen and the window on a workspace not shown, which
// nobody sees, and the wallpaper on a 3840 × 2160 output of scale 1 and of
// scale 2, drawn at its own pixels on both.
void MeasureUnseenAndScaled(const std::string& Boska, const std::string& Screensaver) {
  std::printf("\n| %-44s | %12s | %14s | %12s |\n|%s|%s|%s|%s|\n",
              "on sway 3840 x 2160, a minute each after 45 s", "CPU share", "wake-ups a second",
              "peak memory", std::string(46, '-').c_str(), std::string(14, '-').c_str(),
              std::string(19, '-').c_str(), std::string(14, '-').c_str());
  const auto row = [](const char* What, const Cost& Measured) {
    std::printf("| %-44s | %12s | %17s | %12s |\n", What,
                Format("%.3f %%", Measured.cpu_share).c_str(),
                Format("%.2f", Measured.wakeups).c_str(),
                Format("%.1f MB", Measured.peak_megabytes).c_str());
  };
  const std::string boska_window = "[app_id=\"boska\"]";
  {
    const Sway sway;
    sway.Message({"output", "HEADLESS-1", "resolution", "3840x2160"});
    const Child wallpaper({Screensaver, "--wallpaper"}, sway.ClientEnvironment());
    const Child window({Boska}, sway.ClientEnvironment());
    WaitUntil([&] { return !sway.Node("boska").empty(); }, 10s);
    sway.Message({boska_window, "fullscreen", "enable"});
    row("wallpaper under a full-screen window", Measure(wallpaper, 45s, 60s));
    sway.Message({boska_window, "move", "to", "workspace", "2"});
    row("window on a workspace not shown", Measure(window, 45s, 60s));
  }
  for (const char* scale : {"1", "2"}) {
    const Sway sway;
    sway.Message({"output", "HEADLESS-1", "resolution", "3840x2160", "scale", scale});
    row((std::string("wallpaper on an output of scale ") + scale).c_str(),
        Measure(Child({Screensaver, "--wallpaper"}, sway.ClientEnvironment()), 45s, 60s));
  }
}

// Exec to the first frame and key press to the process gone, over runs that
// press the key at random times after the first frame, and over runs that
// press it as soon as the window is mapped, during the first plant.
struct Responses {
  std::vector<double> first_frames, gone, gone_mid_plant;
};

Responses StartAndEndTrials(const XServer& Server, const std::string& Boska) {
  Responses responses;
  std::mt19937 random(7);
  for (int trial = 0; trial < 8; ++trial) {
    const auto wait = std::chrono::milliseconds(std::uniform_int_distribution(0, 2500)(random));
    const Run run = StartAndEnd(Server, Boska, wait);
    responses.first_frames.push_back(run.first_frame_ms);
    responses.gone.push_back(run.gone_ms);
  }
  for (int trial = 0; trial < 4; ++trial) {
    responses.gone_mid_plant.push_back(StartAndEnd(Server, Boska, std::nullopt).gone_ms);
  }
  return responses;
}

double Longest(const std::vector<double>& Values) {
  return *std::max_element(Values.begin(), Values.end());
}

// The window at 494 × 441 on each display of the run, its responses on X11,
// and boska-render's memory, as the first table.
void MeasureTheWindow(const std::string& Boska, const std::string& Render) {
  const XServer server;
  const Responses responses = StartAndEndTrials(server, Boska);
  Weston weston(server, 800, 600);
  std::vector<std::string> wayland_only = weston.ClientEnvironment();
  wayland_only.push_back("DISPLAY=");
  const Sway sway;
  const struct {
    const char* name;
    std::vector<std::string> environment;
    const char* cpu_target;
    const char* memory_target;
  } displays[] = {{"", {"DISPLAY=" + server.Name()}, "<= 0.12 %", "<= 8 MB"},
                  {", Wayland (Weston)", wayland_only, "<= X11", "<= 20 MB"},
                  {", Wayland (sway)", sway.ClientEnvironment(), "<= X11", "<= 20 MB"}};
  std::vector<Cost> costs;
  for (const auto& display : displays)
    costs.push_back(Measure(Child({Boska}, display.environment)));

  Row("what (boska at 494 x 441 under Xvfb unless said)", "measured", "target");
  std::printf("|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(14, '-').c_str(),
              std::string(11, '-').c_str());
  for (std::size_t i = 0; i < costs.size(); ++i) {
    Row((std::string("CPU share of one core over 20 s") + displays[i].name).c_str(),
        Format("%.2f %%", costs[i].cpu_share), displays[i].cpu_target);
  }
  Row("exec to first frame on screen (median of 8)",
      Format("%.0f ms", Median(responses.first_frames)), "<= 150 ms");
  Row("key press to process gone (longest of 8, random times)",
      Format("%.0f ms", Longest(responses.gone)), "<= 100 ms");
  Row("key press to process gone (longest of 4, during 1st plant)",
      Format("%.0f ms", Longest(responses.gone_mid_plant)), "<= 100 ms");
  std::string objects;
  for (std::size_t i = 0; i < costs.size(); ++i) {
    Row((std::string("peak resident memory") + displays[i].name).c_str(),
        Format("%.1f MB", costs[i].peak_megabytes), displays[i].memory_target);
    objects += (i > 0 ? " / " : "") + std::to_string(costs[i].shared_objects);
  }
  Row("shared objects mapped, X11 / Weston / sway", objects, "");
  Row("peak memory, boska-render 1920 x 1080, 100 frames",
      Format("%.1f MB", RenderPeakMegabytes(Render, 100)), "<= 40 MB");
  Row("peak memory, boska-render 1920 x 1080, 1,000 frames",
      Format("%.1f MB", RenderPeakMegabytes(Render, 1000)), "flat");
}

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    std::fprintf(stderr,
                 "usage: boska-live-measure BOSKA BOSKA_RENDER BOSKA_SCREENSAVER PEER "
                 "[BOSKA_EXE WINEPREFIX]\n");
    return 2;
  }
  MeasureTheWindow(argv[1], argv[2]);
  CompareOnFullScreens(argv[3], argv[4]);
  MeasureUnseenAndScaled(argv[1], argv[3]);
  if (argc == 7) MeasureUnderWine(argv[5], argv[6]);
  return 0;
}
