// A movable row table for the tests: one vector per row and the table of row pointers.
#pragma once

#include <cstdint>
#include <vector>

template <class T>
class Grid {
 public:
  Grid(std::int32_t height, std::int32_t width, T fill = T{})
      : height_(height), width_(width), cells_(height, std::vector<T>(width, fill)) {
    for (auto& row : cells_)
      rows_.push_back(row.data());
  }
  Grid(Grid&&) = default;
  Grid& operator=(Grid&&) = default;

  T** Rows() const { return const_cast<T**>(rows_.data()); }
  T* operator[](std::int32_t row) { return rows_[row]; }
  const T* operator[](std::int32_t row) const { return rows_[row]; }
  std::int32_t Height() const { return height_; }
  std::int32_t Width() const { return width_; }

 private:
  std::int32_t height_, width_;
  std::vector<std::vector<T>> cells_;
  std::vector<T*> rows_;
};
