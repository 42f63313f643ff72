// The mosaic and reconstruction steps: the window's commands on whole working images, each under
// the fault guard (the working image written and imgShow's bitmap painted; the window then
// brings imgShow to the front and moves the state on), and the same steps for any pattern and
// method, a row or a whole picture at a time, as the streamed run and the Python module take
// them.
#pragma once

#include <cstdint>
#include <functional>

#include "cfa/method.h"
#include "command/pairs.h"
#include "imaging/working_images.h"

class TBitmap;

// cfa = the mosaic of original; `view` (already height x width, 24-bit) gets the mosaic view.
void MosaicCommand(TRGBPixel** original, TCFASample** cfa, TBitmap& view, std::int32_t height,
                   std::int32_t width);

// out = the clamped reconstruction of cfa; `view` gets it painted. The bits of DemosaicCFA,
// ClampRecovered and PaintRecoveredRow on every row, one after the other.
void DemosaicCommand(TCFASample** cfa, TRGBPixel** out, TBitmap& view, std::int32_t height,
                     std::int32_t width);

// Picture row `row` of the pattern's mosaic of a row of pixels: the stripe's (G, C) pairs into
// `mosaic.pairs`, any other pattern's samples into `mosaic.samples` (the other may be null).
void SampleMosaicRowOf(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                       TCFASample* pairs, std::uint8_t* samples, std::int32_t width);

// The pair's reconstruction of a whole mosaic into `out`, clamped, under the fault guard.
// TPairError with the method's text when the picture is too small for it.
void ReconstructCommand(const TRunPair& pair, const TMosaicImage& mosaic, TRGBPixel** out,
                        std::int32_t height, std::int32_t width);

// The same a row at a time, so that no whole picture of pixels is held: row r, clamped, is
// written where `output(r)` says and `done(r)` follows before row r + 1 is asked for.
void ReconstructCommand(const TRunPair& pair, const TMosaicImage& mosaic, std::int32_t height,
                        std::int32_t width, const std::function<TRGBPixel*(std::int32_t)>& output,
                        const std::function<void(std::int32_t)>& done);
