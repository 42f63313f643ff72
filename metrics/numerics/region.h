// The measured region: rows K to H - 1 - K and columns K to W - 1 - K, both ends included, a
// border K pixels wide left out on every side (K >= 0). The window's six measures use K = 3;
// the added measures take K from the user (0 measures every pixel). Visited row by row from the
// top, each row from the left. And the rows of it that an accumulator is given.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>

#include "platform/errors.h"

// The window's border.
constexpr std::int32_t kWindowBorder = 3;

struct TMeasuredRegion {
  std::int32_t first_row;
  std::int32_t end_row;  // one past the last row
  std::int32_t first_column;
  std::int32_t end_column;  // one past the last column

  bool Empty() const { return first_row >= end_row || first_column >= end_column; }
  // Pixels per row; 0 when the region is empty.
  std::int32_t Columns() const { return Empty() ? 0 : end_column - first_column; }
  // Rows; 0 when the region is empty.
  std::int32_t Rows() const { return Empty() ? 0 : end_row - first_row; }
  // N, the pixels of the region, in 64 bits: (H - 6) (W - 6) exceeds 2^31 for large pictures.
  std::int64_t Pixels() const {
    return Empty() ? 0 : std::int64_t{end_row - first_row} * (end_column - first_column);
  }
};

// The region inside a border `border` wide (border >= 0; H - K cannot overflow for H >= 0).
inline TMeasuredRegion MeasuredRegion(std::int32_t height, std::int32_t width,
                                      std::int32_t border) {
  assert(border >= 0);
  return {border, height - border, border, width - border};
}

// The window's region, inside its border of 3.
inline TMeasuredRegion MeasuredRegion(std::int32_t height, std::int32_t width) {
  return MeasuredRegion(height, width, kWindowBorder);
}

// The reason given with the EInvalidOp of an empty region, width first: for the window's six,
// "A 4 × 4 picture has no measured region (7 × 7 at least)"; for the measures with a chosen
// border, "A 6 × 6 picture has no measured region inside a border of 3 (7 × 7 at least)".
std::string NoRegionReason(std::int32_t height, std::int32_t width);
std::string NoRegionReason(std::int32_t height, std::int32_t width, std::int32_t border);

// Which of the two texts an empty region's error carries.
enum class TRegionText { kWindow, kBorder };

// The rows an accumulator is given, which come top to bottom, each once, over any number of
// calls; rows outside the region may be among them and are skipped. Asserts that order.
class TRegionRows {
 public:
  // The window's region; its error names no border.
  TRegionRows(std::int32_t height, std::int32_t width)
      : TRegionRows(height, width, kWindowBorder, TRegionText::kWindow) {}
  // The region inside `border`; its error names the border unless told otherwise.
  TRegionRows(std::int32_t height, std::int32_t width, std::int32_t border,
              TRegionText text = TRegionText::kBorder)
      : region_(MeasuredRegion(height, width, border)),
        height_(height),
        width_(width),
        border_(border),
        text_(text) {}

  const TMeasuredRegion& Region() const { return region_; }
  std::int32_t Height() const { return height_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Border() const { return border_; }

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

  // N, the divisor of a mean, once every region row was given; EInvalidOp with the reason of
  // `text` when the region is empty: the mean 0 / 0 is raised, not computed.
  std::int64_t Count(TRegionText text) const {
    assert(Complete());
    if (region_.Empty()) {
      throw EInvalidOp(text == TRegionText::kWindow ? NoRegionReason(height_, width_)
                                                    : NoRegionReason(height_, width_, border_));
    }
    return region_.Pixels();
  }
  std::int64_t Count() const { return Count(text_); }

 private:
  TMeasuredRegion region_;
  std::int32_t height_;
  std::int32_t width_;
  std::int32_t border_;
  TRegionText text_;
  std::int32_t next_row_ = 0;
  std::int32_t next_region_row_ = region_.first_row;
};
