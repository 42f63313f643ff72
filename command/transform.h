// The mosaic and Demosaic commands' work on whole working images, each under the fault guard:
// the working image written and imgShow's bitmap painted (the window then brings imgShow to
// the front and moves the state on).
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

class TBitmap;

// cfa = the mosaic of original; `view` (already height x width, 24-bit) gets the mosaic view.
void MosaicCommand(TRGBPixel** original, TCFASample** cfa, TBitmap& view, std::int32_t height,
                   std::int32_t width);

// out = the clamped reconstruction of cfa; `view` gets it painted. The bits of DemosaicCFA,
// ClampRecovered and PaintRecoveredView one after the other.
void DemosaicCommand(TCFASample** cfa, TRGBPixel** out, TBitmap& view, std::int32_t height,
                     std::int32_t width);
