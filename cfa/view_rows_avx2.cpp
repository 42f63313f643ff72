// The view rows with 256-bit vectors, eight pixels (24 bytes) at a time.
#include <cstdint>

#include "cfa/view_rows.h"
#include "simd/targets.h"

namespace {

using V = __m256i;

MOSAICLAB_AVX2 inline V Load(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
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

// Values at .. at + 3 in the low half, at + 12 .. at + 15 in the high one, masked to 8 bits.
MOSAICLAB_AVX2 inline V LowBytesOfTwoPixelRuns(const std::int32_t* in, std::int32_t at) {
  const V v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + at + 12),
                                  reinterpret_cast<const __m128i*>(in + at));
  return _mm256_and_si256(v, _mm256_set1_epi32(0xff));
}

// Eight pixels a step, four in each 128-bit half: their twelve values packed to twelve bytes in
// order and turned from R, G, B to B, G, R; each half stores sixteen bytes, the last four of them
// written again by the next store, so the loop stops two pixels before the end and the rest is
// painted one by one.
MOSAICLAB_AVX2 void PaintRecoveredRowAvx2(const TRGBPixel* row, std::uint8_t* line,
                                          std::int32_t width) {
  const auto* in = reinterpret_cast<const std::int32_t*>(row);
  const V order = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1));
  std::int32_t c = 0;
  for (; c + 10 <= width; c += 8) {
    const std::int32_t at = 3 * c;  // the first value of the step, and its first byte
    const V words =
        _mm256_packus_epi32(LowBytesOfTwoPixelRuns(in, at), LowBytesOfTwoPixelRuns(in, at + 4));
    const V last = LowBytesOfTwoPixelRuns(in, at + 8);
    const V bytes =
        _mm256_shuffle_epi8(_mm256_packus_epi16(words, _mm256_packus_epi32(last, last)), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + at), _mm256_castsi256_si128(bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + at + 12),
                     _mm256_extracti128_si256(bytes, 1));
  }
  PaintRecoveredRowPlain(row + c, line + 3 * c, width - c);
}
