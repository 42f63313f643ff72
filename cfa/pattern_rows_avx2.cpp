// The single-sample mosaic row with 256-bit vectors, 32 pixels a step.
#include <cstdint>
#include <numeric>

#include "cfa/pattern.h"
#include "cfa/pattern_rows.h"
#include "simd/targets.h"

// Each group of eight pixels is three loads of eight values (R, G, B of the group's pixels in
// turn); pixel i of the group keeps value e = 3 i + its channel, lane e % 8 of load e / 8: one
// lane permutation of each load and two blends. The groups' indices repeat with the tile: group
// g starts at tile column 8 g % columns. Four groups' lanes are masked to 8 bits and packed to
// 32 bytes.
MOSAICLAB_AVX2 void SamplePatternRowAvx2(const TCfaPattern& pattern, std::int32_t row,
                                         const TRGBPixel* original, std::uint8_t* mosaic,
                                         std::int32_t width) {
  const std::int32_t groups = std::lcm(pattern.TileColumns(), 8) / 8;  // at most 7
  __m256i lane[7], second[7], third[7];
  for (std::int32_t g = 0; g < groups; ++g) {
    alignas(32) std::int32_t e[8];
    for (std::int32_t i = 0; i < 8; ++i)
      e[i] = 3 * i + static_cast<std::int32_t>(pattern.At(row, 8 * g + i));
    const __m256i value = _mm256_load_si256(reinterpret_cast<const __m256i*>(e));
    lane[g] = _mm256_and_si256(value, _mm256_set1_epi32(7));
    second[g] = _mm256_cmpgt_epi32(value, _mm256_set1_epi32(7));
    third[g] = _mm256_cmpgt_epi32(value, _mm256_set1_epi32(15));
  }
  const auto* in = reinterpret_cast<const __m256i*>(original);
  const __m256i low = _mm256_set1_epi32(0xff);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::int32_t c = 0, g = 0;
  for (; c + 32 <= width; c += 32) {
    __m256i kept[4];
    for (std::int32_t k = 0; k < 4; ++k) {
      const __m256i* group = in + 3 * (c / 8 + k);
      __m256i v = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(group), lane[g]);
      v = _mm256_blendv_epi8(v, _mm256_permutevar8x32_epi32(_mm256_loadu_si256(group + 1), lane[g]),
                             second[g]);
      v = _mm256_blendv_epi8(v, _mm256_permutevar8x32_epi32(_mm256_loadu_si256(group + 2), lane[g]),
                             third[g]);
      kept[k] = _mm256_and_si256(v, low);
      g = g + 1 == groups ? 0 : g + 1;
    }
    // Per 128-bit half: words of groups 0, 1 then 2, 3; bytes of all four; the halves' 32-bit
    // runs put back in group order.
    const __m256i words01 = _mm256_packus_epi32(kept[0], kept[1]);
    const __m256i words23 = _mm256_packus_epi32(kept[2], kept[3]);
    const __m256i bytes = _mm256_packus_epi16(words01, words23);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mosaic + c),
                        _mm256_permutevar8x32_epi32(bytes, order));
  }
  SamplePatternColumns(pattern, row, original, mosaic, c, width);
}
