// How the compositor's units become the animation's pixels on outputs of
// any scale, integral or fractional: each output's part of the animation is
// drawn at the output's own pixels, so that the compositor shows it without
// resampling.
#pragma once

#include <span>
#include <vector>

#include "surface/picture/pixel_rows.h"

// Device pixels to one of the compositor's units, in 120ths, as fractional
// scales are given (120 is a scale of 1).
class Density {
 public:
  static constexpr int kOne = 120;

  explicit Density(int Per120 = kOne) : per120_(Per120 > 0 ? Per120 : kOne) {}
  static Density Integral(int Scale) { return Density(Scale * kOne); }

  int Per120() const { return per120_; }
  bool IsIntegral() const { return per120_ % kOne == 0; }
  // The smallest run of device pixels that is a whole number of units.
  int Unit() const;
  // A length of Units in device pixels, rounded half away from zero, as
  // compositors round.
  int ToDevice(int Units) const;
  // The box of units that holds a box of device pixels.
  Box UnitsAround(const Box& Pixels) const;
  bool operator==(const Density&) const = default;

 private:
  int per120_;
};

// A box of the compositor's layout, drawn at Drawn.
struct DrawnArea {
  Box Units;
  Density Drawn;
};

// Where each area lies among the animation's pixels, the layout's point
// (OriginX, OriginY) at the animation's top left. Along each axis a stretch
// of the layout is as many pixels as the densest area across it needs, so
// areas that meet in the layout meet in the animation, and each is as many
// pixels as its density makes of it: of two outputs side by side, one of
// scale 2 and one of scale 1, the second starts where the first's pixels
// end and shows the top half of the animation's rows.
std::vector<Box> DeviceLayout(std::span<const DrawnArea> Areas, int OriginX, int OriginY);

// Pixels grown outward to whole units of Drawn, counted from Within's top
// left, then kept within Within: the box of a subsurface of a surface at
// Within, whose place and size are then whole units (but at Within's right
// and bottom edges).
Box AlignedToUnits(const Box& Pixels, const Density& Drawn, const Box& Within);
