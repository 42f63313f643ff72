// The measured region of the sRGB-decoded measures for a chosen border K: rows K to H - 1 - K
// and columns K to W - 1 - K, both ends included, visited row by row from the top, each row
// from the left (K = 0 measures every pixel). And the rows of it an accumulator is given.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>

#include "platform/errors.h"

struct TBorderRegion {
  std::int32_t first_row;
  std::int32_t end_row;  // one past the last row
  std::int32_t first_column;
  std::int32_t end_column;  // one past the last column

  bool Empty() const { return first_row >= end_row || first_column >= end_column; }
  std::int32_t Columns() const { return Empty() ? 0 : end_column - first_column; }
  std::int64_t Pixels() const {
    return Empty() ? 0 : std::int64_t{end_row - first_row} * (end_column - first_column);
  }
};

// border >= 0; rows and columns in 64 bits, so that no border overflows.
inline TBorderRegion BorderRegion(std::int32_t height, std::int32_t width, std::int32_t border) {
  assert(border >= 0);
  const auto clamp = [](std::int64_t v) { return static_cast<std::int32_t>(v < 0 ? 0 : v); };
  return {clamp(border), clamp(std::int64_t{height} - border), clamp(border),
          clamp(std::int64_t{width} - border)};
}

// The reason an empty region gives with the invalid operation: "A 6 × 6 picture has no
// measured region inside a border of 3 (7 × 7 at least)".
inline std::string EmptyRegionReason(std::int32_t height, std::int32_t width, std::int32_t border) {
  const std::string least = std::to_string(2 * std::int64_t{border} + 1);
  return "A " + std::to_string(width) + " × " + std::to_string(height) +
         " picture has no measured region inside a border of " + std::to_string(border) + " (" +
         least + " × " + least + " at least)";
}

// The rows an accumulator is given, top to bottom, each once, over any number of calls; rows
// outside the region may be among them and are skipped. Asserts that order.
class TBorderRows {
 public:
  TBorderRows(std::int32_t height, std::int32_t width, std::int32_t border)
      : region_(BorderRegion(height, width, border)),
        height_(height),
        width_(width),
        border_(border) {}

  const TBorderRegion& Region() const { return region_; }
  std::int32_t Border() const { return border_; }

  // Calls visit(k) for each region row among rows row .. row + count - 1, k its place among
  // them (row row + k).
  template <class TVisit>
  void Visit(std::int32_t row, std::int32_t count, TVisit visit) {
    assert(count >= 0 && row >= next_row_ && row + count <= height_);
    next_row_ = row + count;
    if (region_.Empty()) return;
    const std::int32_t begin = row > region_.first_row ? row : region_.first_row;
    const std::int32_t end = row + count < region_.end_row ? row + count : region_.end_row;
    if (begin >= end) return;
    assert(begin == next_region_row_);  // no region row left out
    next_region_row_ = end;
    for (std::int32_t i = begin; i < end; ++i)
      visit(i - row);
  }

  bool Complete() const { return region_.Empty() || next_region_row_ >= region_.end_row; }

  // N, the divisor of a mean, once every region row was given; EInvalidOp with the reason when
  // the region is empty.
  std::int64_t Count() const {
    assert(Complete());
    if (region_.Empty()) throw EInvalidOp(EmptyRegionReason(height_, width_, border_));
    return region_.Pixels();
  }

 private:
  TBorderRegion region_;
  std::int32_t height_;
  std::int32_t width_;
  std::int32_t border_;
  std::int32_t next_row_ = 0;
  std::int32_t next_region_row_ = region_.first_row;
};
