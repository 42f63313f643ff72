// MeanSE, the plain definition: every distance in extended, the running sum held in single and
// rounded after every addition, the mean rounded to single.
#include <cmath>

#include "metrics/distance/distances.h"
#include "metrics/numerics/region.h"
#include "metrics/numerics/single_sum.h"
#include "metrics/reference.h"
#include "platform/errors.h"

namespace metrics_reference {

float MeanColorDistance(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width) {
  const TMeasuredRegion region = MeasuredRegion(height, width);
  float sum = 0;
  std::int64_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      const std::int64_t q = SquaredDistance(first[i][j], second[i][j]);
      sum = AddToSingle(sum, sqrtl(static_cast<long double>(q)));
      ++count;
    }
  }
  if (count == 0) throw EInvalidOp();  // the mean 0 / 0
  return static_cast<float>(static_cast<long double>(sum) / count);
}

}  // namespace metrics_reference
