// CIELab and mean Delta E as the commands run them. The region is taken in runs of pixels: the
// pairs that differ (an equal pair has Delta E 0, which leaves the sum as it is) converted by
// the fast conversion into small buffers, so that no Lab plane is ever made, their Delta E, and
// the single-precision sum in region order. With AVX-512 a run is one pass over planar buffers
// (delta_e_avx512.cpp). Every value is the plain form's (cielab_reference.cpp), bit for bit.
#include "metrics/cielab.h"

#include "metrics/delta_e_avx512.h"
#include "metrics/delta_e_plain.h"
#include "metrics/lab_fast.h"
#include "metrics/region.h"
#include "simd/simd_level.h"
#include "metrics/single_sum.h"
#include "platform/errors.h"
#include "platform/fpu.h"

namespace {

// The pixel pairs of a run that differ, in order, into first_out and second_out; returns how
// many. An equal pair has Delta E 0, and adding 0 leaves the sum as it is. Branch-free.
std::int32_t DifferingPairs(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n,
                            TRGBPixel* first_out, TRGBPixel* second_out) {
  std::int32_t m = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const TRGBPixel p = first[k];
    const TRGBPixel q = second[k];
    first_out[m] = p;
    second_out[m] = q;
    m += (p.R != q.R) | (p.G != q.G) | (p.B != q.B);
  }
  return m;
}

constexpr std::int32_t kRun = kDeltaERun;

// The general way for a run: any processor, any channel values.
float AddDeltaEOfRun(const TRGBPixel* first, const TRGBPixel* second, std::int32_t n, float sum) {
  TRGBPixel first_rgb[kRun];
  TRGBPixel second_rgb[kRun];
  TLabPixel first_lab[kRun];
  TLabPixel second_lab[kRun];
  double e[kRun];
  const std::int32_t m = DifferingPairs(first, second, n, first_rgb, second_rgb);
  ConvertLabRun(first_rgb, first_lab, m);
  ConvertLabRun(second_rgb, second_lab, m);
  DeltaERunPlain(first_lab, second_lab, m, e);
  return AddRoundedToSingle(sum, e, m);
}

}  // namespace

void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width) {
  for (std::int32_t i = 0; i < height; ++i)
    ConvertLabRun(source[i], target[i], width);
}

long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width) {
  ClearFloatingPointFaults();
  const TMeasuredRegion region = MeasuredRegion(height, width);
  if (region.Empty()) throw EInvalidOp();  // the mean 0 / 0
  const bool fused = SimdLevel() == TSimdLevel::Avx512;
  float sum = 0;
  std::int32_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kRun) {
      const std::int32_t n = region.end_column - j < kRun ? region.end_column - j : kRun;
      if (!fused || !AddDeltaEOfRunAvx512(first[i] + j, second[i] + j, n, sum)) {
        sum = AddDeltaEOfRun(first[i] + j, second[i] + j, n, sum);
      }
      count += n;
    }
  }
  const long double mean = static_cast<long double>(sum) / count;
  CheckFloatingPointFaults();
  return mean;
}
