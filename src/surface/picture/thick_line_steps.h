// The strokes' parts that both paths share (thick_line.cpp, the plain one,
// and thick_line_avx2.cpp): a piece as the rows see it, and the drawing,
// written once for both paths and compiled into each.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "surface/picture/thick_line.h"

namespace strokes {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Pixels a step, rows a batch (a multiple of four) and pieces set up at once.
constexpr int kLanes = 8;
constexpr int kRowsAtOnce = 32;
constexpr std::size_t kPiecesAtOnce = 16;

// The boundary x = At + PerRow × dy of the points of a row dy below the
// piece's start on one side of a straight line.
struct Bound {
  double at;
  double per_row;
  double X(double dy) const { return at + per_row * dy; }
};

// The points between two pairs of parallel lines. A pair parallel to the
// rows bounds the rows instead: rows dy below the start outside [top, bottom]
// hold none.
struct Strip {
  Bound left[2] = {{-kInfinity, 0}, {-kInfinity, 0}};
  Bound right[2] = {{kInfinity, 0}, {kInfinity, 0}};
  double top = -kInfinity;
  double bottom = kInfinity;
};

// Value rounded up or down to a whole number within [Low, High]. Clamped
// first, it is rounded by converting a number that is not negative, which
// truncates as floor does: the library's rounding would cost a call on
// processors without a rounding instruction.
inline int CeilWithin(double Value, int Low, int High) {
  const double above = High + 1.0;
  const auto whole = static_cast<int>(above - std::clamp(Value, Low - 1.0, above));
  return std::clamp(High + 1 - whole, Low, High);
}

inline int FloorWithin(double Value, int Low, int High) {
  const double below = Low - 1.0;
  const auto whole = static_cast<int>(std::clamp(Value, below, High + 1.0) - below);
  return std::clamp(whole + Low - 1, Low, High);
}

// The pixels [first, last] of the row dy below the piece's start that a strip
// holds, within [0, Width): none when first > last.
struct RowSpan {
  int first;
  int last;

  RowSpan(const Strip& Strip, double dy, int Width)
      : first(CeilWithin(std::max(Strip.left[0].X(dy), Strip.left[1].X(dy)), 0, Width)),
        last(FloorWithin(std::min(Strip.right[0].X(dy), Strip.right[1].X(dy)), -1, Width - 1)) {
    if (dy < Strip.top || dy > Strip.bottom) last = -1;
  }
};

// A batch of rows: each row's span, where its first step starts, and the
// terms of s and c along it (see StrokePiece).
struct RowBatch {
  alignas(16) std::int32_t first[kRowsAtOnce];
  alignas(16) std::int32_t last[kRowsAtOnce];
  alignas(16) std::int32_t at[kRowsAtOnce];
  alignas(16) float along[kRowsAtOnce];
  alignas(16) float across[kRowsAtOnce];
};

// A step's coverages, out of 255.
struct Alphas {
  alignas(16) std::uint16_t lane[kLanes];
};

// The pixels of the image that a line may cover: those within its outer
// radius of the box of its ends.
inline Box Reach(const LinePiece& Line, int Width, int Height) {
  const double outer = Line.Width / 2 + 0.5;
  const Box drawn{CeilWithin(std::min(Line.X0, Line.X1) - outer, 0, Width),
                  CeilWithin(std::min(Line.Y0, Line.Y1) - outer, 0, Height),
                  FloorWithin(std::max(Line.X0, Line.X1) + outer, -1, Width - 1) + 1,
                  FloorWithin(std::max(Line.Y0, Line.Y1) + outer, -1, Height - 1) + 1};
  return drawn.Empty() ? Box{} : drawn;
}

// A straight piece with round ends, as the rows see it. Along it, s runs
// from 0 at the start to its length at the end; across it, c is the signed
// distance from its line. A point's distance from the piece is then
// sqrt(e² + c²), where e is how far s lies beyond either end. On a row,
// s = along + x' × ux and c = x' × uy - across, where x' is x less the whole
// part of the start's x: small whole numbers, exact in single precision.
class StrokePiece {
 public:
  StrokePiece() = default;
  StrokePiece(const LinePiece& Line, const Box& Drawn)
      : x0_(Line.X0), y0_(Line.Y0), outer_(Line.Width / 2 + 0.5), gray_(Line.Gray) {
    const double dx = Line.X1 - Line.X0, dy = Line.Y1 - Line.Y0;
    length_ = std::sqrt(dx * dx + dy * dy);
    // A piece of no length is a disc; any direction serves.
    ux_ = 1, uy_ = 0;
    if (length_ > 0) {
      const double inverse = 1 / length_;
      ux_ = dx * inverse, uy_ = dy * inverse;
    }
    column_ = static_cast<int>(std::clamp(std::floor(x0_), -0x1p30, 0x1p30));
    const double fraction = x0_ - column_;
    fraction_ux_ = fraction * ux_, fraction_uy_ = fraction * uy_;
    // Every covered point lies within outer of the line and of the ends;
    // every point within inner of the line between the ends is fully
    // covered. Only rows longer than three steps look for the latter (see
    // DrawRest), so narrower pieces go without.
    has_full_ = outer_ > 1 && Drawn.Width() > 3 * kLanes;
    const Inverses inverses{ux_ == 0 ? 0 : 1 / ux_, uy_ == 0 ? 0 : 1 / uy_};
    reach_ = Between(inverses, -outer_, length_ + outer_, outer_);
    if (has_full_) full_ = Between(inverses, 0, length_, outer_ - 1);
  }

