// The views of a row as 24-bit bytes (blue, green, red), the low 8 bits of every value.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// Even columns blue = C, green = G, red = 0; odd columns blue = 0, green = G, red = C.
void PaintMosaicRow(const TCFASample* row, std::uint8_t* line, std::int32_t width);

// Blue, green, red = B, G, R of each pixel.
void PaintRecoveredRow(const TRGBPixel* row, std::uint8_t* line, std::int32_t width);
