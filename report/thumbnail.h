// A small copy of a picture made as its rows pass: each thumbnail pixel the rounded mean of the
// box of picture pixels that falls on it.
#pragma once

#include <cstdint>
#include <vector>

// The longest side of a thumbnail.
constexpr std::int32_t kThumbnailSide = 256;

struct TThumbnailSize {
  std::int32_t width;
  std::int32_t height;
};

// The picture's own size when both sides are at most `side`; otherwise scaled to fit `side` x
// `side` keeping the aspect ratio (rounded, at least 1).
TThumbnailSize ThumbnailSize(std::int32_t width, std::int32_t height,
                             std::int32_t side = kThumbnailSide);

class TThumbnail {
 public:
  TThumbnail(std::int32_t width, std::int32_t height, std::int32_t side = kThumbnailSide);
  // The picture's rows top to bottom, each once: 3 * width bytes of blue, green, red.
  void AddRow(const std::uint8_t* bgr);
  const TThumbnailSize& Size() const { return size_; }
  // The thumbnail's rows, blue, green, red, complete once every picture row has been added.
  const std::uint8_t* Row(std::int32_t row) const {
    return pixels_.data() + 3 * static_cast<std::size_t>(row) * size_.width;
  }

 private:
  std::int32_t width_;
  std::int32_t height_;
  TThumbnailSize size_;
  std::vector<std::int32_t> column_of_;  // thumbnail column of each picture column
  std::vector<std::uint64_t> sums_;      // of the thumbnail row being gathered, 3 a pixel
  std::vector<std::uint64_t> counts_;
  std::vector<std::uint8_t> pixels_;
  std::int32_t next_row_ = 0;
};

// The same boxes over a value a pixel, counting the pixels of a region only (the measured one of
// a heat map): each thumbnail pixel the mean of the region's values in its box, NaN for a box
// outside the region.
class TValueThumbnail {
 public:
  TValueThumbnail(std::int32_t width, std::int32_t height, std::int32_t first_column,
                  std::int32_t end_column, std::int32_t side = kThumbnailSide);
  // The picture's rows top to bottom, each once: `width` values; `measured` false for a row
  // outside the region.
  void AddRow(const double* values, bool measured);
  const TThumbnailSize& Size() const { return size_; }
  const double* Row(std::int32_t row) const {
    return means_.data() + static_cast<std::size_t>(row) * size_.width;
  }

 private:
  std::int32_t height_;
  std::int32_t first_column_;
  std::int32_t end_column_;
  TThumbnailSize size_;
  std::vector<std::int32_t> column_of_;
  std::vector<double> sums_;
  std::vector<std::uint64_t> counts_;
  std::vector<double> means_;
  std::int32_t next_row_ = 0;
};
