// Mosaic sampling: vertical stripes by column, G kept everywhere, B on even columns and R on
// odd ones (its view is PaintMosaicRow, cfa/view_rows.h).
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// cfa[c] = {G, c odd ? R : B} of original[c], for every pixel of a row.
void SampleMosaicRow(const TRGBPixel* original, TCFASample* cfa, std::int32_t width);

// cfa[r][c] = {G, c odd ? R : B} of original[r][c], for every pixel.
void SampleMosaic(TRGBPixel** original, TCFASample** cfa, std::int32_t height, std::int32_t width);
