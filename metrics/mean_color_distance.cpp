// MeanSE as the command runs it, a run of a region row at a time. Every value is the plain
// form's (mean_color_distance_reference.cpp): sqrtl of the exact integer, the sum rounded to
// single after every addition, in region order.
//
// After Demosaic a pixel differs from the original in one channel at most, so each distance
// is a whole number |d| (sqrtl of d^2 is exact). While the sum is a whole number and stays at
// or below 2^24, every sum of the chain is a whole number of at most 2^24, which single holds
// exactly: no addition rounds, in extended or in single, and the run adds its total at once
// (whole_distances.cpp). Otherwise the chain is kept short: the squared distances of the run
// are formed first, the pixels whose distance is 0 are left out (adding 0 leaves the sum as it
// is), and the rest go through the fast single-precision sum of single_sum.cpp; for whole
// distances added to a whole sum beyond 2^24 that sum is exact as it stands (extended holds
// every whole sum, so the one rounding to single is the plain form's, ties included).
#include "metrics/mean_color_distance.h"

#include <cmath>

#include "metrics/region.h"
#include "metrics/single_sum.h"
#include "metrics/squared_distances.h"
#include "metrics/whole_distances.h"
#include "platform/errors.h"
#include "platform/fpu.h"

namespace {

constexpr std::int32_t kRun = kMaxSingleSumRun;
static_assert(kRun <= kMaxWholeDistancesRun);

constexpr std::int64_t kWholeLimit = std::int64_t{1} << 24;  // single holds 0..2^24 exactly

// Whether sum is a whole number (then every sum of a chain of whole terms is one too).
bool Whole(float sum) {
  return sum >= kWholeLimit || static_cast<float>(static_cast<std::int64_t>(sum)) == sum;
}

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
      std::int64_t total = 0;
      const bool whole = Whole(sum) && SumOfWholeDistances(first[i] + j, second[i] + j, n, total);
      const std::int64_t end = static_cast<std::int64_t>(sum) + total;  // exact when whole
      if (whole && end <= kWholeLimit) {  // every sum of the chain a whole number <= 2^24
        sum = static_cast<float>(end);
        continue;
      }
      const std::int32_t m = NonZeroSquaredDistances(first[i] + j, second[i] + j, n, q, roots);
      if (whole) {  // the roots of the perfect squares q are exact
        sum = AddWholeToSingle(sum, roots, m);
      } else if (!AddRoundedToSingleFast(sum, roots, m)) {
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
