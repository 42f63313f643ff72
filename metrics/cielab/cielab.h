// CIE 1976 L*a*b* of 8-bit values taken as linear light (sRGB primaries, D65 white), and the
// mean Delta E*ab over the measured region.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/numerics/region.h"

struct TLabPixel {
  float L;
  float a;
  float b;
};

// Converts every pixel, border included.
void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width);

// The mean Delta E as a row accumulator: per pixel sqrt((double)(dL^2 + da^2 + db^2)) in
// extended, the running sum held in single and rounded after every addition in region order,
// the mean sum / N in extended, not rounded to single. Rows come top to bottom, each once
// (first[k] is row row + k); rows outside the region are skipped.
class TMeanDeltaE {
 public:
  TMeanDeltaE(std::int32_t height, std::int32_t width);
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count);
  // EInvalidOp when the region is empty.
  long double Value() const;

 private:
  TRegionRows rows_;
  float sum_ = 0;
};

long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width);

// The Delta E of every pixel pair of a row by the definition (lab_pixel.h), exact to the bit,
// 0 where the pair is equal. For the tests and --verify; the heat map and the report form their
// per-pixel values with their own double formula (command/heat_map.h).
void DeltaERow(const TRGBPixel* first, const TRGBPixel* second, std::int32_t width, double* out);
