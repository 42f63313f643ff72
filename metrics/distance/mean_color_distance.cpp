// MeanSE a run of a region row at a time. After Demosaic a pixel differs from the original in one
// channel at most, so that each distance is a whole number |d|. While the sum is a whole number
// of at most 2^24, every sum of a chain of whole terms that ends at or below 2^24 is a whole
// number single holds exactly: no addition rounds, and such a run adds its total at once.
// Otherwise the distances of the differing pairs (distances.cpp; an equal pair adds 0, which
// leaves the sum as it is) go to the single-precision sum by integer additions
// (metrics/numerics/single_sum.cpp); the rare distance whose double does not settle the
// rounding, and the runs with channels outside 0..255, are added by the definition, sqrtl of the
// exact integer.
#include "metrics/distance/mean_color_distance.h"

#include <cmath>

#include "metrics/distance/distances.h"
#include "metrics/numerics/single_sum.h"

namespace {

constexpr std::int32_t kRun = 512;
constexpr float kWholeLimit = 0x1p24f;  // single holds every whole number up to it

// The definition's term of a pair, sqrtl of the exact integer.
long double Distance(const TRGBPixel& p, const TRGBPixel& q) {
  return sqrtl(static_cast<long double>(SquaredDistance(p, q)));
}

// Adds the distances of a run of n <= kRun pairs to sum, in order.
float AddRun(float sum, const TRGBPixel* first, const TRGBPixel* second, std::int32_t n) {
  if (sum <= kWholeLimit && sum == std::trunc(sum)) {
    const std::int64_t total = WholeDistanceTotal(first, second, n);
    if (total >= 0 && total <= static_cast<std::int64_t>(kWholeLimit - sum)) {
      return sum + static_cast<float>(total);  // exact
    }
  }
  double roots[kRun + 16];
  std::int32_t where[kRun + 16];
  const std::int32_t m = NonZeroDistances(first, second, n, roots, where);
  if (m < 0) {
    for (std::int32_t k = 0; k < n; ++k)
      sum = AddToSingle(sum, Distance(first[k], second[k]));
    return sum;
  }
  AddAllToSingleSum(sum, roots, m, TTermKind::kRounded,
                    [&](std::int32_t k) { return Distance(first[where[k]], second[where[k]]); });
  return sum;
}

}  // namespace

TMeanColorDistance::TMeanColorDistance(std::int32_t height, std::int32_t width)
    : rows_(height, width) {}

void TMeanColorDistance::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second,
                                 std::int32_t row, std::int32_t count) {
  const TMeasuredRegion& region = rows_.Region();
  rows_.Visit(row, count, [&](std::int32_t k) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kRun) {
      const std::int32_t n = region.end_column - j < kRun ? region.end_column - j : kRun;
      sum_ = AddRun(sum_, first[k] + j, second[k] + j, n);
    }
  });
}

float TMeanColorDistance::Value() const {
  return static_cast<float>(static_cast<long double>(sum_) / rows_.Count());
}

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width) {
  TMeanColorDistance distance(height, width);
  distance.AddRows(first, second, 0, height);
  return distance.Value();
}
