// The three per-channel sums of squared differences of the measured region in one pass over both
// images' rows: the sums every PSNR is made of. The window's four (G, R and B Plane, Color) and
// the added four (PSNR_R, PSNR_G, PSNR_B, CPSNR) can all read their value from one TChannelSums
// fed once, instead of each reading both images again; the values are those of their own
// accumulators, bit for bit (integer sums are exact in any order).
#pragma once

#include <array>
#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/numerics/region.h"
#include "metrics/psnr/psnr.h"
#include "simd/simd_level.h"

// Sums indexed by static_cast<int>(TChannel): R, G, B.
using TChannelTotals = std::array<std::int64_t, 3>;

// The sums of (a[k].c - b[k].c)^2 for k < count, for each channel c at once, each difference
// taken in 32 bits and squared exactly in 64 (as SumSquaredChannelDifferences does for one
// channel, the plain form these equal). Baseline (SSE4.1, four pixels a step) or AVX2 (eight),
// as SimdLevel() says, or at the given supported level.
TChannelTotals SumSquaredDifferencesPerChannel(const TRGBPixel* a, const TRGBPixel* b,
                                               std::int64_t count);
TChannelTotals SumSquaredDifferencesPerChannel(const TRGBPixel* a, const TRGBPixel* b,
                                               std::int64_t count, TSimdLevel level);

// The exact sums over the region inside `border` as a row accumulator: rows top to bottom across
// the calls, each once; rows outside the region are skipped.
class TChannelSums {
 public:
  TChannelSums(std::int32_t height, std::int32_t width, std::int32_t border = kWindowBorder);
  void AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second, std::int32_t row,
               std::int32_t count);
  std::int64_t Sum(TChannel channel) const { return sums_[static_cast<int>(channel)]; }
  // All three channels' squares.
  std::int64_t Total() const { return sums_[0] + sums_[1] + sums_[2]; }
  // The region's rows, for its pixel count and the text of an empty region's error.
  const TRegionRows& Rows() const { return rows_; }

 private:
  TRegionRows rows_;
  TChannelTotals sums_{};
};

// The window's plane and colour PSNR from sums over its region (border 3): the bits of
// TPlanePSNR and TColorPSNR, and their error for an empty region.
long double WindowPlanePSNR(const TChannelSums& sums, TChannel channel);
long double WindowColorPSNR(const TChannelSums& sums);
