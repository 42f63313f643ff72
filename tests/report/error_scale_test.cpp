// The heat maps' fitted scale: Delta E as indices in tenths, the 99th percentile of the run
// rounded up to 1, 2 or 5 times a power of ten, and the palette it gives.
#include "report/error_scale.h"

#include <gtest/gtest.h>

#include <cmath>

#include "command/heat_map.h"

namespace {

TEST(ErrorScale, IndicesInTenths) {
  const struct {
    double delta_e;
    int index;
  } cases[] = {{0, 0},       {-1, 0},    {0.049, 0},      {0.05, 1},
               {0.14, 1},    {2.35, 24}, {25.4, 254},     {25.44, 254},
               {25.46, 254}, {1e9, 254}, {HUGE_VAL, 254}, {std::nan(""), 254}};
  for (const auto& c : cases)
    EXPECT_EQ(DeltaEIndex(c.delta_e), c.index) << c.delta_e;

  // The frame of 3 is kFrameIndex; only measured pixels are counted.
  const double delta_e[8] = {9, 9, 9, 0.31, 30, 9, 9, 9};
  std::uint8_t row[8];
  TIndexCounts counts;
  for (int y = 0; y < 9; ++y) {
    IndexRow(delta_e, y, MeasuredRegion(9, 8), 8, row);
    const bool measured = y >= 3 && y <= 5;
    for (int c = 0; c < 8; ++c) {
      const bool inside = measured && c >= 3 && c <= 4;
      EXPECT_EQ(row[c], inside ? (c == 3 ? 3 : 254) : kFrameIndex) << y << "," << c;
    }
    counts.AddRow(row, 8);
  }
  EXPECT_EQ(counts.counts[3], 3u);
  EXPECT_EQ(counts.counts[254], 3u);
}

TEST(ErrorScale, RoundedUpToOneTwoOrFive) {
  const struct {
    double value, nice;
  } cases[] = {{0, 1},   {-2, 1},    {0.1, 0.1}, {0.3, 0.5},   {0.7, 1},  {1, 1},
               {1.1, 2}, {2, 2},     {2.1, 5},   {5, 5},       {5.1, 10}, {13.3, 20},
               {20, 20}, {25.4, 50}, {99, 100},  {HUGE_VAL, 1}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(RoundUpToNice(c.value), c.nice) << c.value;
}

// 99% of the pixels at or below the percentile: 990 pixels at 0.4 and 10 at 9.9 give 0.4 (0.5);
// one more above 0.4 moves it to 9.9 (10).
TEST(ErrorScale, ThePercentileOfTheRun) {
  TIndexCounts counts;
  EXPECT_EQ(FittedScale(counts), 1);
  counts.counts[4] = 990;
  counts.counts[99] = 10;
  EXPECT_DOUBLE_EQ(FittedScale(counts), 0.5);
  counts.counts[99] = 11;
  EXPECT_DOUBLE_EQ(FittedScale(counts), 10);
  TIndexCounts other;
  other.counts[0] = 100000;
  counts.Merge(other);
  EXPECT_DOUBLE_EQ(FittedScale(counts), 1);  // now 99% lie at 0: a scale to 1
  EXPECT_EQ(counts.counts[4], 990u);
}

TEST(ErrorScale, PaletteOnTheScale) {
  TPngPaletteColour palette[256];
  ScalePalette(5, palette);
  for (int k : {0, 10, 25, 49, 50, 51, 254}) {
    const TMapColour want = ViridisColour(k * 0.1 / 5);
    EXPECT_TRUE(palette[k].r == want.r && palette[k].g == want.g && palette[k].b == want.b) << k;
  }
  EXPECT_EQ(palette[kFrameIndex].r, kErrorMapFrameGrey);
  EXPECT_EQ(palette[kFrameIndex].b, kErrorMapFrameGrey);
}

}  // namespace
