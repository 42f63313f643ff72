// The row kernels of the streamed bilinear reconstruction with 256-bit vectors.
#include <cstdint>

#include "cfa/bilinear_rows.h"
#include "cfa/bilinear_tent.h"
#include "simd/targets.h"

namespace {

using V = __m256i;

MOSAICLAB_AVX2 inline V Load(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}

// (a + b + c + d + 2) >> 2 of bytes, exactly, from their rounded pair means ab = (a + b + 1) >> 1
// and cd: with the pairs' floors fa = ab - la, fc = cd - lc (la, lc the low bits of a + b and
// c + d), the mean is (fa + fc + 1) >> 1, plus 1 when both pairs were odd and fa + fc is even.
MOSAICLAB_AVX2 inline V MeanOfFour(V a, V b, V ab, V c, V d, V cd) {
  const V one = _mm256_set1_epi8(1);
  const V la = _mm256_and_si256(_mm256_xor_si256(a, b), one);
  const V lc = _mm256_and_si256(_mm256_xor_si256(c, d), one);
  const V fa = _mm256_sub_epi8(ab, la);
  const V fc = _mm256_sub_epi8(cd, lc);
  const V carry = _mm256_andnot_si256(_mm256_xor_si256(fa, fc), _mm256_and_si256(la, lc));
  return _mm256_add_epi8(_mm256_avg_epu8(fa, fc), carry);
}

// Sixteen pixels' values in order (R0 G0 B0 R1 ..., 48 of them, value s of the step) are six
// vectors of eight: vector k holds values 8 k .. 8 k + 3 in its low half and 8 k + 4 .. 8 k + 7 in
// its high one. Each is one byte shuffle, within the halves, of a gathering vector whose two
// halves hold the bytes of four vectors' low and high halves: gathering vector q holds vectors
// 4 q .. 4 q + 3, byte 4 m + i of a half being value i of that half of vector 4 q + m. The
// gathering vectors are three byte shuffles, one per plane, of the planes' sixteen bytes in both
// halves: value s is byte s / 3 of plane s % 3.
struct TWiden {
  alignas(32) std::int8_t gather[2][3][32];  // [q][plane]
  alignas(32) std::int8_t spread[4][32];     // [m]
};

constexpr TWiden MakeWiden() {
  TWiden t{};
  for (int q = 0; q < 2; ++q)
    for (int plane = 0; plane < 3; ++plane)
      for (int half = 0; half < 2; ++half)
        for (int p = 0; p < 16; ++p) {
          const int vector = 4 * q + p / 4, value = 8 * vector + 4 * half + p % 4;
          const bool kept = vector < 6 && value % 3 == plane;
          t.gather[q][plane][16 * half + p] = static_cast<std::int8_t>(kept ? value / 3 : -1);
        }
  for (int m = 0; m < 4; ++m)
    for (int j = 0; j < 32; ++j)
      t.spread[m][j] = static_cast<std::int8_t>(j % 4 == 0 ? 4 * m + j % 16 / 4 : -1);
  return t;
}

constexpr TWiden kWiden = MakeWiden();

MOSAICLAB_AVX2 inline V Mask(const std::int8_t* bytes) {
  return _mm256_load_si256(reinterpret_cast<const V*>(bytes));
}

}  // namespace

MOSAICLAB_AVX2 void TentSumsAvx2(const std::uint8_t* const* rows, std::int32_t r,
                                 std::int32_t* vertical, std::int32_t* sums, std::int32_t first,
                                 std::int32_t end) {
  bilinear_tent::TentSums(rows, r, vertical, sums, first, end);
}

namespace {

MOSAICLAB_AVX2 inline V LoadInts(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}

// (n * m) >> kMeanShift of eight unsigned 32-bit lanes, the products in 64 bits: the even lanes
// and the odd ones apart.
MOSAICLAB_AVX2 inline V MultiplyShift(V n, V m) {
  const V even = _mm256_srli_epi64(_mm256_mul_epu32(n, m), kMeanShift);
  const V odd = _mm256_mul_epu32(_mm256_srli_epi64(n, 32), _mm256_srli_epi64(m, 32));
  return _mm256_blend_epi32(even, _mm256_slli_epi64(_mm256_srli_epi64(odd, kMeanShift), 32), 0xaa);
}

}  // namespace

// Eight pixels a step: each channel's values picked by the lane masks and divided; the three
// channels packed to bytes, four pixels' R, G, B in each 128-bit half, put in pixel order by a
// byte shuffle and widened to the twelve values of four pixels.
MOSAICLAB_AVX2 void TileMeansAvx2(const TMeanRows& rows, const TMeanGroup* groups,
                                  std::int32_t group_count, TRGBPixel* out, std::int32_t first,
                                  std::int32_t from, std::int32_t end) {
  const V order = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1));
  auto* values = reinterpret_cast<std::int32_t*>(out);
  std::int32_t x = from, g = (from - first) / 8 % group_count;
  for (; x + 8 <= end; x += 8) {
    const TMeanGroup& group = groups[g];
    V q[3];
    for (std::int32_t c = 0; c < 3; ++c) {
      V v = LoadInts(rows.source[c][0] + x);
      for (std::int32_t s = 1; s < rows.count[c]; ++s)
        v = _mm256_blendv_epi8(v, LoadInts(rows.source[c][s] + x), LoadInts(group.masks[c][s]));
      const V n = _mm256_add_epi32(_mm256_slli_epi32(v, 1), LoadInts(group.weights[c]));
      q[c] =
          MultiplyShift(n, LoadInts(reinterpret_cast<const std::int32_t*>(group.multipliers[c])));
    }
    const V bytes = _mm256_packus_epi16(_mm256_packus_epi32(q[0], q[1]),
                                        _mm256_packus_epi32(q[2], _mm256_setzero_si256()));
    const V pixels = _mm256_shuffle_epi8(bytes, order);
    std::int32_t* to = values + 3 * x;
    for (int half = 0; half < 2; ++half) {
      const __m128i four =
          half == 0 ? _mm256_castsi256_si128(pixels) : _mm256_extracti128_si256(pixels, 1);
      _mm256_storeu_si256(reinterpret_cast<V*>(to + 12 * half), _mm256_cvtepu8_epi32(four));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 12 * half + 8),
                       _mm_cvtepu8_epi32(_mm_srli_si128(four, 8)));
    }
    g = g + 1 == group_count ? 0 : g + 1;
  }
  TileMeansPlain(rows, groups, group_count, out, first, x, end);
}

