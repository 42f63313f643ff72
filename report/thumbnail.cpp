/*
 * Shrinks a picture to a thumbnail while its rows stream past, keeping only one thumbnail row of
 * running sums in memory. ThumbnailSize picks the output size, and each constructor maps every
 * picture column to a thumbnail column once. AddRow adds a row into the sums of its thumbnail row
 * and writes that row's means out when the next picture row falls in another thumbnail row or the
 * picture ends. TValueThumbnail does the same over doubles, counts only the region's columns and
 * measured rows, and leaves NaN where a box holds none of them.
 */
#include "report/thumbnail.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds length * side / longest to the nearest integer by adding half the divisor before
// dividing, in 64 bits so the product cannot overflow; e.g. length 1000, side 256, longest 3000
// gives (512000 + 3000) / 6000 = 85. The floor of 1 keeps a very thin picture from getting a zero
// side.
std::int32_t Scaled(std::int32_t length, std::int32_t side, std::int32_t longest) {
  const std::int64_t rounded =
      (2 * static_cast<std::int64_t>(length) * side + longest) / (2 * std::int64_t{longest});
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, rounded));
}

// Which of `to` cells picture cell `i` of `from` falls in.
std::int32_t Cell(std::int32_t i, std::int32_t from, std::int32_t to) {
  // Floors i * to / from, so neighbouring picture indices share or step to the next cell; e.g. 10
  // columns into 4 map to 0,0,0,1,1,2,2,2,3,3.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(i) * to / from);
}

}  // namespace

TThumbnailSize ThumbnailSize(std::int32_t width, std::int32_t height, std::int32_t side) {
  const std::int32_t longest = std::max(width, height);
  // A picture already small enough keeps its size, so the column and row maps become the identity.
  if (longest <= side) return {width, height};
  return {Scaled(width, side, longest), Scaled(height, side, longest)};
}

TThumbnail::TThumbnail(std::int32_t width, std::int32_t height, std::int32_t side)
    : width_(width), height_(height), size_(ThumbnailSize(width, height, side)) {
  // A negative width clamps to an empty map rather than a huge allocation.
  column_of_.resize(static_cast<std::size_t>(std::max(width, 0)));
  for (std::int32_t c = 0; c < width; ++c)
    column_of_[c] = Cell(c, width, size_.width);
  sums_.assign(3 * static_cast<std::size_t>(std::max(size_.width, 0)), 0);
  counts_.assign(static_cast<std::size_t>(std::max(size_.width, 0)), 0);
  pixels_.resize(3 * static_cast<std::size_t>(std::max(size_.width, 0)) *
                 static_cast<std::size_t>(std::max(size_.height, 0)));
}

void TThumbnail::AddRow(const std::uint8_t* bgr) {
  // Rows beyond the picture's height are ignored, so no write can pass the end of pixels_.
  if (next_row_ >= height_) return;
  for (std::int32_t c = 0; c < width_; ++c) {
    std::uint64_t* sum = &sums_[3 * static_cast<std::size_t>(column_of_[c])];
    sum[0] += bgr[3 * c];
    sum[1] += bgr[3 * c + 1];
    sum[2] += bgr[3 * c + 2];
    ++counts_[column_of_[c]];
  }
  const std::int32_t row = Cell(next_row_, height_, size_.height);
  ++next_row_;
  // Only the last picture row of a thumbnail row, or the picture's last row, writes the thumbnail
  // row; earlier rows only accumulate.
  if (next_row_ < height_ && Cell(next_row_, height_, size_.height) == row) return;
  std::uint8_t* out = pixels_.data() + 3 * static_cast<std::size_t>(row) * size_.width;
  // Each channel's mean is rounded half up as (2 sum + count) / (2 count); e.g. a sum of 5 over 2
  // pixels gives (10 + 2) / 4 = 3.
  for (std::size_t x = 0; x < counts_.size(); ++x) {
    for (std::size_t k = 0; k < 3; ++k)
      out[3 * x + k] =
          static_cast<std::uint8_t>((2 * sums_[3 * x + k] + counts_[x]) / (2 * counts_[x]));
  }
  // Cleared so the next thumbnail row starts from zero.
  std::fill(sums_.begin(), sums_.end(), 0);
  std::fill(counts_.begin(), counts_.end(), 0);
}

// The region's columns are clamped to [0, width) so AddRow never reads outside the row.
TValueThumbnail::TValueThumbnail(std::int32_t width, std::int32_t height, std::int32_t first_column,
                                 std::int32_t end_column, std::int32_t side)
    : height_(height),
      first_column_(std::max(first_column, 0)),
      end_column_(std::min(end_column, width)),
      size_(ThumbnailSize(width, height, side)) {
  column_of_.resize(static_cast<std::size_t>(std::max(width, 0)));
  for (std::int32_t c = 0; c < width; ++c)
    column_of_[c] = Cell(c, width, size_.width);
  sums_.assign(static_cast<std::size_t>(std::max(size_.width, 0)), 0.0);
  counts_.assign(sums_.size(), 0);
  means_.resize(sums_.size() * static_cast<std::size_t>(std::max(size_.height, 0)));
}

void TValueThumbnail::AddRow(const double* values, bool measured) {
  if (next_row_ >= height_) return;
  // A row outside the region adds nothing but still advances the row count, so a thumbnail row
  // made only of such rows comes out NaN.
  if (measured) {
    for (std::int32_t c = first_column_; c < end_column_; ++c) {
      sums_[column_of_[c]] += values[c];
      ++counts_[column_of_[c]];
    }
  }
  const std::int32_t row = Cell(next_row_, height_, size_.height);
  ++next_row_;
  if (next_row_ < height_ && Cell(next_row_, height_, size_.height) == row) return;
  double* out = means_.data() + static_cast<std::size_t>(row) * size_.width;
  for (std::size_t x = 0; x < counts_.size(); ++x)
    out[x] = counts_[x] ? sums_[x] / static_cast<double>(counts_[x]) : std::nan("");
  std::fill(sums_.begin(), sums_.end(), 0.0);
  std::fill(counts_.begin(), counts_.end(), 0);
}
