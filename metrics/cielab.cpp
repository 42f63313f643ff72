// CIELab and mean Delta E as the commands run them: the fast conversion, and the region taken
// in runs of pixels converted into two small buffers, so that no Lab plane is ever made. Every
// value is the plain form's (cielab_reference.cpp), bit for bit.
#include "metrics/cielab.h"

#include <cmath>

#include "metrics/lab_fast.h"
#include "metrics/region.h"
#include "platform/errors.h"
#include "platform/fpu.h"

void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width) {
  for (std::int32_t i = 0; i < height; ++i)
    ConvertLabRun(source[i], target[i], width);
}

long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width) {
  ClearFloatingPointFaults();
  const TMeasuredRegion region = MeasuredRegion(height, width);
  if (region.Empty()) throw EInvalidOp();  // the mean 0 / 0
  constexpr std::int32_t kRun = 256;
  TLabPixel first_lab[kRun];
  TLabPixel second_lab[kRun];
  float sum = 0;
  std::int32_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; j += kRun) {
      const std::int32_t n = region.end_column - j < kRun ? region.end_column - j : kRun;
      ConvertLabRun(first[i] + j, first_lab, n);
      ConvertLabRun(second[i] + j, second_lab, n);
      for (std::int32_t k = 0; k < n; ++k) {
        const TLabPixel& p = first_lab[k];
        const TLabPixel& q = second_lab[k];
        const long double dL = static_cast<long double>(p.L) - q.L;
        const long double da = static_cast<long double>(p.a) - q.a;
        const long double db = static_cast<long double>(p.b) - q.b;
        const long double squares = dL * dL + da * da + db * db;
        if (squares == 0) continue;  // adding 0 leaves the sum as it is
        const double e = std::sqrt(static_cast<double>(squares));
        sum = static_cast<float>(static_cast<long double>(sum) + e);
      }
      count += n;
    }
  }
  const long double mean = static_cast<long double>(sum) / count;
  CheckFloatingPointFaults();
  return mean;
}
