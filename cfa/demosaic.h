// Colour-difference demosaicing of the vertical-stripe mosaic and the clamp to 0..255.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/working_images.h"

// Fills every pixel of `out` (not yet clamped) from the mosaic. Any size from 0 x 0 up, any
// sample values. The fast form: the streamed reconstruction below over the whole picture, bit
// for bit the result of DemosaicCFAReference; pictures under 3 rows or columns, and mosaics with
// a sample outside 0..255 (never after a load), take the reference itself.
void DemosaicCFA(TCFASample** cfa, TRGBPixel** out, std::int32_t height, std::int32_t width);

// The plain reference: D and both gradient fields at full size, ComputeGradientField for the R
// field then the B field, InterpolateMissingColor for the R pass then the B pass.
void DemosaicCFAReference(TCFASample** cfa, TRGBPixel** out, std::int32_t height,
                          std::int32_t width);

// Clamps every pixel, rows top to bottom, columns left to right, channels G, B, R:
// above 255 becomes 255, then below 0 becomes 0.
void ClampRecovered(TRGBPixel** image, std::int32_t height, std::int32_t width);

// Clamps every value of a row of pixels: above 255 becomes 255, then below 0 becomes 0.
void ClampRecoveredRow(TRGBPixel* row, std::int32_t width);

// The reconstruction streamed a row at a time, for pictures that are never whole in memory and
// for splitting a picture into bands worked on at once. Produces output rows first_row ..
// end_row - 1 of a height x width picture, in that order: for each, `output(row)` says where the
// row goes, and `done(row)` (when set) is called once it is written. The mosaic rows it needs
// (from three rows above first_row to three below end_row - 1, within the picture: rows beyond
// its edges are mirrors of rows inside) are asked for with `input(row)` in increasing order,
// each once; the pointer returned need stay valid only until the next call of `input`. With
// `clamp` the rows are clamped as ClampRecoveredRow does. The values are DemosaicCFA's, so bands
// [0, k) and [k, height) give the whole picture's rows, one after the other or at once on two
// threads (nothing is shared between calls). Every sample must lie in 0..255 (as in every mosaic
// of a loaded picture; checked by an assertion where asserts run). Any size from 0 x 0 up.
struct TDemosaicRows {
  std::function<const TCFASample*(std::int32_t row)> input;
  std::function<TRGBPixel*(std::int32_t row)> output;
  std::function<void(std::int32_t row)> done;
  // The output rows belong to an image far beyond the caches that nothing reads again soon (the
  // whole-picture DemosaicCFA on a large picture): they are written with stores that bypass the
  // cache. Leave it false when `done` reads the row, which is then still in cache.
  bool bypass_cache = false;
};
void DemosaicStreamed(std::int32_t height, std::int32_t width, std::int32_t first_row,
                      std::int32_t end_row, bool clamp, const TDemosaicRows& rows);
