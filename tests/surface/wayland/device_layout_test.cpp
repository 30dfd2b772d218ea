// The animation's pixels over outputs of any scale, without a compositor.
#include "surface/wayland/device_layout.h"

#include <gtest/gtest.h>

namespace {

// Densities are in 120ths of a scale: 180 is 1.5, so 1281 units make 1921.5 pixels, rounded to
// 1922, and -3 units make -4.5, rounded away from zero to -5.
TEST(Density, RoundsHalfAwayFromZeroAndKnowsItsWholeUnits) {
  struct Case {
    int per120, units, pixels, unit;
  };
  // 1.5 makes 3 pixels of 2 units; 1.25, 5 of 4; 2, 2 of 1.
  for (const Case& c : {Case{180, 1281, 1922, 3}, Case{150, 2, 3, 5}, Case{240, 640, 1280, 2},
                        Case{120, 7, 7, 1}, Case{180, -3, -5, 3}}) {
    const Density density(c.per120);
    EXPECT_EQ(density.ToDevice(c.units), c.pixels) << c.per120;
    EXPECT_EQ(density.Unit(), c.unit) << c.per120;
  }
  // UnitsAround widens a pixel box to the units that hold it: at 1.5, left pixel 1 lies in unit 0,
  // right 4 is 2.67 units and rounds up to 3, and bottom 6 is exactly 4.
  EXPECT_EQ(Density(180).UnitsAround({1, 2, 4, 6}), (Box{0, 1, 3, 4}));
  // A density of 0 is expected to equal the default one.
  EXPECT_EQ(Density(0), Density());
}

TEST(DeviceLayout, EachAreaHasItsOwnPixelsAndAreasThatMeetStillMeet) {
  struct Case {
    const char* name;
    std::vector<DrawnArea> areas;
    int origin_x, origin_y;
    std::vector<Box> boxes;
  };
  // Pixel boxes follow their neighbours, not each output's own scaled position. In the
  // negative-origin case the 1.5 output begins at 640, where the one before it ends, not at 0. A
  // gap of 50 units stays 50 pixels, so the second scale-2 output starts at 250 rather than 300.
  const std::vector<Case> cases{
      {"one output of scale 2", {{{0, 0, 1920, 1080}, Density(240)}}, 0, 0, {{0, 0, 3840, 2160}}},
      {"scale 2 beside scale 1",
       {{{0, 0, 1920, 1080}, Density(240)}, {{1920, 0, 3840, 1080}, Density(120)}},
       0,
       0,
       {{0, 0, 3840, 2160}, {3840, 0, 5760, 1080}}},
      {"scale 1 announced before the scale 2 that lies left of it",
       {{{1920, 0, 3840, 1080}, Density(120)}, {{0, 0, 1920, 1080}, Density(240)}},
       0,
       0,
       {{3840, 0, 5760, 1080}, {0, 0, 3840, 2160}}},
      {"scale 1 left of scale 1.5, from a negative origin",
       {{{-640, 0, 0, 480}, Density(120)}, {{0, 0, 1280, 720}, Density(180)}},
       -640,
       0,
       {{0, 0, 640, 480}, {640, 0, 2560, 1080}}},
      {"scale 2 above scale 1",
       {{{0, 0, 800, 600}, Density(240)}, {{0, 600, 800, 1200}, Density(120)}},
       0,
       0,
       {{0, 0, 1600, 1200}, {0, 1200, 800, 1800}}},
      {"a gap between outputs keeps its units",
       {{{0, 0, 100, 100}, Density(240)}, {{150, 0, 250, 100}, Density(240)}},
       0,
       0,
       {{0, 0, 200, 200}, {250, 0, 450, 200}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceLayout(c.areas, c.origin_x, c.origin_y), c.boxes) << c.name;
  }
}

TEST(AlignedToUnits, GrowsToWholeUnitsFromTheSurfaceAndStaysWithinIt) {
  const Box surface{10, 20, 1932, 1100};
  // With a unit of 3 pixels, edges snap to multiples of 3 counted from the surface's corner (10,
  // 20): left 15 is 5 in and drops to 3, giving 13, and bottom 22 is 2 in and grows to 3, giving
  // 23.
  EXPECT_EQ(AlignedToUnits({15, 21, 16, 22}, Density(180), surface), (Box{13, 20, 16, 23}));
  // Right 1932 is 1922 in and would grow to 1923, but the result is clipped to the surface's right
  // edge.
  EXPECT_EQ(AlignedToUnits({1929, 30, 1932, 31}, Density(180), surface), (Box{1927, 29, 1932, 32}));
  EXPECT_EQ(AlignedToUnits({15, 21, 16, 22}, Density(), surface), (Box{15, 21, 16, 22}));
  EXPECT_TRUE(AlignedToUnits({}, Density(240), surface).Empty());
}

}  // namespace
