// The view rows with 256-bit vectors, eight pixels (24 bytes) at a time.
#include <immintrin.h>

#include <cstdint>

#include "cfa/view_rows.h"

#define MOSAICLAB_AVX2 __attribute__((target("avx2")))

namespace {

using V = __m256i;

MOSAICLAB_AVX2 inline V Load(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}

MOSAICLAB_AVX2 inline V Permute(V v, int a, int b, int c, int d, int e, int f, int g, int h) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(a, b, c, d, e, f, g, h));
}

MOSAICLAB_AVX2 inline void Store24(std::uint8_t* p, __m128i first, __m128i rest) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), first);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), rest);
}

}  // namespace

MOSAICLAB_AVX2 void PaintMosaicRowAvx2(const TCFASample* row, std::uint8_t* line,
                                       std::int32_t width) {
  const auto* in = reinterpret_cast<const std::int32_t*>(row);
  const V low = _mm256_set1_epi32(0xff);
  // After the packs the sixteen bytes are G0 C0 G1 C1 G4 C4 G5 C5 G2 C2 G3 C3 G6 C6 G7 C7; -1
  // (top bit set) writes 0.
  const __m128i first = _mm_setr_epi8(1, 0, -1, -1, 2, 3, 9, 8, -1, -1, 10, 11, 5, 4, -1, -1);
  const __m128i rest = _mm_setr_epi8(6, 7, 13, 12, -1, -1, 14, 15, 0, 0, 0, 0, 0, 0, 0, 0);
  std::int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const V a = _mm256_and_si256(Load(in + 2 * c), low);      // G0 C0 .. G3 C3
    const V b = _mm256_and_si256(Load(in + 2 * c + 8), low);  // G4 C4 .. G7 C7
    const V words = _mm256_packus_epi32(a, b);                // G0 C0 G1 C1 G4 C4 G5 C5 | ..
    const V bytes = _mm256_packus_epi16(words, words);        // per half: its eight, twice
    const __m128i x =
        _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
    Store24(line + 3 * c, _mm_shuffle_epi8(x, first), _mm_shuffle_epi8(x, rest));
  }
  PaintMosaicRowPlain(row + c, line + 3 * c, width - c);
}

MOSAICLAB_AVX2 void PaintRecoveredRowAvx2(const TRGBPixel* row, std::uint8_t* line,
                                          std::int32_t width) {
  const auto* in = reinterpret_cast<const std::int32_t*>(row);
  const V low = _mm256_set1_epi32(0xff);
  std::int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    // o0: R0 G0 B0 R1 G1 B1 R2 G2, o1: B2 R3 G3 B3 R4 G4 B4 R5, o2: G5 B5 R6 G6 B6 R7 G7 B7.
    const V o0 = _mm256_and_si256(Load(in + 3 * c), low);
    const V o1 = _mm256_and_si256(Load(in + 3 * c + 8), low);
    const V o2 = _mm256_and_si256(Load(in + 3 * c + 16), low);
    const V p0 = _mm256_blend_epi32(Permute(o0, 2, 1, 0, 5, 4, 3, 0, 7),
                                    Permute(o1, 0, 0, 0, 0, 0, 0, 0, 0), 0x40);
    const V p1 = _mm256_blend_epi32(_mm256_blend_epi32(Permute(o1, 0, 3, 2, 1, 6, 5, 4, 0),
                                                       Permute(o0, 6, 0, 0, 0, 0, 0, 0, 0), 0x01),
                                    Permute(o2, 0, 0, 0, 0, 0, 0, 0, 1), 0x80);
    const V p2 = _mm256_blend_epi32(Permute(o2, 0, 0, 4, 3, 2, 7, 6, 5),
                                    Permute(o1, 0, 7, 0, 0, 0, 0, 0, 0), 0x02);
    const V q01 = _mm256_permute4x64_epi64(_mm256_packs_epi32(p0, p1), 0xd8);
    const V q22 = _mm256_permute4x64_epi64(_mm256_packs_epi32(p2, p2), 0xd8);
    const V bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(q01, q22), 0xd8);
    Store24(line + 3 * c, _mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
  }
  PaintRecoveredRowPlain(row + c, line + 3 * c, width - c);
}
