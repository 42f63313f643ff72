// MeanSE, plain per-pixel form: every distance in extended, the running sum held in single and
// rounded after every addition, the mean rounded to single.
#include <cmath>

#include "metrics/reference.h"
#include "metrics/region.h"
#include "platform/errors.h"
#include "platform/fpu.h"

namespace metrics_reference {

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width) {
  ClearFloatingPointFaults();
  const TMeasuredRegion region = MeasuredRegion(height, width);
  float sum = 0;
  std::int32_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      const TRGBPixel& p = first[i][j];
      const TRGBPixel& q = second[i][j];
      const std::int64_t dR = static_cast<std::int64_t>(p.R) - q.R;
      const std::int64_t dG = static_cast<std::int64_t>(p.G) - q.G;
      const std::int64_t dB = static_cast<std::int64_t>(p.B) - q.B;
      const std::int64_t squares = dR * dR + dG * dG + dB * dB;
      sum = static_cast<float>(static_cast<long double>(sum) +
                               sqrtl(static_cast<long double>(squares)));
      ++count;
    }
  }
  if (count == 0) throw EInvalidOp();  // the mean 0 / 0
  const float mean = static_cast<float>(static_cast<long double>(sum) / count);
  CheckFloatingPointFaults();
  return mean;
}

}  // namespace metrics_reference