  bool HasFull() const { return has_full_; }
  double StartY() const { return y0_; }
  std::uint8_t Gray() const { return gray_; }
  const Strip& Full() const { return full_; }

  // Rows Index to Index + 3 of the batch, Dy to Dy + 3 below the start.
  void FindRows(RowBatch& Out, double Dy, int Width, int LastStep, int Index) const {
    for (int k = 0; k < 4; ++k) {
      const double dy = Dy + k;
      const RowSpan span(reach_, dy, Width);
      Out.first[Index + k] = span.first;
      Out.last[Index + k] = span.last;
      Out.at[Index + k] = std::min(span.first, LastStep);
      Out.along[Index + k] = static_cast<float>(dy * uy_ - fraction_ux_);
      Out.across[Index + k] = static_cast<float>(dy * ux_ + fraction_uy_);
    }
  }

  // The coverages of the kLanes pixels from X on, on a row with the terms
  // Along and Across, of those from First to Last; the others' are 0.
  void Cover(int X, float Along, float Across, int First, int Last, Alphas& Out) const {
    const auto length = static_cast<float>(length_), outer = static_cast<float>(outer_);
    const auto ux = static_cast<float>(ux_), uy = static_cast<float>(uy_);
    for (int k = 0; k < kLanes; ++k) {
      const auto x = static_cast<float>(X - column_ + k);
      const float s = x * ux + Along, c = x * uy - Across;
      const float e = std::max(std::max(-s, s - length), 0.0F);
      const float coverage = std::min(std::max(outer - std::sqrt(e * e + c * c), 0.0F), 1.0F);
      const bool inside = X + k >= First && X + k <= Last;
      Out.lane[k] = inside ? static_cast<std::uint16_t>(coverage * 255 + 0.5F) : 0;
    }
  }

#if defined(BOSKA_AVX2)
  [[gnu::target("avx2")]] void VectorFindRows(RowBatch& Out, double Dy, int Width, int LastStep,
                                              int Index) const;
  [[gnu::target("avx2")]] void VectorCover(int X, float Along, float Across, int First, int Last,
                                           Alphas& Out) const;
#endif

 private:
  // 1 / ux and 1 / uy, worked out once for both strips.
  struct Inverses {
    double ux, uy;
  };

  // The points with Low <= s <= High and |c| <= Across.
  Strip Between(const Inverses& Inverse, double Low, double High, double Across) const {
    Strip strip;
    Bounds(ux_, Inverse.ux, uy_, Low, High, strip.left[0], strip.right[0], strip);
    Bounds(uy_, Inverse.uy, -ux_, -Across, Across, strip.left[1], strip.right[1], strip);
    return strip;
  }

  // The bounds of the points with Low <= A × (x - x0) + B × (y - y0) <= High,
  // given 1 / A: of the rows when A is 0.
  void Bounds(double A, double InverseA, double B, double Low, double High, Bound& Left,
              Bound& Right, Strip& Rows) const {
    if (A == 0) {
      Rows.top = std::max(Rows.top, std::min(Low / B, High / B));
      Rows.bottom = std::min(Rows.bottom, std::max(Low / B, High / B));
      return;
    }
    const double per_row = -B * InverseA;
    const Bound low{x0_ + Low * InverseA, per_row}, high{x0_ + High * InverseA, per_row};
    Left = A > 0 ? low : high;
    Right = A > 0 ? high : low;
  }

