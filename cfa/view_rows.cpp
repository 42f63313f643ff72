/*
 * Paints one view row into a 24-bit scan line of 3 * width bytes, choosing the AVX2 kernel or the
 * byte loop on each call from the detected SIMD level. The byte loops keep only the low 8 bits of
 * each value and also paint the columns the vector kernels leave over.
 */
#include "cfa/view_rows.h"

#include "simd/simd_level.h"

void PaintMosaicRowPlain(const TCFASample* row, std::uint8_t* line, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    const auto g = static_cast<std::uint8_t>(row[c].G);
    const auto s = static_cast<std::uint8_t>(row[c].C);
    // Column parity alone picks where sample C lands: column 4 puts C in blue, column 5 puts it in
    // red.
    const bool odd = c % 2 != 0;
    line[3 * c] = odd ? 0 : s;      // blue
    line[3 * c + 1] = g;            // green
    line[3 * c + 2] = odd ? s : 0;  // red
  }
}

void PaintRecoveredRowPlain(const TRGBPixel* row, std::uint8_t* line, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    line[3 * c] = static_cast<std::uint8_t>(row[c].B);
    line[3 * c + 1] = static_cast<std::uint8_t>(row[c].G);
    line[3 * c + 2] = static_cast<std::uint8_t>(row[c].R);
  }
}

void PaintMosaicRow(const TCFASample* row, std::uint8_t* line, std::int32_t width) {
  if (SimdLevel() >= TSimdLevel::Avx2)
    PaintMosaicRowAvx2(row, line, width);
  else
    PaintMosaicRowPlain(row, line, width);
}

void PaintRecoveredRow(const TRGBPixel* row, std::uint8_t* line, std::int32_t width) {
  if (SimdLevel() >= TSimdLevel::Avx2)
    PaintRecoveredRowAvx2(row, line, width);
  else
    PaintRecoveredRowPlain(row, line, width);
}
