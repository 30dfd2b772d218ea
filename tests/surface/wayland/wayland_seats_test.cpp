#include "surface/wayland/wayland_seats.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>
#include <vector>

namespace {

using Kind = WaylandSeats::Heard::Kind;

// One event a seat's listener heard: over the window's surface or over
// another client's, at (x, y) on it.
struct Event {
  Kind kind;
  int seat;
  std::uint32_t code = 0;
  std::int16_t shift = 0;
  bool on_window = true;
  double x = 0, y = 0;
};

std::string Text(const SeatInput& Input) {
  switch (Input.What) {
    case SeatInput::Kind::Key:
      return "key " + std::to_string(Input.Code) + " shift " + std::to_string(Input.Shift);
    case SeatInput::Kind::Button:
      return "button " + std::to_string(int(Input.Button)) + " at " + std::to_string(int(Input.X)) +
             "," + std::to_string(int(Input.Y));
    case SeatInput::Kind::Strayed:
      return "strayed";
  }
  return "?";
}

// Keys count wherever they come from; buttons only over the window, at
// their place in the animation (here the surface shows it at half scale);
// for a screensaver, a pointer that strays past the slack from where its
// own seat's was first seen over the window.
TEST(WaylandSeats, ReadWhatTheSeatsHeardAsTheAnimationsInput) {
  const struct {
    const char* what;
    bool ends_on_motion;
    std::vector<Event> heard;
    std::vector<std::string> read;
  } cases[] = {
      {"a key and a button",
       false,
       {{Kind::Key, 0, 30, 1}, {Kind::Button, 0, BTN_RIGHT, 2, true, 10, 5}},
       {"key 30 shift 1", "button 1 at 20,10"}},
      {"a button over another client", false, {{Kind::Button, 0, BTN_LEFT, 0, false}}, {}},
      {"a window does not end on motion",
       false,
       {{Kind::Motion, 0, 0, 0, true, 0, 0}, {Kind::Motion, 0, 0, 0, true, 100, 100}},
       {}},
      {"within the slack, then past it",
       true,
       {{Kind::Motion, 0, 0, 0, true, 10, 10},
        {Kind::Motion, 0, 0, 0, true, 12, 8},
        {Kind::Motion, 0, 0, 0, true, 12.5, 10}},
       {"strayed"}},
      {"motion over another client", true, {{Kind::Motion, 0, 0, 0, false, 90, 90}}, {}},
      {"each seat from where its own pointer was first seen",
       true,
       {{Kind::Motion, 0, 0, 0, true, 10, 10},
        {Kind::Motion, 1, 0, 0, true, 40, 40},
        {Kind::Motion, 0, 0, 0, true, 11, 11},
        {Kind::Motion, 1, 0, 0, true, 41, 39},
        {Kind::Motion, 1, 0, 0, true, 40, 43}},
       {"strayed"}},
  };
  const char window = 0, elsewhere = 0;  // stand-ins for two surfaces
  const auto* window_surface = reinterpret_cast<const wl_surface*>(&window);
  const SurfaceLocator locate = [&](const wl_surface* Surface, double X, double Y) {
    return Surface == window_surface ? std::optional<AnimationPoint>({float(2 * X), float(2 * Y)})
                                     : std::nullopt;
  };
  for (const auto& c : cases) {
    PointerRest rests[2];
    std::vector<WaylandSeats::Heard> heard;
    for (const Event& e : c.heard) {
      const auto* surface =
          e.on_window ? window_surface : reinterpret_cast<const wl_surface*>(&elsewhere);
      heard.push_back({e.kind, &rests[e.seat], e.code, e.shift, surface, e.x, e.y});
    }
    std::vector<std::string> read;
    for (const SeatInput& input : WaylandSeats::Read(heard, locate, c.ends_on_motion)) {
      read.push_back(Text(input));
    }
    EXPECT_EQ(read, c.read) << c.what;
  }
}

}  // namespace
