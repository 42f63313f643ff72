// PSNR, the plain definition: the exact 64-bit sum of squared differences over the region, the
// pixel count, the value from the sum.
#include "metrics/numerics/region.h"
#include "metrics/psnr/psnr_value.h"
#include "metrics/reference.h"

namespace metrics_reference {

long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width) {
  const TMeasuredRegion region = MeasuredRegion(height, width);
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      const std::int64_t d = static_cast<std::int64_t>(first[i][j]) - second[i][j];
      sum += d * d;
      ++count;
    }
  }
  return PSNRFromSum(sum, count);
}

long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width) {
  const TMeasuredRegion region = MeasuredRegion(height, width);
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      const TRGBPixel& p = first[i][j];
      const TRGBPixel& q = second[i][j];
      const std::int64_t dR = static_cast<std::int64_t>(p.R) - q.R;
      const std::int64_t dG = static_cast<std::int64_t>(p.G) - q.G;
      const std::int64_t dB = static_cast<std::int64_t>(p.B) - q.B;
      sum += dR * dR + dG * dG + dB * dB;
      ++count;
    }
  }
  return PSNRFromSum(sum, 3 * count);
}

}  // namespace metrics_reference
