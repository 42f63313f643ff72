/*
 * Builds only the chosen measures and, without Zipper, two Lab row buffers. AddRows hands each row
 * to Zipper first. For rows inside the region it then takes both pictures' Lab, either from
 * Zipper's kept rows or converted here, and passes the pair to DE76 and DE2000.
 */
#include "metrics/srgb/srgb_group.h"

#include <cassert>

TSrgbGroup::TSrgbGroup(std::int32_t height, std::int32_t width, std::int32_t border, bool de76,
                       bool de2000, bool zipper)
    : region_(MeasuredRegion(height, width, border)) {
  if (de76) de76_.emplace(height, width, border);
  if (de2000) de2000_.emplace(height, width, border);
  // With Zipper, its kept rows supply the Lab. So the buffers are made only without it, and only
  // when the region has a row for AddRows to convert.
  if (zipper) {
    zipper_.emplace(height, width, border);
  } else if (!region_.Empty()) {
    original_ = std::make_unique<TLabRowBuffer>(width);
    recovered_ = std::make_unique<TLabRowBuffer>(width);
  }
}

TSrgbGroup::~TSrgbGroup() = default;

void TSrgbGroup::AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
                         std::int32_t row, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t r = row + k;
    // Zipper gets every row, inside the region or not, and gets row r before its KeptRow for r is
    // read below.
    if (zipper_) zipper_->AddRows(original + k, recovered + k, r, 1);
    if (r < region_.first_row || r >= region_.end_row || region_.Empty()) continue;
    // The row's Lab over the region's columns: Zipper's (over one column more on each side),
    // or converted here.
    TSrgbRow first, second;
    if (zipper_) {
      first = *zipper_->KeptRow(0, r);
      second = *zipper_->KeptRow(1, r);
    } else {
      first = original_->Convert(original[k], region_.first_column, region_.end_column);
      // ConvertLike receives first, the original's Lab over the same columns.
      second =
          recovered_->ConvertLike(first, recovered[k], region_.first_column, region_.end_column);
    }
    if (de76_) de76_->AddLabRow(first, second, r);
    if (de2000_) de2000_->AddLabRow(first, second, r);
  }
}

long double TSrgbGroup::Value(TSrgbMeasure measure) const {
  switch (measure) {
    case TSrgbMeasure::kDE76:
      assert(de76_);
      return de76_->Value();
    case TSrgbMeasure::kDE2000:
      assert(de2000_);
      return de2000_->Value();
    case TSrgbMeasure::kZipper:
      assert(zipper_);
      return zipper_->Value();
  }
  // Reached only by a value outside the three enumerators.
  return 0;
}
