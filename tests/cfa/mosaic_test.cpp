// Mosaic sampling and its false-colour view.
#include "cfa/mosaic.h"

#include <gtest/gtest.h>

#include "imaging/working_images.h"
#include "platform/bitmap.h"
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

TEST(Mosaic, ViewPaintsTheSamplesInTheirColours) {
  Grid<TRGBPixel> original(1, 6);
  for (std::int32_t c = 0; c < 6; ++c)
    original[0][c] = {10, 20, 30};
  Grid<TCFASample> cfa(1, 6);
  SampleMosaic(original.Rows(), cfa.Rows(), 1, 6);
  cfa[0][0] = {0x1234, -1};  // low 8 bits only
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(6, 1);
  PaintMosaic(bitmap, cfa.Rows(), 1, 6);
  const std::uint8_t* line = bitmap.ScanLine(0);
  const std::uint8_t expected[] = {0xff, 0x34, 0,  0,  20, 10, 30, 20, 0,
                                   0,    20,   10, 30, 20, 0,  0,  20, 10};
  for (int k = 0; k < 18; ++k)
    EXPECT_EQ(line[k], expected[k]) << k;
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

}  // namespace
