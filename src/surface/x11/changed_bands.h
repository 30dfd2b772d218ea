// Which rows of a picture may have changed between two of its states, each
// white outside its ink: bands of rows, each the box of its rows' old and new
// ink. They are what goes to the X server and what is painted again.
#pragma once

#include <algorithm>

#include "surface/picture/pixel_rows.h"

// Rows are taken this many at a time: tall enough for few requests, short
// enough that the boxes stay close to the rows' own ink.
inline constexpr int kBandRows = 32;

// The box of the rows [Top, Bottom) that may differ between pictures white
// outside Old and outside New.
inline Box ChangedBand(const InkRows& Old, const InkRows& New, int Top, int Bottom) {
  InkRows::Span columns;
  int first = Bottom, last = Top;
  for (int y = Top; y < Bottom; ++y) {
    const InkRows::Span row = Old.Row(y).Hull(New.Row(y));
    if (row.Empty()) continue;
    columns = columns.Hull(row);
    first = std::min(first, y);
    last = y + 1;
  }
  return columns.Empty() ? Box{} : Box{columns.Left, first, columns.Right, last};
}

// Calls Put with each band of rows that may have changed, top to bottom.
template <typename Band>
void ForEachChangedBand(const InkRows& Old, const InkRows& New, Band Put) {
  const Box rows = Old.Hull().Hull(New.Hull());
  for (int top = rows.Top; top < rows.Bottom; top += kBandRows) {
    const Box band = ChangedBand(Old, New, top, std::min(top + kBandRows, rows.Bottom));
    if (!band.Empty()) Put(band);
  }
}
