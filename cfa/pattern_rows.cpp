// The single-sample mosaic rows and their view: the plain forms, the baseline kernels and the
// dispatch. The view paints sixteen pixels a step with SSSE3 byte shuffles (in x86-64-v2, so no
// wider form is needed); the sampling has an AVX2 kernel (pattern_rows_avx2.cpp).
#include "cfa/pattern_rows.h"

#include <immintrin.h>

#include <numeric>

#include "cfa/pattern.h"
#include "simd/simd_level.h"

namespace {

// The byte of a TRGBPixel's value `colour` kept by the view: blue 0, green 1, red 2.
std::int32_t ViewByte(TCfaColor colour) {
  return 2 - static_cast<std::int32_t>(colour);
}

}  // namespace

void SamplePatternRowPlain(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                           std::uint8_t* mosaic, std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    const TRGBPixel& p = original[c];
    switch (pattern.At(row, c)) {
      case TCfaColor::R:
        mosaic[c] = static_cast<std::uint8_t>(p.R);
        break;
      case TCfaColor::G:
        mosaic[c] = static_cast<std::uint8_t>(p.G);
        break;
      case TCfaColor::B:
        mosaic[c] = static_cast<std::uint8_t>(p.B);
        break;
    }
  }
}

void PaintPatternMosaicRowPlain(const TCfaPattern& pattern, std::int32_t row,
                                const std::uint8_t* mosaic, std::uint8_t* line,
                                std::int32_t width) {
  for (std::int32_t c = 0; c < width; ++c) {
    std::uint8_t* bgr = line + 3 * static_cast<std::size_t>(c);
    bgr[0] = bgr[1] = bgr[2] = 0;
    switch (pattern.At(row, c)) {
      case TCfaColor::R:
        bgr[2] = mosaic[c];
        break;
      case TCfaColor::G:
        bgr[1] = mosaic[c];
        break;
      case TCfaColor::B:
        bgr[0] = mosaic[c];
        break;
    }
  }
}

void SamplePatternColumns(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                          std::uint8_t* mosaic, std::int32_t first, std::int32_t end) {
  // channel[k]: the value kept in tile column k, as an index into the pixel's three.
  const std::int32_t columns = pattern.TileColumns();
  std::int32_t channel[TCfaPattern::kMaxTile];
  for (std::int32_t k = 0; k < columns; ++k)
    channel[k] = static_cast<std::int32_t>(pattern.At(row, k));
  const auto* in = reinterpret_cast<const std::int32_t*>(original);
  std::int32_t k = first % columns;
  for (std::int32_t c = first; c < end; ++c) {
    mosaic[c] = static_cast<std::uint8_t>(in[3 * static_cast<std::size_t>(c) + channel[k]]);
    k = k + 1 == columns ? 0 : k + 1;
  }
}

void SamplePatternRow(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                      std::uint8_t* mosaic, std::int32_t width) {
  if (SimdLevel() >= TSimdLevel::Avx2)
    SamplePatternRowAvx2(pattern, row, original, mosaic, width);
  else
    SamplePatternColumns(pattern, row, original, mosaic, 0, width);
}

// Sixteen samples a step become 48 bytes, three byte shuffles of the one load: byte j of the
// step is sample j / 3 where j % 3 is that sample's view byte, 0 elsewhere. The shuffles repeat
// with the tile: a step's sixteen columns start at tile column 16 s % columns.
void PaintPatternMosaicRow(const TCfaPattern& pattern, std::int32_t row, const std::uint8_t* mosaic,
                           std::uint8_t* line, std::int32_t width) {
  const std::int32_t columns = pattern.TileColumns();
  const std::int32_t steps = std::lcm(columns, 16) / 16;  // at most 7
  alignas(16) std::int8_t masks[7][3][16];
  for (std::int32_t s = 0; s < steps; ++s)
    for (std::int32_t j = 0; j < 48; ++j) {
      const std::int32_t sample = j / 3;
      const bool kept = ViewByte(pattern.At(row, 16 * s + sample)) == j % 3;
      masks[s][j / 16][j % 16] = static_cast<std::int8_t>(kept ? sample : -1);
    }
  std::int32_t c = 0, s = 0;
  for (; c + 16 <= width; c += 16) {
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mosaic + c));
    for (std::int32_t part = 0; part < 3; ++part) {
      const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[s][part]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + 3 * c + 16 * part),
                       _mm_shuffle_epi8(samples, mask));
    }
    s = s + 1 == steps ? 0 : s + 1;
  }
  for (; c < width; ++c) {
    std::uint8_t* bgr = line + 3 * static_cast<std::size_t>(c);
    bgr[0] = bgr[1] = bgr[2] = 0;
    bgr[ViewByte(pattern.At(row, c))] = mosaic[c];
  }
}
