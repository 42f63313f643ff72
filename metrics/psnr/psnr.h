// Peak signal-to-noise ratio (peak 255) over the measured region (metrics/numerics/region.h): of
// one plane, and of the three planes together.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/numerics/region.h"

// Which channel of a TRGBPixel a plane measure reads.
enum class TChannel { R, G, B };

// The plane PSNR as a row accumulator: the exact 64-bit sum of d^2 over the region, the mean
// S / N held in single, 10 log10(65025 / mean) with a correctly rounded logarithm, or 1000000000
// when the mean is below 1e-6. Rows come top to bottom across the calls, each once (rows outside
// the region are skipped); Value() after the last. The channel is read in place: no plane copy.
class TPlanePSNR {
 public:
  TPlanePSNR(std::int32_t height, std::int32_t width, TChannel channel);
  // Rows row .. row + count - 1 of both images.
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count);
  // EInvalidOp when the region is empty (the mean 0 / 0).
  long double Value() const;

 private:
  TRegionRows rows_;
  TChannel channel_;
  std::int64_t sum_ = 0;
};

// The colour PSNR as a row accumulator: the sum of dR^2 + dG^2 + dB^2, divided by 3 N.
class TColorPSNR {
 public:
  TColorPSNR(std::int32_t height, std::int32_t width);
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count);
  long double Value() const;

 private:
  TRegionRows rows_;
  std::int64_t sum_ = 0;
};

// The whole-image forms, as the definition states them (a plane is a row table of integers).
long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width);
long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width);

// plane[r][c] = the channel of image[r][c], for every pixel of the whole image: the planes of the
// whole-image PlanePSNR (the tests and benchmarks; the commands read the channel in place).
void ExtractChannel(TRGBPixel** image, std::int32_t** plane, std::int32_t height,
                    std::int32_t width, TChannel channel);
