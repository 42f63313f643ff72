// The views painted into imgShow's 24-bit bitmap: the false-colour mosaic and the
// reconstruction, the low 8 bits of every value.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

class TBitmap;

// Even columns blue = C, green = G, red = 0; odd columns blue = 0, green = G, red = C.
void PaintMosaicView(TBitmap& bitmap, TCFASample** cfa, std::int32_t height, std::int32_t width);

// Blue, green, red = B, G, R of each pixel.
void PaintRecoveredView(TBitmap& bitmap, TRGBPixel** image, std::int32_t height, std::int32_t width);
