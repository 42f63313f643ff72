// CIELab and mean Delta E: the fast conversion of runs (lab_kernel.cpp), the Delta E of the
// pairs that differ in runs of a region row (delta_e.cpp; no Lab plane is made), and the
// single-precision sum by integer additions (metrics/numerics/single_sum.cpp). Every value is
// the definition's (lab_pixel.cpp), bit for bit.
#include "metrics/cielab/cielab.h"

#include <algorithm>
#include <cassert>

#include "metrics/cielab/delta_e.h"
#include "metrics/cielab/lab_kernel.h"
#include "metrics/numerics/single_sum.h"
#include "platform/errors.h"

void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width) {
  for (std::int32_t i = 0; i < height; ++i)
    ConvertLabRun(source[i], target[i], width);
}

TMeanDeltaE::TMeanDeltaE(std::int32_t height, std::int32_t width) : rows_(height, width) {}

void TMeanDeltaE::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second,
                          std::int32_t row, std::int32_t count) {
  std::int32_t begin = 0, end = 0;
  rows_.Take(row, count, &begin, &end);
  const TMeasuredRegion& region = rows_.Region();
  double e[kDeltaERun + 16];
  for (std::int32_t i = begin; i < end; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kDeltaERun) {
      const std::int32_t n = std::min(region.end_column - j, kDeltaERun);
      const std::int32_t m =
          DifferingDeltaE(first[i - row] + j, second[i - row] + j, n, e, nullptr);
      AddToSingleSum(sum_, e, m, TTermKind::kExact);  // exact terms: all of them added
    }
  }
}

long double TMeanDeltaE::Value() const {
  assert(rows_.Complete());
  const std::int64_t count = rows_.Region().Pixels();
  if (count == 0) throw EInvalidOp();  // the mean 0 / 0
  return static_cast<long double>(sum_) / count;
}

long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width) {
  TMeanDeltaE delta_e(height, width);
  delta_e.AddRows(first, second, 0, height);
  return delta_e.Value();
}

void DeltaERow(const TRGBPixel* first, const TRGBPixel* second, std::int32_t width, double* out) {
  double e[kDeltaERun + 16];
  std::int32_t where[kDeltaERun + 16];
  for (std::int32_t j = 0; j < width; j += kDeltaERun) {
    const std::int32_t n = std::min(width - j, kDeltaERun);
    const std::int32_t m = DifferingDeltaE(first + j, second + j, n, e, where);
    std::fill(out + j, out + j + n, 0.0);
    for (std::int32_t k = 0; k < m; ++k)
      out[j + where[k]] = e[k];
  }
}
