// The command layer's row functions over whole pictures, for the tests that compare the streamed
// run and the commands with them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cfa/view_rows.h"
#include "command/heat_map.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"

namespace whole_picture {

// The whole heat map: `map` sized height x width here, 24-bit, each row as the streamed run
// forms it (HeatMapLabRow, DeltaEMapRow, HeatMapRow).
inline void PaintDeltaEMap(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                           std::int32_t width, TBitmap& map) {
  map.SetPixelFormat(TPixelFormat::pf24bit);
  map.SetSize(width, height);
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));
  const TMeasuredRegion region = MeasuredRegion(height, width);
  std::vector<double> delta_e(w);
  std::vector<TLabPixel> lab(w);
  for (std::int32_t r = 0; r < height; ++r) {
    HeatMapLabRow(original[r], region, lab.data());
    DeltaEMapRow(lab.data(), recovered[r], region, width, delta_e.data());
    HeatMapRow(delta_e.data(), r, region, width, map.ScanLine(r));
  }
}

// The view of a whole reconstruction, each row by PaintRecoveredRow.
inline void PaintRecoveredView(TBitmap& bitmap, TRGBPixel** image, std::int32_t height,
                               std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    PaintRecoveredRow(image[r], bitmap.ScanLine(r), width);
}

}  // namespace whole_picture
