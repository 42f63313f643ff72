/*
 * Finds the grid windows of highest mean Delta E from rows given in order, keeping one running sum
 * per window column of the current band. TWorstWindows::AddRow adds each row's window spans and,
 * on a band's last row, turns the sums into means, records the band and merges its windows into a
 * ranking at most three long. TComparedWindow and TSpreadRanking rank windows across pairs by the
 * spread of their means, with the same insertion rule.
 */
#include "report/worst_windows.h"

#include <algorithm>

namespace {

// Whole windows that fit once kWindowOrigin is dropped from each end; e.g. length 100 leaves 94,
// so 2 windows, and fewer than 32 measured gives 0.
std::int32_t WindowsAcross(std::int32_t length) {
  const std::int32_t measured = length - 2 * kWindowOrigin;
  return measured >= kWindowSide ? measured / kWindowSide : 0;
}

}  // namespace

TWorstWindows::TWorstWindows(std::int32_t height, std::int32_t width)
    : columns_(WindowsAcross(width)), bands_(WindowsAcross(height)) {
  sums_.assign(static_cast<std::size_t>(columns_), 0.0);
  band_.reserve(static_cast<std::size_t>(columns_));
}

bool TWorstWindows::AddRow(std::int32_t row, const double* delta_e) {
  const std::int32_t offset = row - kWindowOrigin;
  // Rows above the grid, rows past its last whole band and pictures with no window column are
  // skipped, so a partial band at the bottom never counts.
  if (offset < 0 || offset >= bands_ * kWindowSide || columns_ == 0) return false;
  for (std::int32_t j = 0; j < columns_; ++j) {
    const double* d = delta_e + kWindowOrigin + j * kWindowSide;
    double sum = 0;
    for (std::int32_t c = 0; c < kWindowSide; ++c)
      sum += d[c];
    sums_[j] += sum;
  }
  // Only a band's 32nd row (offset 31, 63, ...) ranks it.
  if (offset % kWindowSide != kWindowSide - 1) return false;

  const std::int32_t top = row - (kWindowSide - 1);
  band_.clear();
  for (std::int32_t j = 0; j < columns_; ++j) {
    const TWindow window = {top, kWindowOrigin + j * kWindowSide,
                            sums_[j] / (kWindowSide * kWindowSide)};
    band_.push_back(window);
    // After every window met before it with the same mean: the earlier stays ahead.
    const auto place = std::find_if(worst_.begin(), worst_.end(), [&](const TWindow& w) {
      return window.mean_delta_e > w.mean_delta_e;
    });
    // With no place and three already kept, the window is not among the worst.
    if (place == worst_.end() && worst_.size() == kWorstWindowCount) continue;
    worst_.insert(place, window);
    if (worst_.size() > kWorstWindowCount) worst_.pop_back();
  }
  std::fill(sums_.begin(), sums_.end(), 0.0);
  return true;
}

TComparedWindow TComparedWindow::Of(std::int32_t row, std::int32_t column,
                                    std::vector<double> means) {
  double spread = 0;
  // With no means the spread stays 0 instead of reading an empty range.
  if (!means.empty()) {
    const auto [low, high] = std::minmax_element(means.begin(), means.end());
    spread = *high - *low;
  }
  return {row, column, std::move(means), spread};
}

bool TSpreadRanking::Add(TComparedWindow window) {
  const auto place = std::find_if(worst_.begin(), worst_.end(), [&](const TComparedWindow& w) {
    return window.spread > w.spread;
  });
  if (place == worst_.end() && worst_.size() == kWorstWindowCount) return false;
  worst_.insert(place, std::move(window));
  if (worst_.size() > kWorstWindowCount) worst_.pop_back();
  return true;
}