// The 32 pixels from column x: the three colours' means on bytes, then each half of sixteen
// pixels broadcast to both 128-bit halves of a vector and widened by byte shuffles into 48
// values. `green_lanes`: the lanes of G, column x first.
template <bool kAligned>
MOSAICLAB_AVX2 inline void BayerStep(const std::uint8_t* up, const std::uint8_t* at,
                                     const std::uint8_t* down, V green_lanes, bool red_own,
                                     std::int32_t* values) {
  const V above = Load(up), below = Load(down);
  const V left = Load(at - 1), centre = Load(at), right = Load(at + 1);
  const V upright = _mm256_avg_epu8(above, below);
  const V across = _mm256_avg_epu8(left, right);
  const V cross = MeanOfFour(above, below, upright, left, right, across);
  const V up_left = Load(up - 1), up_right = Load(up + 1);
  const V down_left = Load(down - 1), down_right = Load(down + 1);
  const V diagonal = MeanOfFour(up_left, up_right, _mm256_avg_epu8(up_left, up_right), down_left,
                                down_right, _mm256_avg_epu8(down_left, down_right));
  const V own = _mm256_blendv_epi8(centre, across, green_lanes);
  const V green = _mm256_blendv_epi8(cross, centre, green_lanes);
  const V other = _mm256_blendv_epi8(diagonal, upright, green_lanes);
  const V rgb[3] = {red_own ? own : other, green, red_own ? other : own};
  V halves[2][3];
  for (int p = 0; p < 3; ++p) {
    halves[0][p] = _mm256_permute2x128_si256(rgb[p], rgb[p], 0x00);
    halves[1][p] = _mm256_permute2x128_si256(rgb[p], rgb[p], 0x11);
  }
  V* to = reinterpret_cast<V*>(values);
  for (int half = 0; half < 2; ++half) {
    const V* planes = halves[half];
    for (int q = 0; q < 2; ++q) {
      V gathered = _mm256_shuffle_epi8(planes[0], Mask(kWiden.gather[q][0]));
      gathered =
          _mm256_or_si256(gathered, _mm256_shuffle_epi8(planes[1], Mask(kWiden.gather[q][1])));
      gathered =
          _mm256_or_si256(gathered, _mm256_shuffle_epi8(planes[2], Mask(kWiden.gather[q][2])));
      for (int m = 0; m < (q == 0 ? 4 : 2); ++m) {
        const V pixels = _mm256_shuffle_epi8(gathered, Mask(kWiden.spread[m]));
        if (kAligned)
          _mm256_store_si256(to + 6 * half + 4 * q + m, pixels);
        else
          _mm256_storeu_si256(to + 6 * half + 4 * q + m, pixels);
      }
    }
  }
}

// 32 pixels a step, stored on 32-byte boundaries from the first such boundary of the row; the
// pixels before it and the last ones are one step each, overlapping the others (the same
// values written twice). The next row to come, when given, is brought into the caches a step at
// a time as the row is worked.
MOSAICLAB_AVX2 void BayerPixelsAvx2(const std::uint8_t* up, const std::uint8_t* at,
                                    const std::uint8_t* down, bool green_even, bool red_own,
                                    TRGBPixel* out, std::int32_t width, const std::uint8_t* ahead) {
  if (width < 32) return BayerPixelsPlain(up, at, down, green_even, red_own, out, 0, width);
  const V even = _mm256_set1_epi16(0x00ff);
  const V odd = _mm256_xor_si256(even, _mm256_set1_epi8(-1));
  // The G lanes of a step from an even column and from an odd one.
  const V lanes_even = green_even ? even : odd, lanes_odd = green_even ? odd : even;
  auto* values = reinterpret_cast<std::int32_t*>(out);
  std::int32_t x = 0;
  while (reinterpret_cast<std::uintptr_t>(out + x) % 32 != 0 && x < 8)
    ++x;
  if (x == 8) x = 0;  // pixels not on 4-byte boundaries: every step unaligned
  if (x > 0) BayerStep<false>(up, at, down, lanes_even, red_own, values);
  const bool aligned = reinterpret_cast<std::uintptr_t>(out + x) % 32 == 0;
  const V lanes = x % 2 == 0 ? lanes_even : lanes_odd;  // steps of 32 keep the column's parity
  for (; x + 32 <= width; x += 32) {
    if (ahead != nullptr) __builtin_prefetch(ahead + x);
    if (aligned)
      BayerStep<true>(up + x, at + x, down + x, lanes, red_own, values + 3 * x);
    else
      BayerStep<false>(up + x, at + x, down + x, lanes, red_own, values + 3 * x);
  }
  if (x < width) {
    x = width - 32;
    BayerStep<false>(up + x, at + x, down + x, x % 2 == 0 ? lanes_even : lanes_odd, red_own,
                     values + 3 * x);
  }
}
