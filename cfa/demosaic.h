// Colour-difference demosaicing of the vertical-stripe mosaic, the clamp to 0..255 and the
// view of the reconstruction.
#pragma once

#include <cstdint>
#include <functional>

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

// Clamps every value of a row of pixels: above 255 becomes 255, then below 0 becomes 0.
void ClampRecoveredRow(TRGBPixel* row, std::int32_t width);

// The reconstruction streamed a row at a time, for pictures that are never whole in memory and
// for splitting a picture into bands worked on at once. Produces output rows first_row ..
// end_row - 1 of a height x width picture, in that order: for each, `output(row)` says where the
// row goes, and `done(row)` (when set) is called once it is written. The mosaic rows it needs
// (from a few rows above first_row to a few below end_row - 1, mirrored at the picture's edges)
// are asked for with `input(row)` in increasing order, each once; the pointer returned need stay
// valid only until the next call of `input`. With `clamp` the rows are clamped as
// ClampRecoveredRow does. The values are DemosaicCFA's. Every sample must lie in 0..255 (as in
// every mosaic of a loaded picture). Any size from 0 x 0 up.
struct TDemosaicRows {
  std::function<const TCFASample*(std::int32_t row)> input;
  std::function<TRGBPixel*(std::int32_t row)> output;
  std::function<void(std::int32_t row)> done;
};
void DemosaicStreamed(std::int32_t height, std::int32_t width, std::int32_t first_row,
                      std::int32_t end_row, bool clamp, const TDemosaicRows& rows);
