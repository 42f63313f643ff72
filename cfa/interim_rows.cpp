// INTERIM (replaced by the cfa branch): row kernels and the streamed reconstruction over the
// whole-image kernels.
#include <vector>

#include "cfa/demosaic.h"
#include "cfa/demosaic_rows.h"
#include "cfa/mosaic.h"
#include "cfa/view_rows.h"

// Even columns put the C sample in byte 0 and odd columns in byte 2, leaving the other byte zero.
// G always goes to byte 1.
void PaintMosaicRow(const TCFASample* from, std::uint8_t* line, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    const std::uint8_t g = static_cast<std::uint8_t>(from[c].G);
    const std::uint8_t s = static_cast<std::uint8_t>(from[c].C);
    const bool odd = c % 2 != 0;
    line[3 * c] = odd ? 0 : s;
    line[3 * c + 1] = g;
    line[3 * c + 2] = odd ? s : 0;
  }
}

void PaintRecoveredRow(const TRGBPixel* row, std::uint8_t* line, std::int32_t width) {
  SelectRowKernels().paint(row, line, width);
}

void SampleMosaicRow(const TRGBPixel* from, TCFASample* to, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    to[c].G = from[c].G;
    // Odd columns keep R and even ones B, matching the parities where InterpolateMissingColor
    // takes C as the known R or B.
    to[c].C = (c % 2 != 0) ? from[c].R : from[c].B;
  }
}

void ClampRecoveredRow(TRGBPixel* row, std::int32_t width) {
  // Wraps the single row as a one-row table for ClampRecovered.
  TRGBPixel* rows[1] = {row};
  ClampRecovered(rows, 1, width);
}

void DemosaicStreamed(std::int32_t height, std::int32_t width, std::int32_t first_row,
                      std::int32_t end_row, bool clamp, const TDemosaicRows& rows) {
  // Every input row is copied into a full-image table before the reconstruction runs, so memory
  // grows with the whole image.
  TRowTable<TCFASample> cfa(height, width);
  TRowTable<TRGBPixel> out(height, width);
  for (std::int32_t r = 0; r < height; ++r) {
    const TCFASample* row = rows.input(r);
    std::copy(row, row + width, cfa[r]);
  }
  DemosaicCFA(cfa.Rows(), out.Rows(), height, width);
  // Only rows first_row .. end_row - 1 are clamped, written and reported through done, in
  // ascending order.
  for (std::int32_t r = first_row; r < end_row; ++r) {
    if (clamp) ClampRecoveredRow(out[r], width);
    TRGBPixel* target = rows.output(r);
    std::copy(out[r], out[r] + width, target);
    if (rows.done) rows.done(r);
  }
}
