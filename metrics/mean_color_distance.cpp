// MeanSE as the command runs it. The running single-precision sum makes the additions one
// chain, so the speed is in keeping that chain short: the squared distances of a run of a
// region row are formed first, and the pixels whose distance is 0 are left out of the chain,
// as adding 0 leaves the sum as it is. Everything else is the plain form's arithmetic
// (mean_color_distance_reference.cpp): sqrtl of the exact integer, the sum rounded to single
// after every addition, in region order.
#include "metrics/mean_color_distance.h"

#include <cmath>

#include "metrics/region.h"
#include "platform/errors.h"
#include "platform/fpu.h"

namespace {

constexpr std::int32_t kRun = 512;

// The non-zero squared distances dR^2 + dG^2 + dB^2 of the run's pixels, in order, into q;
// returns how many. Branch-free: every q is written, the count moves on only when it is not 0.
std::int32_t NonZeroSquaredDistances(const TRGBPixel* first, const TRGBPixel* second,
                                     std::int32_t n, std::int64_t* q) {
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int64_t dR = static_cast<std::int64_t>(first[k].R) - second[k].R;
    const std::int64_t dG = static_cast<std::int64_t>(first[k].G) - second[k].G;
    const std::int64_t dB = static_cast<std::int64_t>(first[k].B) - second[k].B;
    const std::int64_t squares = dR * dR + dG * dG + dB * dB;
    q[m] = squares;
    m += squares != 0;
  }
  return m;
}

}  // namespace

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width) {
  ClearFloatingPointFaults();
  const TMeasuredRegion region = MeasuredRegion(height, width);
  if (region.Empty()) throw EInvalidOp();  // the mean 0 / 0
  std::int64_t q[kRun];
  float sum = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kRun) {
      const std::int32_t n = region.end_column - j < kRun ? region.end_column - j : kRun;
      const std::int32_t m = NonZeroSquaredDistances(first[i] + j, second[i] + j, n, q);
      for (std::int32_t k = 0; k < m; ++k) {
        sum = static_cast<float>(static_cast<long double>(sum) +
                                 sqrtl(static_cast<long double>(q[k])));
      }
    }
  }
  const std::int32_t count = (region.end_row - region.first_row) * region.Columns();
  const float mean = static_cast<float>(static_cast<long double>(sum) / count);
  CheckFloatingPointFaults();
  return mean;
}
