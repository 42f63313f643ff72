// The Delta E heat map: its colour scale and where it marks the unmeasured frame.
#include "command/heat_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "whole_picture.h"

namespace {

using whole_picture::PaintDeltaEMap;

bool Same(TMapColour a, TMapColour b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST(ErrorMap, ViridisScale) {
  EXPECT_TRUE(Same(ViridisColour(0), {68, 1, 84}));
  EXPECT_TRUE(Same(ViridisColour(-3), {68, 1, 84}));
  EXPECT_TRUE(Same(ViridisColour(0.5), {38, 130, 142}));
  EXPECT_TRUE(Same(ViridisColour(1), {253, 231, 37}));
  EXPECT_TRUE(Same(ViridisColour(7), {253, 231, 37}));
  EXPECT_TRUE(Same(ViridisColour(1.0 / 16), {70, 21, 102}));  // halfway between two points
  // Perceptually ordered: green (which carries most of the lightness) never falls.
  int previous = -1;
  for (int i = 0; i <= 100; ++i) {
    const int g = ViridisColour(i / 100.0).g;
    EXPECT_GE(g, previous) << i;
    previous = g;
  }
}

TEST(ErrorMap, RegionColouredFrameGrey) {
  const std::int32_t h = 8, w = 9;
  TRowTable<TRGBPixel> original(h, w), recovered(h, w);
  for (std::int32_t r = 0; r < h; ++r)
    for (std::int32_t c = 0; c < w; ++c)
      original[r][c] = recovered[r][c] = {90, 120, 30};
  recovered[4][5] = {0, 0, 0};      // inside the region: far off
  recovered[0][0] = {255, 0, 255};  // in the frame: not measured, not shown
  TBitmap map;
  PaintDeltaEMap(original.Rows(), recovered.Rows(), h, w, map);
  ASSERT_EQ(map.Width(), w);
  ASSERT_EQ(map.Height(), h);
  for (std::int32_t r = 0; r < h; ++r) {
    for (std::int32_t c = 0; c < w; ++c) {
      const std::uint8_t* px = map.ScanLine(r) + 3 * c;
      const TMapColour got = {px[2], px[1], px[0]};
      const bool region = r >= 3 && r <= h - 4 && c >= 3 && c <= w - 4;
      TMapColour want = {128, 128, 128};
      if (region) want = (r == 4 && c == 5) ? TMapColour{253, 231, 37} : TMapColour{68, 1, 84};
      EXPECT_TRUE(Same(got, want)) << r << "," << c;
    }
  }
}

TEST(ErrorMap, TooSmallForARegionIsAllFrame) {
  TRowTable<TRGBPixel> a(6, 6), b(6, 6);
  for (std::int32_t r = 0; r < 6; ++r)
    for (std::int32_t c = 0; c < 6; ++c)
      a[r][c] = b[r][c] = {1, 2, 3};
  TBitmap map;
  PaintDeltaEMap(a.Rows(), b.Rows(), 6, 6, map);
  for (std::int32_t r = 0; r < 6; ++r)
    for (std::int32_t c = 0; c < 18; ++c)
      EXPECT_EQ(map.ScanLine(r)[c], 128);
}

// The heat map's Delta E of a row, its picture's Lab made once for the row: at every measured
// column the formula on that pixel's own Lab values, 0 elsewhere, whatever the width (runs of
// the conversion end inside long rows).
TEST(ErrorMap, DeltaEOfARowIsThePixelsOwn) {
  std::uint32_t noise = 7;
  const auto next = [&noise] {
    noise = noise * 1103515245u + 12345u;
    return static_cast<std::int32_t>((noise >> 16) % 256);
  };
  for (std::int32_t width : {0, 1, 6, 7, 8, 263, 600}) {
    std::vector<TRGBPixel> original(static_cast<std::size_t>(width)), recovered(original);
    for (std::int32_t c = 0; c < width; ++c) {
      original[c] = {next(), next(), next()};
      recovered[c] = c % 5 == 0 ? original[c] : TRGBPixel{next(), next(), next()};
    }
    const TMeasuredRegion region = MeasuredRegion(9, width);
    std::vector<TLabPixel> lab(original.size());
    std::vector<double> delta_e(original.size(), -1);
    HeatMapLabRow(original.data(), region, lab.data());
    DeltaEMapRow(lab.data(), recovered.data(), region, width, delta_e.data());
    for (std::int32_t c = 0; c < width; ++c) {
      double want = 0;
      if (c >= 3 && c < width - 3) {
        TLabPixel p, q;
        TRGBPixel* from[1] = {&original[c]};
        TRGBPixel* to[1] = {&recovered[c]};
        TLabPixel* p_row[1] = {&p};
        TLabPixel* q_row[1] = {&q};
        RGBToLab(from, p_row, 1, 1);
        RGBToLab(to, q_row, 1, 1);
        const double dL = static_cast<double>(p.L) - q.L, da = static_cast<double>(p.a) - q.a,
                     db = static_cast<double>(p.b) - q.b;
        want = std::sqrt(dL * dL + da * da + db * db);
      }
      EXPECT_EQ(delta_e[c], want) << "width " << width << ", column " << c;
    }
  }
}

}  // namespace
