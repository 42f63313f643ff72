// The PSNRs: the exact 64-bit sum of squared differences of each region row from the kernels
// (squared_differences.cpp), in 64-bit counts, and the value from psnr_value.h. A row of
// TRGBPixel is a run of 3 W integers, so the colour sum is the run kernel over 3 (W - 6)
// integers from column 3 on.
#include "metrics/psnr/psnr.h"

#include "metrics/psnr/psnr_value.h"
#include "metrics/psnr/squared_differences.h"

// The region rows come from the image size alone and the sum starts at 0, so Value() before any
// AddRows divides 0 by the region's pixel count.
TPlanePSNR::TPlanePSNR(std::int32_t height, std::int32_t width, TChannel channel)
    : rows_(height, width), channel_(channel) {}

// Each row Visit passes adds one channel's squared differences over the region's columns, starting
// at first_column; for a width of 10 that is columns 3 to 6, four pixels a row.
void TPlanePSNR::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second,
                         std::int32_t row, std::int32_t count) {
  const TMeasuredRegion& region = rows_.Region();
  rows_.Visit(row, count, [&](std::int32_t k) {
    sum_ +=
        SumSquaredChannelDifferences(first[k] + region.first_column,
                                     second[k] + region.first_column, region.Columns(), channel_);
  });
}

// The divisor is the region's pixel count; for an empty region it is 0, and PSNRFromSum raises
// EInvalidOp instead of dividing.
long double TPlanePSNR::Value() const {
  return PSNRFromSum(sum_, rows_.Count());
}

TColorPSNR::TColorPSNR(std::int32_t height, std::int32_t width) : rows_(height, width) {}

void TColorPSNR::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second,
                         std::int32_t row, std::int32_t count) {
  const TMeasuredRegion& region = rows_.Region();
  rows_.Visit(row, count, [&](std::int32_t k) {
    // Starting from the R of the first column and covering 3 * Columns() integers takes R, G and B
    // of every region pixel of the row. For a width of 10 that is 4 pixels, so 12 integers.
    sum_ += SumSquaredDifferences(&first[k][region.first_column].R,
                                  &second[k][region.first_column].R, 3 * region.Columns());
  });
}

// Each pixel gives three squared differences, so the mean divides by three times the pixel count.
long double TColorPSNR::Value() const {
  return PSNRFromSum(sum_, 3 * rows_.Count());
}

long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width) {
  const TMeasuredRegion region = MeasuredRegion(height, width);
  // The empty check comes first, so Columns() and Pixels() are read only for a real region; a
  // height of 6 gives rows 3 to 2, which is empty.
  if (region.Empty()) throw EInvalidOp(NoRegionReason(height, width));
  std::int64_t sum = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    sum += SumSquaredDifferences(first[i] + region.first_column, second[i] + region.first_column,
                                 region.Columns());
  }
  return PSNRFromSum(sum, region.Pixels());
}

long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width) {
  // All rows 0 .. height - 1 go in one call, and the accumulator skips those outside the region.
  // An empty region's error comes from Value().
  TColorPSNR psnr(height, width);
  psnr.AddRows(first, second, 0, height);
  return psnr.Value();
}

void ExtractChannel(TRGBPixel** image, std::int32_t** plane, std::int32_t height,
                    std::int32_t width, TChannel channel) {
  for (std::int32_t i = 0; i < height; ++i) {
    const TRGBPixel* source = image[i];
    std::int32_t* target = plane[i];
    // The switch is outside the column loop, so each row's loop reads one fixed member.
    switch (channel) {
      case TChannel::R:
        for (std::int32_t j = 0; j < width; ++j)
          target[j] = source[j].R;
        break;
      case TChannel::G:
        for (std::int32_t j = 0; j < width; ++j)
          target[j] = source[j].G;
        break;
      case TChannel::B:
        for (std::int32_t j = 0; j < width; ++j)
          target[j] = source[j].B;
        break;
    }
  }
}
