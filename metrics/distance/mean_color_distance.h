// Mean Euclidean RGB distance ("MeanSE") over the measured region: each distance sqrt of the
// exact integer dR^2 + dG^2 + dB^2 in extended, the running sum held in single and rounded after
// every addition in region order, the mean rounded to single.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/numerics/region.h"

class TMeanColorDistance {
 public:
  TMeanColorDistance(std::int32_t height, std::int32_t width);
  // Rows row .. row + count - 1 of both images (first[k] is row row + k). Rows come top to
  // bottom across the calls, each once; rows outside the region are skipped.
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count);
  // EInvalidOp when the region is empty.
  float Value() const;

 private:
  TRegionRows rows_;
  float sum_ = 0;
};

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width);