  double x0_, y0_;
  double outer_;  // coverage ends this far from the piece
  std::uint8_t gray_;
  double length_;
  double ux_, uy_;
  int column_;  // the whole part of x0
  double fraction_ux_, fraction_uy_;
  bool has_full_;
  Strip reach_, full_;
};

// Gray blended over the kLanes pixels by their coverages: Gray × alpha +
// under × (255 - alpha), over 255, rounded.
inline void Blend(std::uint8_t* Pixels, const Alphas& Alpha, std::uint8_t Gray) {
  for (int k = 0; k < kLanes; ++k) {
    const std::uint32_t alpha = Alpha.lane[k];
    const std::uint32_t mixed = Gray * alpha + Pixels[k] * (255 - alpha) + 128;
    Pixels[k] = static_cast<std::uint8_t>((mixed + (mixed >> 8)) >> 8);
  }
}

// Row R of the batch from From to its last pixel, after its first step: a
// step at a time, but for a run of fully covered pixels in the middle of a
// long row, which take the gray as it is. The drawing is written once for
// both paths and compiled into each, so every function down to the steps is
// inlined.
template <class Path>
[[gnu::always_inline]] inline void DrawRest(const PixelRows& Image, const StrokePiece& piece,
                                            const RowBatch& Batch, int R, int y, int From) {
  const int last = Batch.last[R];
  const auto step = [&](int x, int Last) __attribute__((always_inline)) {
    const int at = std::min(x, Image.Stride - kLanes);
    Alphas alphas;
    Path::Cover(piece, at, Batch.along[R], Batch.across[R], x, std::min(Last, x + kLanes - 1),
                alphas);
    Path::Blend(Image.Row(y) + at, alphas, piece.Gray());
  };
  int full_first = last + 1, full_last = last;
  if (piece.HasFull() && last - From >= 2 * kLanes) {
    const RowSpan full(piece.Full(), y - piece.StartY(), Image.Width);
    full_first = std::clamp(full.first, From, last + 1);
    full_last = std::clamp(full.last, full_first - 1, last);
  }
  for (int x = From; x < full_first; x += kLanes) step(x, full_first - 1);
  if (full_first <= full_last) {
    std::fill(Image.Row(y) + full_first, Image.Row(y) + full_last + 1, piece.Gray());
  }
  for (int x = std::max(full_first, full_last + 1); x <= last; x += kLanes) step(x, last);
}

template <class Path>
[[gnu::always_inline]] inline void DrawPiece(const PixelRows& Image, const StrokePiece& piece,
                                             const Box& Drawn) {
  const int last_step = Image.Stride - kLanes;
  RowBatch batch;
  Alphas alphas[kRowsAtOnce];
  for (int top = Drawn.Top; top < Drawn.Bottom; top += kRowsAtOnce) {
    const int rows = std::min(kRowsAtOnce, Drawn.Bottom - top);
    for (int r = 0; r < rows; r += 4) {
      Path::FindRows(piece, batch, top + r - piece.StartY(), Image.Width, last_step, r);
    }
    for (int r = 0; r < rows; ++r) {
      Path::Cover(piece, batch.at[r], batch.along[r], batch.across[r], batch.first[r],
                  batch.last[r], alphas[r]);
    }
    for (int r = 0; r < rows; ++r) {
      Path::Blend(Image.Row(top + r) + batch.at[r], alphas[r], piece.Gray());
    }
    for (int r = 0; r < rows; ++r) {
      if (batch.last[r] >= batch.at[r] + kLanes) {
        DrawRest<Path>(Image, piece, batch, r, top + r, batch.at[r] + kLanes);
      }
    }
  }
}

// Lines that miss the image are passed over before they are set up.
template <class Path>
[[gnu::always_inline]] inline void DrawPieces(const PixelRows& Image,
                                              std::span<const LinePiece> Lines, InkRows& Ink) {
  StrokePiece pieces[kPiecesAtOnce];
  Box boxes[kPiecesAtOnce];
  for (std::size_t next = 0; next < Lines.size();) {
    std::size_t count = 0;
    for (; count < kPiecesAtOnce && next < Lines.size(); ++next) {
      boxes[count] = Reach(Lines[next], Image.Width, Image.Height);
      if (boxes[count].Empty()) continue;
      pieces[count] = StrokePiece(Lines[next], boxes[count]);
      ++count;
    }
    for (std::size_t i = 0; i < count; ++i) {
      DrawPiece<Path>(Image, pieces[i], boxes[i]);
      Ink.Add(boxes[i]);
    }
  }
}

void DrawPiecesPlain(const PixelRows& Image, std::span<const LinePiece> Lines, InkRows& Ink);
void DrawPiecesVector(const PixelRows& Image, std::span<const LinePiece> Lines, InkRows& Ink);

}  // namespace strokes
