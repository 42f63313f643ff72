// The PSNRs as the commands run them: each region row summed by the vector kernel. A row of
// TRGBPixel is a run of 3 W integers, so the colour sum is the same kernel over 3 (W - 6)
// integers from column 3 on. Exact integer sums: the plain form's values (psnr_reference.cpp).
#include "metrics/psnr.h"

#include "metrics/psnr_value.h"
#include "metrics/region.h"
#include "metrics/squared_differences.h"

long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width) {
  const TMeasuredRegion region = MeasuredRegion(height, width);
  if (region.Empty()) return PSNRFromSum(0, 0);
  std::int64_t sum = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    sum += SumSquaredDifferences(first[i] + region.first_column, second[i] + region.first_column,
                                 region.Columns());
  }
  return PSNRFromSum(sum, (region.end_row - region.first_row) * region.Columns());
}

long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width) {
  static_assert(sizeof(TRGBPixel) == 3 * sizeof(std::int32_t));
  const TMeasuredRegion region = MeasuredRegion(height, width);
  if (region.Empty()) return PSNRFromSum(0, 0);
  std::int64_t sum = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    sum += SumSquaredDifferences(&first[i][region.first_column].R,
                                 &second[i][region.first_column].R, 3 * region.Columns());
  }
  return PSNRFromSum(sum, 3 * (region.end_row - region.first_row) * region.Columns());
}
