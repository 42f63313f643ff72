// CIELab and mean Delta E: the fast conversion of runs (lab_kernel.cpp), the Delta E of the
// pairs that differ in runs of a region row (delta_e.cpp; no Lab plane is made), and the
// single-precision sum by integer additions (metrics/numerics/single_sum.cpp). The sum takes
// the Delta E within 2^-50 of the definition's and settles each rounding from them, or asks for
// the exact value (the definition, lab_pixel.cpp) where they do not; DeltaERow gives the exact
// values. Every value is the definition's, bit for bit.
#include "metrics/cielab/cielab.h"

#include <algorithm>

#include "metrics/cielab/delta_e.h"
#include "metrics/cielab/lab_kernel.h"
#include "metrics/cielab/lab_pixel.h"
#include "metrics/numerics/single_sum.h"

void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width) {
  for (std::int32_t i = 0; i < height; ++i)
    ConvertLabRun(source[i], target[i], width);
}

TMeanDeltaE::TMeanDeltaE(std::int32_t height, std::int32_t width) : rows_(height, width) {}

void TMeanDeltaE::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second,
                          std::int32_t row, std::int32_t count) {
  const TMeasuredRegion& region = rows_.Region();
  double e[kDeltaERun + 16];
  std::int32_t where[kDeltaERun + 16];
  rows_.Visit(row, count, [&](std::int32_t k) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kDeltaERun) {
      const TRGBPixel* a = first[k] + j;
      const TRGBPixel* b = second[k] + j;
      const std::int32_t n = std::min(region.end_column - j, kDeltaERun);
      const std::int32_t m = DifferingDeltaE(a, b, n, TDeltaE::kApproximate, e, where);
      AddAllToSingleSum(sum_, e, m, TTermKind::kApproximate,
                        [&](std::int32_t i) { return DeltaEOfPixels(a[where[i]], b[where[i]]); });
    }
  });
}

long double TMeanDeltaE::Value() const {
  return static_cast<long double>(sum_) / rows_.Count();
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
    const std::int32_t m = DifferingDeltaE(first + j, second + j, n, TDeltaE::kExact, e, where);
    std::fill(out + j, out + j + n, 0.0);
    for (std::int32_t k = 0; k < m; ++k)
      out[j + where[k]] = e[k];
  }
}
