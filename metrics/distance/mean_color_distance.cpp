// MeanSE: the distances of the differing pairs of a run of a region row at a time
// (distances.cpp; an equal pair adds 0, which leaves the sum as it is), added to the
// single-precision sum by integer additions (metrics/numerics/single_sum.cpp); the rare
// distance whose double does not settle the rounding, and the runs with channels outside
// 0..255, are added by the definition, sqrtl of the exact integer.
#include "metrics/distance/mean_color_distance.h"

#include <cassert>
#include <cmath>

#include "metrics/distance/distances.h"
#include "metrics/numerics/single_sum.h"
#include "platform/errors.h"

namespace {

constexpr std::int32_t kRun = 512;

float AddByDefinition(float sum, const TRGBPixel& p, const TRGBPixel& q) {
  return AddToSingle(sum, sqrtl(static_cast<long double>(SquaredDistance(p, q))));
}

// Adds the distances of a run of n <= kRun pairs to sum, in order.
float AddRun(float sum, const TRGBPixel* first, const TRGBPixel* second, std::int32_t n) {
  double roots[kRun + 16];
  std::int32_t where[kRun + 16];
  const std::int32_t m = NonZeroDistances(first, second, n, roots, where);
  if (m < 0) {
    for (std::int32_t k = 0; k < n; ++k)
      sum = AddByDefinition(sum, first[k], second[k]);
    return sum;
  }
  for (std::int32_t k = 0; k < m;) {
    k += AddToSingleSum(sum, roots + k, m - k, TTermKind::kRounded);
    if (k < m) {
      sum = AddByDefinition(sum, first[where[k]], second[where[k]]);
      ++k;
    }
  }
  return sum;
}

}  // namespace

TMeanColorDistance::TMeanColorDistance(std::int32_t height, std::int32_t width)
    : rows_(height, width) {}

void TMeanColorDistance::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second,
                                 std::int32_t row, std::int32_t count) {
  std::int32_t begin = 0, end = 0;
  rows_.Take(row, count, &begin, &end);
  const TMeasuredRegion& region = rows_.Region();
  for (std::int32_t i = begin; i < end; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kRun) {
      const std::int32_t n = region.end_column - j < kRun ? region.end_column - j : kRun;
      sum_ = AddRun(sum_, first[i - row] + j, second[i - row] + j, n);
    }
  }
}

float TMeanColorDistance::Value() const {
  assert(rows_.Complete());
  const std::int64_t count = rows_.Region().Pixels();
  if (count == 0) throw EInvalidOp();  // the mean 0 / 0
  return static_cast<float>(static_cast<long double>(sum_) / count);
}

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width) {
  TMeanColorDistance distance(height, width);
  distance.AddRows(first, second, 0, height);
  return distance.Value();
}
