#include "surface/x11/changed_bands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Ink of a picture of 100 rows: each box's rows get its columns.
InkRows Ink(std::initializer_list<Box> Boxes) {
  InkRows ink(100);
  for (const Box& box : Boxes) ink.Add(box);
  return ink;
}

// The bands hold every row whose old or new ink is not empty, each the box
// of its rows' ink of either, in bands of rows that start at the first row
// with ink.
TEST(ChangedBands, HoldTheOldAndTheNewInkOfTheirRows) {
  const struct {
    const char* what;
    InkRows old_ink, new_ink;
    std::vector<Box> bands;
  } cases[] = {
      {"white before and after", Ink({}), Ink({}), {}},
      {"ink gone and ink come, bands apart",
       Ink({{5, 2, 10, 4}}),
       Ink({{0, 40, 3, 41}}),
       {{5, 2, 10, 4}, {0, 40, 3, 41}}},
      {"ink moved within a band", Ink({{10, 5, 20, 6}}), Ink({{30, 6, 40, 7}}), {{10, 5, 40, 7}}},
      {"one tall stroke, cut every 32 rows",
       Ink({}),
       Ink({{7, 10, 9, 80}}),
       {{7, 10, 9, 42}, {7, 42, 9, 74}, {7, 74, 9, 80}}},
  };
  for (const auto& c : cases) {
    std::vector<Box> bands;
    ForEachChangedBand(c.old_ink, c.new_ink, [&](const Box& Band) { bands.push_back(Band); });
    EXPECT_EQ(bands, c.bands) << c.what;
  }
}

}  // namespace
