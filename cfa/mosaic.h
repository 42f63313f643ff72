// Mosaic sampling: vertical stripes by column, G kept everywhere, B on even columns and R on
// odd ones; and the false-colour view of the samples.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

class TBitmap;

// cfa[c] = {G, c odd ? R : B} of original[c], for every pixel of a row.
void SampleMosaicRow(const TRGBPixel* original, TCFASample* cfa, std::int32_t width);

// cfa[r][c] = {G, c odd ? R : B} of original[r][c], for every pixel.
void SampleMosaic(TRGBPixel** original, TCFASample** cfa, std::int32_t height, std::int32_t width);

// Paints the samples into the 24-bit rows of `bitmap` (already height x width): even columns
// blue = C, green = G, red = 0; odd columns blue = 0, green = G, red = C; low 8 bits of each.
void PaintMosaic(TBitmap& bitmap, TCFASample** cfa, std::int32_t height, std::int32_t width);
