// The measures on sRGB-decoded Lab of one reconstruction (DE76, DE2000, Zipper), when several are
// taken, fed from one conversion of each row: the original's row converted whole, the
// reconstruction's only where it differs from it, and both handed to every measure of the
// group. Zipper keeps the three rows it needs and lends them to the others. The values are
// those of the measures' own accumulators, bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "imaging/working_images.h"
#include "metrics/srgb/srgb_measures.h"
#include "metrics/srgb/srgb_rows.h"
#include "metrics/srgb/zipper.h"

enum class TSrgbMeasure { kDE76, kDE2000, kZipper };

class TSrgbGroup {
 public:
  // The chosen measures of a height x width picture, inside `border`. EOutOfMemory.
  TSrgbGroup(std::int32_t height, std::int32_t width, std::int32_t border, bool de76, bool de2000,
             bool zipper);
  ~TSrgbGroup();

  // Rows top to bottom, each once, as the measures' own AddRows take them.
  void AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
               std::int32_t row, std::int32_t count);

  // The value of a measure of the group, as its own accumulator's Value() gives it.
  long double Value(TSrgbMeasure measure) const;

 private:
  TMeasuredRegion region_;
  std::optional<TMeanDeltaE76> de76_;
  std::optional<TMeanDeltaE2000> de2000_;
  std::optional<TZipper> zipper_;
  // Without Zipper: a row of each picture's Lab.
  std::unique_ptr<TLabRowBuffer> original_, recovered_;
};
