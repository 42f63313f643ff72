// MeanSE as the command runs it. The running single-precision sum makes the additions one
// chain, so the speed is in keeping that chain short: the squared distances of a run of a
// region row are formed first, and the pixels whose distance is 0 are left out of the chain,
// as adding 0 leaves the sum as it is; the chain itself is the fast single-precision sum of
// single_sum.cpp. Every value is the plain form's (mean_color_distance_reference.cpp): sqrtl
// of the exact integer, the sum rounded to single after every addition, in region order.
#include "metrics/mean_color_distance.h"

#include <cmath>

#include "metrics/region.h"
#include "metrics/single_sum.h"
#include "metrics/squared_distances.h"
#include "platform/errors.h"
#include "platform/fpu.h"

namespace {

constexpr std::int32_t kRun = kMaxSingleSumRun;

}  // namespace

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width) {
  ClearFloatingPointFaults();
  const TMeasuredRegion region = MeasuredRegion(height, width);
  if (region.Empty()) throw EInvalidOp();  // the mean 0 / 0
  std::int64_t q[kRun + 8];
  double roots[kRun + 8];  // within half a unit of the last place of sqrtl, as sqrt(q) itself
  float sum = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kRun) {
      const std::int32_t n = region.end_column - j < kRun ? region.end_column - j : kRun;
      const std::int32_t m = NonZeroSquaredDistances(first[i] + j, second[i] + j, n, q, roots);
      if (!AddRoundedToSingleFast(sum, roots, m)) {
        for (std::int32_t k = 0; k < m; ++k) {
          sum = static_cast<float>(static_cast<long double>(sum) +
                                   sqrtl(static_cast<long double>(q[k])));
        }
      }
    }
  }
  const std::int32_t count = (region.end_row - region.first_row) * region.Columns();
  const float mean = static_cast<float>(static_cast<long double>(sum) / count);
  CheckFloatingPointFaults();
  return mean;
}
