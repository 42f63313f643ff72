/*
 * Accumulates a mean sRGB colour difference row by row. rows_ decides which of the fed rows lie
 * inside the region and calls back for each one. Each visited row's difference sum from
 * SrgbDeltaERowSum is added to the long double total_. Value divides that total by the region's
 * row count.
 */
#include "metrics/srgb/srgb_measures.h"

TSrgbMeanDeltaE::TSrgbMeanDeltaE(TDeltaEKind kind, std::int32_t height, std::int32_t width,
                                 std::int32_t border)
    : kind_(kind), rows_(height, width, border) {}

void TSrgbMeanDeltaE::AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
                              std::int32_t row, std::int32_t count) {
  const TMeasuredRegion& region = rows_.Region();
  rows_.Visit(row, count, [&](std::int32_t k) {
    total_ += SrgbDeltaERowSum(kind_, original[k] + region.first_column,
                               recovered[k] + region.first_column, region.Columns());
  });
}

void TSrgbMeanDeltaE::AddLabRow(const TSrgbRow& original, const TSrgbRow& recovered,
                                std::int32_t row) {
  const TMeasuredRegion& region = rows_.Region();
  // A count of 1 makes the callback run at most once, for this row if it lies in the region.
  rows_.Visit(row, 1, [&](std::int32_t) {
    total_ += SrgbDeltaERowSum(kind_, original.From(region.first_column),
                               recovered.From(region.first_column), region.Columns());
  });
}

long double TSrgbMeanDeltaE::Value() const {
  return total_ / rows_.Count();
}
