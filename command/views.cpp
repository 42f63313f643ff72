// The views painted a row at a time with the row kernels of cfa/view_rows.h.
#include "command/views.h"

#include "cfa/view_rows.h"
#include "platform/bitmap.h"

void PaintMosaic(TBitmap& bitmap, TCFASample** cfa, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    PaintMosaicRow(cfa[r], bitmap.ScanLine(r), width);
}

void PaintRecovered(TBitmap& bitmap, TRGBPixel** image, std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    PaintRecoveredRow(image[r], bitmap.ScanLine(r), width);
}
