/*
 * Paints mosaic views into 24-bit rows, either a whole stripe mosaic through the bitmap's scan
 * lines or one row of any pattern, using the stripe's pairs or the pattern's samples.
 */
#include "command/views.h"

#include "cfa/view_rows.h"
#include "platform/bitmap.h"

void PaintMosaicView(TBitmap& bitmap, TCFASample** cfa, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    PaintMosaicRow(cfa[r], bitmap.ScanLine(r), width);
}

void PaintMosaicViewRow(const TCfaPattern& pattern, std::int32_t row, const TMosaicRow& mosaic,
                        std::uint8_t* line, std::int32_t width) {
  if (pattern.IsStripe()) {
    PaintMosaicRow(mosaic.pairs, line, width);
  } else {
    PaintPatternMosaicRow(pattern, row, mosaic.samples, line, width);
  }
}
