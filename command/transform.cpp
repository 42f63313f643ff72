#include "command/transform.h"

#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "cfa/pattern.h"
#include "cfa/view_rows.h"
#include "command/bands.h"
#include "command/fault_guard.h"
#include "platform/bitmap.h"

namespace {

// Bands of fewer rows than this are not worth a thread.
constexpr std::int32_t kRowsPerBand = 256;

}  // namespace

void MosaicCommand(TRGBPixel** original, TCFASample** cfa, TBitmap& view, std::int32_t height,
                   std::int32_t width) {
  // Every row sampled, then painted while it is in cache: the same bytes as sampling the whole
  // image first and painting it afterwards.
  TFaultGuard guard;
  ForEachBand(guard, height, kRowsPerBand, [&](std::int32_t first, std::int32_t end) {
    for (std::int32_t r = first; r < end; ++r) {
      SampleMosaicRow(original[r], cfa[r], width);
      PaintMosaicRow(cfa[r], view.ScanLine(r), width);
    }
  });
  guard.Check();
}

void DemosaicCommand(TCFASample** cfa, TRGBPixel** out, TBitmap& view, std::int32_t height,
                     std::int32_t width) {
  // Each row reconstructed, clamped and painted while it is in cache; the mosaic of a loaded
  // picture holds 8-bit samples only, which the streamed reconstruction asks for.
  TFaultGuard guard;
  ForEachBand(guard, height, kRowsPerBand, [&](std::int32_t first, std::int32_t end) {
    TDemosaicRows rows;
    rows.input = [cfa](std::int32_t r) -> const TCFASample* { return cfa[r]; };
    rows.output = [out](std::int32_t r) { return out[r]; };
    rows.done = [&](std::int32_t r) { PaintRecoveredRow(out[r], view.ScanLine(r), width); };
    DemosaicStreamed(height, width, first, end, /*clamp=*/true, rows);
  });
  guard.Check();
}

void SampleMosaicRowOf(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                       TCFASample* pairs, std::uint8_t* samples, std::int32_t width) {
  if (pattern.IsStripe()) {
    SampleMosaicRow(original, pairs, width);
  } else {
    SamplePatternRow(pattern, row, original, samples, width);
  }
}

void ReconstructCommand(const TRunPair& pair, const TMosaicImage& mosaic, TRGBPixel** out,
                        std::int32_t height, std::int32_t width) {
  const std::string too_small = pair.method->too_small(pair.pattern, height, width);
  if (!too_small.empty()) throw TPairError(too_small);
  Guarded([&] { ReconstructImage(*pair.method, pair.pattern, mosaic, out, height, width); });
}

void ReconstructCommand(const TRunPair& pair, const TMosaicImage& mosaic, std::int32_t height,
                        std::int32_t width, const std::function<TRGBPixel*(std::int32_t)>& output,
                        const std::function<void(std::int32_t)>& done) {
  const std::string too_small = pair.method->too_small(pair.pattern, height, width);
  if (!too_small.empty()) throw TPairError(too_small);
  Guarded([&] {
    ReconstructImage(*pair.method, pair.pattern, mosaic, height, width, output, done);
  });
}
