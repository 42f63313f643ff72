// The worst windows: the grid from (3, 3), windows wholly inside the measured region, ranking
// with ties to the earlier window, and the band-by-band ranking the crops rely on.
#include "report/worst_windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TSpot {
  int x, y;
  double value;
};

// Feeds a field of zeros with the given pixels set; returns the windows as (column, row, mean).
std::vector<TWindow> Rank(int width, int height, const std::vector<TSpot>& spots,
                          std::vector<int>* band_ends = nullptr) {
  TWorstWindows worst(height, width);
  std::vector<double> row(width);
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0.0);
    for (const TSpot& s : spots)
      if (s.y == y) row[s.x] += s.value;
    if (worst.AddRow(y, row.data()) && band_ends) band_ends->push_back(y);
  }
  return worst.Worst();
}

TEST(WorstWindows, GridInsideTheMeasuredRegion) {
  std::vector<int> ends;
  // 3 + 2 * 32 + 3 = 70 holds two windows a side, 69 only one.
  EXPECT_TRUE(Rank(37, 100, {{10, 10, 5}}).empty());
  EXPECT_EQ(Rank(38, 38, {{10, 10, 5}}).size(), 1u);
  const std::vector<TWindow> two = Rank(70, 69, {{3, 3, 1}, {66, 34, 2}}, &ends);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(ends, std::vector<int>{34});  // one band: rows 3 to 34
  EXPECT_EQ(two[0].column, 35);
  EXPECT_EQ(two[0].row, 3);
  EXPECT_DOUBLE_EQ(two[0].mean_delta_e, 2.0 / 1024);
  EXPECT_EQ(two[1].column, 3);
  // The frame and the strip beyond the last window are never counted.
  const std::vector<TWindow> outside =
      Rank(70, 70, {{2, 10, 9}, {10, 2, 9}, {67, 10, 9}, {10, 67, 9}});
  for (const TWindow& w : outside)
    EXPECT_EQ(w.mean_delta_e, 0);
}

TEST(WorstWindows, LargestMeansFirstTiesToTheEarlier) {
  // 5 x 4 windows; four hot ones, two of them equal, and a pair of pixels on the border of two
  // windows (one window of 52 on a grid laid from anywhere else).
  const std::vector<TWindow> worst =
      Rank(3 + 5 * 32 + 3, 3 + 4 * 32 + 5,
           {{3 + 32 * 4, 3 + 32 * 3, 50},  // window (4, 3): 50
            {3 + 32 * 1, 3, 30},           // window (1, 0): 30
            {3 + 32 * 3, 3 + 32 * 2, 30},  // window (3, 2): 30, later in row order
            {3 + 32 * 2, 3 + 32, 29},      // window (2, 1): 29
            {3 + 32 - 1, 3 + 64, 26},      // window (0, 2): 26
            {3 + 32, 3 + 64, 26}});        // window (1, 2): 26
  ASSERT_EQ(worst.size(), kWorstWindowCount);
  EXPECT_EQ(worst[0].column, 3 + 32 * 4);
  EXPECT_EQ(worst[0].row, 3 + 32 * 3);
  EXPECT_EQ(worst[1].column, 3 + 32);
  EXPECT_EQ(worst[1].row, 3);
  EXPECT_EQ(worst[2].column, 3 + 32 * 3);
  EXPECT_EQ(worst[2].row, 3 + 32 * 2);
  EXPECT_DOUBLE_EQ(worst[0].mean_delta_e, 50.0 / 1024);
}

TEST(WorstWindows, EveryValueOfTheWindowCounts) {
  TWorstWindows worst(38, 38);
  std::vector<double> row(38, 0.0);
  for (int y = 0; y < 38; ++y) {
    for (int x = 0; x < 38; ++x)
      row[x] = x >= 3 && x < 35 && y >= 3 && y < 35 ? 0.25 + x + y : 1e6;  // frame: large
    worst.AddRow(y, row.data());
  }
  ASSERT_EQ(worst.Worst().size(), 1u);
  EXPECT_DOUBLE_EQ(worst.Worst()[0].mean_delta_e, 0.25 + 18.5 + 18.5);  // x, y over 3..34
}

// Where pairs differ: the spread is the largest mean less the smallest whatever the pairs'
// order; of equal spreads the window added first stays ahead; each band's windows are there
// left to right once it is ranked.
TEST(WorstWindows, LargestSpreadBetweenPairs) {
  const TComparedWindow one = TComparedWindow::Of(3, 35, {2.5, 0.5, 7.0});
  EXPECT_DOUBLE_EQ(one.spread, 6.5);
  EXPECT_DOUBLE_EQ(TComparedWindow::Of(3, 3, {4}).spread, 0);
  TSpreadRanking ranking;
  const struct {
    std::int32_t column;
    std::vector<double> means;
    bool kept;
  } windows[] = {{3, {1, 2}, true},   {35, {5, 1}, true},  {67, {0, 1}, true},
                 {99, {3, 3}, false}, {131, {9, 4}, true}, {163, {2, 7}, true}};
  for (const auto& w : windows)
    EXPECT_EQ(ranking.Add(TComparedWindow::Of(3, w.column, w.means)), w.kept) << w.column;
  ASSERT_EQ(ranking.Worst().size(), kWorstWindowCount);
  EXPECT_EQ(ranking.Worst()[0].column, 131);  // 5, added before 163's 5
  EXPECT_EQ(ranking.Worst()[1].column, 163);
  EXPECT_EQ(ranking.Worst()[2].column, 35);  // 4; 3's 1 and 67's 1 went out

  TWorstWindows band(70, 102);
  std::vector<double> row(102, 1.0);
  for (int y = 0; y < 35; ++y)
    band.AddRow(y, row.data());
  ASSERT_EQ(band.Band().size(), 3u);
  for (std::size_t j = 0; j < 3; ++j) {
    EXPECT_EQ(band.Band()[j].column, 3 + 32 * static_cast<std::int32_t>(j));
    EXPECT_EQ(band.Band()[j].row, 3);
    EXPECT_DOUBLE_EQ(band.Band()[j].mean_delta_e, 1.0);
  }
}

}  // namespace
