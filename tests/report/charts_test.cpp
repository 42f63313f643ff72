// The charts: histogram bins and overflow, axes, the capped bar of 1000000000, and the colour
// bar's stops and the heat map's colours.
#include "report/charts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "command/heat_map.h"

namespace {

TEST(ReportCharts, HistogramBins) {
  const struct {
    double delta_e;
    std::size_t bin;
  } cases[] = {{0, 0},        {-1, 0},        {0.4999, 0},       {0.5, 1}, {1.25, 2},
               {19.4999, 38}, {19.5, 39},     {19.999999, 39},   {20, 40}, {20.01, 40},
               {1e9, 40},     {HUGE_VAL, 40}, {std::nan(""), 40}};
  for (const auto& c : cases)
    EXPECT_EQ(TDeltaEHistogram::Bin(c.delta_e), c.bin) << c.delta_e;

  // Only the measured region of a row counts, and merged histograms add up.
  TDeltaEHistogram histogram;
  const double row[9] = {99, 99, 99, 0.7, 25, 3.1, 99, 99, 99};
  for (int r = 0; r < 8; ++r)
    histogram.AddRegionRow(row, r, 8, 9);  // rows 3 and 4 of 8 are measured
  EXPECT_EQ(histogram.Total(), 6u);
  EXPECT_EQ(histogram.counts[1], 2u);
  EXPECT_EQ(histogram.counts[6], 2u);
  EXPECT_EQ(histogram.counts[40], 2u);
  TDeltaEHistogram other;
  other.Add(0.1);
  histogram.Merge(other);
  EXPECT_EQ(histogram.counts[0], 1u);
  EXPECT_EQ(histogram.Total(), 7u);
}

TEST(ReportCharts, NiceAxes) {
  const struct {
    double largest, top, step;
    int decimals;
  } cases[] = {{48.13, 50, 10, 0}, {1.23, 1.5, 0.5, 1}, {50, 50, 10, 0}, {0.07, 0.08, 0.02, 2},
               {7, 8, 2, 0},       {0, 1, 0.2, 1},      {-3, 1, 0.2, 1}, {99.2, 100, 20, 0}};
  for (const auto& c : cases) {
    const TAxis axis = NiceAxis(c.largest);
    EXPECT_DOUBLE_EQ(axis.top, c.top) << c.largest;
    EXPECT_DOUBLE_EQ(axis.step, c.step) << c.largest;
    EXPECT_EQ(axis.decimals, c.decimals) << c.largest;
  }
}

TEST(ReportCharts, CappedBar) {
  const TBarLayout layout = LayOutBars({40.0, kTooSmallToMeasure, std::nullopt, 20.0, -1.0});
  EXPECT_DOUBLE_EQ(layout.axis.top, 40);  // the capped value does not stretch the axis
  ASSERT_EQ(layout.bars.size(), 5u);
  EXPECT_TRUE(layout.bars[0].present && !layout.bars[0].capped);
  EXPECT_DOUBLE_EQ(layout.bars[0].length, 1);
  EXPECT_TRUE(layout.bars[1].present && layout.bars[1].capped);
  EXPECT_FALSE(layout.bars[2].present);
  EXPECT_DOUBLE_EQ(layout.bars[3].length, 0.5);
  EXPECT_DOUBLE_EQ(layout.bars[4].length, 0);

  // Only capped values: an axis of its own, every bar capped.
  const TBarLayout only = LayOutBars({kTooSmallToMeasure});
  EXPECT_DOUBLE_EQ(only.axis.top, 1);
  EXPECT_TRUE(only.bars[0].capped);

  const std::string svg = BarChartSvg("Color PSNR per picture", "Color PSNR (dB)",
                                      {{"a<b>.bmp", 40.0, "40"},
                                       {"same.bmp", kTooSmallToMeasure, "1000000000"},
                                       {"broken.jpg", std::nullopt, ""}},
                                      ",");
  EXPECT_NE(svg.find(">1000000000 (too small to measure)</text>"), std::string::npos);
  EXPECT_NE(svg.find(">a&lt;b&gt;.bmp</text>"), std::string::npos);
  EXPECT_NE(svg.find("broken.jpg: no value"), std::string::npos);
  EXPECT_NE(svg.find(">Color PSNR (dB)</text>"), std::string::npos);
  EXPECT_EQ(svg.find("a<b>"), std::string::npos);
}

TEST(ReportCharts, ColourBarAndHeatMapShareTheScale) {
  const std::string svg = ColourBarSvg("scale-1");
  for (int i = 0; i <= 8; ++i) {
    const TMapColour c = ViridisColour(i / 8.0);
    char stop[64];
    std::snprintf(stop, sizeof stop, "stop-color=\"#%02x%02x%02x\"", c.r, c.g, c.b);
    EXPECT_NE(svg.find(stop), std::string::npos) << i;
  }
  for (const char* tick : {">0</text>", ">2</text>", ">8</text>", ">10+</text>"})
    EXPECT_NE(svg.find(tick), std::string::npos) << tick;
  EXPECT_NE(svg.find("fill=\"url(#scale-1)\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#808080\""), std::string::npos);  // the frame's grey

  // A heat map row: the frame grey outside the region, the scale at Delta E / 10 inside.
  const double delta_e[8] = {50, 50, 50, 0, 5, 12, 1, 1};
  std::uint8_t bgr[24];
  for (int row : {2, 3, 5, 6}) {
    HeatMapRow(delta_e, row, MeasuredRegion(9, 8), 8, bgr);
    for (int c = 0; c < 8; ++c) {
      const bool region = row >= 3 && row <= 5 && c >= 3 && c <= 4;
      const TMapColour want =
          region ? ViridisColour(delta_e[c] / kErrorMapTop) : TMapColour{128, 128, 128};
      EXPECT_EQ(bgr[3 * c], want.b) << row << "," << c;
      EXPECT_EQ(bgr[3 * c + 1], want.g) << row << "," << c;
      EXPECT_EQ(bgr[3 * c + 2], want.r) << row << "," << c;
    }
  }
}

// The PSNR charts start at a round value below their smallest bar; Delta E from 0.
TEST(ReportPage, AxesOfTheCharts) {
  const TAxis psnr = RangeAxis(30.1, 41.7);
  EXPECT_EQ(psnr.bottom, 30);
  EXPECT_EQ(psnr.step, 5);
  EXPECT_EQ(psnr.top, 45);
  const TAxis exact = RangeAxis(30, 41.7);  // a tick on the smallest: one below it
  EXPECT_EQ(exact.bottom, 25);
  const TAxis equal = RangeAxis(35.2, 35.2);
  EXPECT_LT(equal.bottom, 35.2);
  EXPECT_GT(equal.bottom, 33);
  EXPECT_GT(equal.top, 35.2);
  const TBarLayout bars = LayOutBars({30.1, 41.7, std::nullopt}, true);
  EXPECT_NEAR(bars.bars[0].length, 0.1 / 15, 1e-12);
  EXPECT_NEAR(bars.bars[1].length, 11.7 / 15, 1e-12);
  EXPECT_EQ(LayOutBars({30.1, 41.7}).axis.bottom, 0);
}

}  // namespace
