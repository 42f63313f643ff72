// The measured region of every measure: rows 3 to H - 4 and columns 3 to W - 4, both ends
// included, a border three pixels wide left out on every side.
#pragma once

#include <cstdint>

struct TMeasuredRegion {
  std::int32_t first_row;
  std::int32_t end_row;  // one past the last row
  std::int32_t first_column;
  std::int32_t end_column;  // one past the last column

  bool Empty() const { return first_row >= end_row || first_column >= end_column; }
  // Pixels per row; 0 when the region is empty.
  std::int32_t Columns() const { return Empty() ? 0 : end_column - first_column; }
};

inline TMeasuredRegion MeasuredRegion(std::int32_t height, std::int32_t width) {
  constexpr std::int32_t kBorder = 3;
  return {kBorder, height - kBorder, kBorder, width - kBorder};
}
