// The mean CIE76 (DE76) and CIEDE2000 (DE2000) differences on sRGB-decoded Lab over the measured
// region of a border, as row accumulators: rows fed top to bottom, each once (rows outside the
// region skipped), then Value(). Each region row's values (the fast ones of srgb_rows.h) are
// summed in double in column order, those row sums in long double in row order, and the total
// divided by N in long double: any split of the rows gives the same bits, and so do both entries.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/numerics/region.h"
#include "metrics/srgb/srgb_rows.h"

class TSrgbMeanDeltaE {
 public:
  TSrgbMeanDeltaE(TDeltaEKind kind, std::int32_t height, std::int32_t width, std::int32_t border);

  // From the pixels (first[k] is row row + k): only the pairs that differ are converted.
  void AddRows(const TRGBPixel* const* original, const TRGBPixel* const* recovered,
               std::int32_t row, std::int32_t count);
  // From a row of both pictures with its Lab (SrgbLabRow over at least the region's columns),
  // for callers that convert a row once for several measures.
  void AddLabRow(const TSrgbRow& original, const TSrgbRow& recovered, std::int32_t row);

  // EInvalidOp, with the reason, when the region is empty.
  long double Value() const;

 private:
  TDeltaEKind kind_;
  TRegionRows rows_;
  long double total_ = 0;
};

class TMeanDeltaE76 : public TSrgbMeanDeltaE {
 public:
  TMeanDeltaE76(std::int32_t height, std::int32_t width, std::int32_t border = 3)
      : TSrgbMeanDeltaE(TDeltaEKind::kCIE76, height, width, border) {}
};

class TMeanDeltaE2000 : public TSrgbMeanDeltaE {
 public:
  TMeanDeltaE2000(std::int32_t height, std::int32_t width, std::int32_t border = 3)
      : TSrgbMeanDeltaE(TDeltaEKind::kCIEDE2000, height, width, border) {}
};
