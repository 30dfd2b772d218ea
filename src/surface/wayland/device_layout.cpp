/*
 * Turns boxes of the compositor's layout into boxes of device pixels, given each area's density in
 * 120ths. DeviceLayout runs Starts once per axis to place each area's start, then sizes the area
 * by its own density through ToDevice. Starts gives every stretch between neighbouring edges the
 * density of the densest area spanning it. The quotient helpers keep the arithmetic exact in
 * 64-bit integers with the rounding each use needs, and UnitsAround and AlignedToUnits grow pixel
 * boxes outward to whole units.
 */
#include "surface/wayland/device_layout.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

namespace {

// N / D rounded half away from zero, D > 0.
std::int64_t RoundedQuotient(std::int64_t N, std::int64_t D) {
  // For example, (3, 2) gives 8 / 4 = 2 and (-3, 2) gives -2.
  return N >= 0 ? (2 * N + D) / (2 * D) : -((-2 * N + D) / (2 * D));
}

std::int64_t FloorQuotient(std::int64_t N, std::int64_t D) {
  // For example, (-7, 2) gives -(8 / 2) = -4, where plain division would give -3.
  return N >= 0 ? N / D : -((-N + D - 1) / D);
}

// For example, (7, 2) gives -FloorQuotient(-7, 2) = 4.
std::int64_t CeilQuotient(std::int64_t N, std::int64_t D) { return -FloorQuotient(-N, D); }

// One axis of the layout: for each area its first and last unit, and its
// density; where its start lies in pixels, Origin at 0.
std::vector<int> Starts(const std::vector<std::pair<int, int>>& Spans,
                        std::span<const DrawnArea> Areas, int Origin) {
  // Origin is one of the edges, so its place is defined even when no span starts there.
  std::vector<int> edges{Origin};
  for (const auto& [first, last] : Spans) edges.insert(edges.end(), {first, last});
  std::ranges::sort(edges);
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  // Each edge's place in 120ths of a pixel from the first edge.
  std::vector<std::int64_t> at(edges.size(), 0);
  for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
    int densest = Density::kOne;
    for (std::size_t i = 0; i < Spans.size(); ++i) {
      // A stretch that no area spans keeps density kOne, one pixel per unit.
      if (Spans[i].first <= edges[k] && edges[k + 1] <= Spans[i].second)
        densest = std::max(densest, Areas[i].Drawn.Per120());
    }
    // For example, a stretch from 0 to 100 under an area of density 240 adds 100 × 240 = 24000.
    at[k + 1] = at[k] + std::int64_t(edges[k + 1] - edges[k]) * densest;
  }
  const auto place = [&](int Edge) {
    // Every edge asked for is in edges, so lower_bound lands on it exactly.
    return at[std::size_t(std::ranges::lower_bound(edges, Edge) - edges.begin())];
  };
  std::vector<int> starts;
  for (const auto& span : Spans)
    starts.push_back(int(RoundedQuotient(place(span.first) - place(Origin), Density::kOne)));
  return starts;
}

}  // namespace

// For example, a density of 180 has gcd 60 with 120, so its unit is 3 pixels, which make 2 units.
int Density::Unit() const { return per120_ / std::gcd(per120_, kOne); }

int Density::ToDevice(int Units) const {
  // For example, 101 units at 180 are 18180 / 120 = 151.5, rounded to 152.
  return int(RoundedQuotient(std::int64_t(Units) * per120_, kOne));
}

Box Density::UnitsAround(const Box& Pixels) const {
  // Left and top round down and right and bottom round up, so the unit box holds every pixel.
  const auto down = [&](int P) { return int(FloorQuotient(std::int64_t(P) * kOne, per120_)); };
  const auto up = [&](int P) { return int(CeilQuotient(std::int64_t(P) * kOne, per120_)); };
  return {down(Pixels.Left), down(Pixels.Top), up(Pixels.Right), up(Pixels.Bottom)};
}

std::vector<Box> DeviceLayout(std::span<const DrawnArea> Areas, int OriginX, int OriginY) {
  std::vector<std::pair<int, int>> columns, rows;
  for (const DrawnArea& area : Areas) {
    columns.emplace_back(area.Units.Left, area.Units.Right);
    rows.emplace_back(area.Units.Top, area.Units.Bottom);
  }
  const std::vector<int> lefts = Starts(columns, Areas, OriginX);
  const std::vector<int> tops = Starts(rows, Areas, OriginY);
  std::vector<Box> boxes;
  for (std::size_t i = 0; i < Areas.size(); ++i) {
    const Density& drawn = Areas[i].Drawn;
    // The size comes from the area's own density and the start from the densest across it.
    boxes.push_back(
        Box{0, 0, drawn.ToDevice(Areas[i].Units.Width()), drawn.ToDevice(Areas[i].Units.Height())}
            .Offset(lefts[i], tops[i]));
  }
  return boxes;
}

Box AlignedToUnits(const Box& Pixels, const Density& Drawn, const Box& Within) {
  // An empty box stays empty rather than growing to a unit.
  if (Pixels.Empty()) return {};
  const int unit = Drawn.Unit();
  const auto down = [&](int P, int Origin) {
    // For example, with a unit of 3 and Within.Left at 10, a left of 14 becomes 13 and a right of
    // 20 becomes 22.
    return Origin + int(FloorQuotient(P - Origin, unit)) * unit;
  };
  const auto up = [&](int P, int Origin) {
    return Origin + int(CeilQuotient(P - Origin, unit)) * unit;
  };
  return Box{down(Pixels.Left, Within.Left), down(Pixels.Top, Within.Top),
             up(Pixels.Right, Within.Left), up(Pixels.Bottom, Within.Top)}
      .Meet(Within);
}
