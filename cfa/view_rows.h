// The views as rows of 24-bit pixels (bytes blue, green, red): the false-colour mosaic and the
// reconstruction, the low 8 bits of every value, nothing clamped or scaled. Each takes a row of
// samples or pixels and the line of 3 * width bytes it paints.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// Even columns blue = C, green = G, red = 0; odd columns blue = 0, green = G, red = C.
void PaintMosaicRow(const TCFASample* row, std::uint8_t* line, std::int32_t width);

// Blue, green, red = B, G, R of each pixel.
void PaintRecoveredRow(const TRGBPixel* row, std::uint8_t* line, std::int32_t width);

// The plain forms, one byte at a time: the references of the vector kernels above, and their
// tails.
void PaintMosaicRowPlain(const TCFASample* row, std::uint8_t* line, std::int32_t width);
void PaintRecoveredRowPlain(const TRGBPixel* row, std::uint8_t* line, std::int32_t width);

// The AVX2 kernels (chosen by the two above from the Avx2 level up).
void PaintMosaicRowAvx2(const TCFASample* row, std::uint8_t* line, std::int32_t width);
void PaintRecoveredRowAvx2(const TRGBPixel* row, std::uint8_t* line, std::int32_t width);
