// Colour-difference demosaicing of the vertical-stripe mosaic, the clamp to 0..255 and the
// view of the reconstruction.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

class TBitmap;

// Fills every pixel of `out` (not yet clamped) from the mosaic. Any size from 0 x 0 up.
// The fast form: strips of rows kept in cache, bit for bit the result of DemosaicCFAReference.
void DemosaicCFA(TCFASample** cfa, TRGBPixel** out, std::int32_t height, std::int32_t width);

// The plain reference: D and both gradient fields at full size, ComputeGradientField for the R
// field then the B field, InterpolateMissingColor for the R pass then the B pass.
void DemosaicCFAReference(TCFASample** cfa, TRGBPixel** out, std::int32_t height,
                          std::int32_t width);

// The whole work of the Demosaic command in one pass over the rows, each row reconstructed,
// clamped and painted while it is in cache: bit for bit DemosaicCFA, ClampRecovered and
// PaintRecovered in turn (`view` already height x width).
void DemosaicClampPaint(TCFASample** cfa, TRGBPixel** out, TBitmap& view, std::int32_t height,
                        std::int32_t width);

// Clamps every pixel, rows top to bottom, columns left to right, channels G, B, R:
// above 255 becomes 255, then below 0 becomes 0.
void ClampRecovered(TRGBPixel** image, std::int32_t height, std::int32_t width);

// Paints the pixels into the 24-bit rows of `bitmap` (already height x width): the low 8 bits
// of B, G and R.
void PaintRecovered(TBitmap& bitmap, TRGBPixel** image, std::int32_t height, std::int32_t width);
