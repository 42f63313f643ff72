// Where a reconstruction fails most: the 32 x 32 windows of a grid laid from (3, 3) over the
// measured region, each wholly inside it, ranked by their mean Delta E.
#pragma once

#include <cstdint>
#include <vector>

constexpr std::int32_t kWindowSide = 32;
constexpr std::int32_t kWindowOrigin = 3;  // the first measured row and column
constexpr std::size_t kWorstWindowCount = 3;

struct TWindow {
  std::int32_t row;     // top row
  std::int32_t column;  // left column
  double mean_delta_e;
};

// The worst windows as the rows of Delta E pass, without the picture in memory: a band of
// windows is summed while its rows pass and ranked once its last row has passed. The grid and
// ranking: windows at rows 3 + 32 i and columns 3 + 32 j that end by row height - 4 and column
// width - 4; the largest mean first, of equal means the one first in row order.
class TWorstWindows {
 public:
  TWorstWindows(std::int32_t height, std::int32_t width);
  // Row `row` of the picture (rows in order, each once): the Delta E of its `width` pixels.
  // True when the row is the last of a band; the band's windows have then been ranked, and
  // Worst() holds those of them that made the first three.
  bool AddRow(std::int32_t row, const double* delta_e);
  // Up to three, worst first.
  const std::vector<TWindow>& Worst() const { return worst_; }
  // The windows of the band last ranked, left to right (their means as Worst() has them).
  const std::vector<TWindow>& Band() const { return band_; }
  // Windows in a band.
  std::int32_t Columns() const { return columns_; }

 private:
  std::int32_t columns_;  // windows in a band
  std::int32_t bands_;
  std::vector<double> sums_;
  std::vector<TWindow> band_;
  std::vector<TWindow> worst_;
};

// A window of the grid above as several pairs' reconstructions of one picture give it: where the
// pairs differ most is where their mean Delta E over it spreads most.
struct TComparedWindow {
  std::int32_t row;
  std::int32_t column;
  std::vector<double> means;  // a pair each, in the run's order
  double spread;              // the largest mean less the smallest

  static TComparedWindow Of(std::int32_t row, std::int32_t column, std::vector<double> means);
};

// The three windows of largest spread among those added, largest first; of equal spreads the
// one added first stays ahead (windows are added in row order).
class TSpreadRanking {
 public:
  // True when the window is among the three so far.
  bool Add(TComparedWindow window);
  const std::vector<TComparedWindow>& Worst() const { return worst_; }

 private:
  std::vector<TComparedWindow> worst_;
};
