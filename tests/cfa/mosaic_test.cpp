// Mosaic sampling.
#include "cfa/mosaic.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/working_images.h"
#include "tests/cfa/grid.h"

namespace {

TEST(Mosaic, KeepsGreenAndTheColumnsColour) {
  Grid<TRGBPixel> original(2, 6);
  for (std::int32_t r = 0; r < 2; ++r)
    for (std::int32_t c = 0; c < 6; ++c)
      original[r][c] = {10 + r, 20, 30 + c};
  Grid<TCFASample> cfa(2, 6);
  SampleMosaic(original.Rows(), cfa.Rows(), 2, 6);
  for (std::int32_t r = 0; r < 2; ++r)
    for (std::int32_t c = 0; c < 6; ++c) {
      EXPECT_EQ(cfa[r][c].G, 20);
      EXPECT_EQ(cfa[r][c].C, c % 2 ? 10 + r : 30 + c) << r << "," << c;
    }
}

TEST(Mosaic, OnePixelWideKeepsBlue) {
  Grid<TRGBPixel> original(3, 1);
  for (std::int32_t r = 0; r < 3; ++r)
    original[r][0] = {1, 2, 3};
  Grid<TCFASample> cfa(3, 1);
  SampleMosaic(original.Rows(), cfa.Rows(), 3, 1);
  for (std::int32_t r = 0; r < 3; ++r)
    EXPECT_EQ(cfa[r][0].C, 3);
}

// Every width up to a few steps of four pixels, every channel a different value: each sample
// comes from its own pixel and channel, and nothing is written past the row.
TEST(Mosaic, EveryWidthEachSampleFromItsPixel) {
  for (std::int32_t width = 0; width <= 13; ++width) {
    SCOPED_TRACE(width);
    std::vector<TRGBPixel> original(static_cast<std::size_t>(width));
    for (std::int32_t c = 0; c < width; ++c)
      original[c] = {1000 + c, 2000 + c, -3000 - c};
    std::vector<TCFASample> cfa(static_cast<std::size_t>(width) + 1, TCFASample{7, 7});
    SampleMosaicRow(original.data(), cfa.data(), width);
    for (std::int32_t c = 0; c < width; ++c) {
      EXPECT_EQ(cfa[c].G, 2000 + c) << c;
      EXPECT_EQ(cfa[c].C, c % 2 ? 1000 + c : -3000 - c) << c;
    }
    EXPECT_EQ(cfa[width].G, 7);
    EXPECT_EQ(cfa[width].C, 7);
  }
}

}  // namespace
