// The measured region of every measure: rows 3 to H - 4 and columns 3 to W - 4, both ends
// included, a border three pixels wide left out on every side; visited row by row from the top,
// each row from the left. And the rows of it that an accumulator is given.
#pragma once

#include <cassert>
#include <cstdint>

#include "platform/errors.h"

struct TMeasuredRegion {
  std::int32_t first_row;
  std::int32_t end_row;  // one past the last row
  std::int32_t first_column;
  std::int32_t end_column;  // one past the last column

  bool Empty() const { return first_row >= end_row || first_column >= end_column; }
  // Pixels per row; 0 when the region is empty.
  std::int32_t Columns() const { return Empty() ? 0 : end_column - first_column; }
  // N, the pixels of the region, in 64 bits: (H - 6) (W - 6) exceeds 2^31 for large pictures.
  std::int64_t Pixels() const {
    return Empty() ? 0 : std::int64_t{end_row - first_row} * (end_column - first_column);
  }
};

inline TMeasuredRegion MeasuredRegion(std::int32_t height, std::int32_t width) {
  constexpr std::int32_t kBorder = 3;
  return {kBorder, height - kBorder, kBorder, width - kBorder};
}

// The rows an accumulator is given, which come top to bottom, each once, over any number of
// calls; rows outside the region may be among them and are skipped. Asserts that order.
class TRegionRows {
 public:
  TRegionRows(std::int32_t height, std::int32_t width)
      : region_(MeasuredRegion(height, width)), height_(height), next_row_(0) {}

  const TMeasuredRegion& Region() const { return region_; }

  // The region rows among rows row .. row + count - 1, as [*begin, *end) (empty when none).
  void Take(std::int32_t row, std::int32_t count, std::int32_t* begin, std::int32_t* end) {
    assert(count >= 0 && row >= next_row_ && row + count <= height_);
    next_row_ = row + count;
    *begin = row > region_.first_row ? row : region_.first_row;
    *end = row + count < region_.end_row ? row + count : region_.end_row;
    if (region_.Empty() || *begin >= *end) {
      *begin = *end = 0;
      return;
    }
    assert(*begin == next_region_row_);  // no region row left out
    next_region_row_ = *end;
  }

  // Takes rows row .. row + count - 1 as Take does and calls visit(k) for each region row among
  // them, k its place among the rows given (row row + k).
  template <class TVisit>
  void Visit(std::int32_t row, std::int32_t count, TVisit visit) {
    std::int32_t begin = 0, end = 0;
    Take(row, count, &begin, &end);
    for (std::int32_t i = begin; i < end; ++i)
      visit(i - row);
  }

  // Whether every region row was given (for the assertion before a value is taken).
  bool Complete() const { return region_.Empty() || next_region_row_ >= region_.end_row; }

  // N, the divisor of a mean, once every region row was given; EInvalidOp when the region is
  // empty: the mean 0 / 0 is raised, not computed.
  std::int64_t Count() const {
    assert(Complete());
    if (region_.Empty()) throw EInvalidOp();
    return region_.Pixels();
  }

 private:
  TMeasuredRegion region_;
  std::int32_t height_;
  std::int32_t next_row_;
  std::int32_t next_region_row_ = region_.first_row;
};
