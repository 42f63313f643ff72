// CIELab and mean Delta E, the plain definition: both Lab planes, then the Delta E of every
// region pixel added to the single-precision sum in region order.
#include "metrics/cielab/lab_pixel.h"
#include "metrics/numerics/region.h"
#include "metrics/numerics/single_sum.h"
#include "metrics/reference.h"
#include "platform/errors.h"

namespace metrics_reference {

void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width) {
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j) {
      const TRGBPixel& p = source[i][j];
      target[i][j] = LabOfPixel(p.R, p.G, p.B);
    }
  }
}

long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width) {
  TRowTable<TLabPixel> first_lab(height, width);
  TRowTable<TLabPixel> second_lab(height, width);
  metrics_reference::RGBToLab(first, first_lab.Rows(), height, width);
  metrics_reference::RGBToLab(second, second_lab.Rows(), height, width);
  const TMeasuredRegion region = MeasuredRegion(height, width);
  float sum = 0;
  std::int64_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      sum = AddToSingle(sum, DeltaEOfPair(first_lab[i][j], second_lab[i][j]));
      ++count;
    }
  }
  if (count == 0) throw EInvalidOp();  // the mean 0 / 0
  return static_cast<long double>(sum) / count;
}

}  // namespace metrics_reference
