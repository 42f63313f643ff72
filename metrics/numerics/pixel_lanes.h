// Sixteen pixels of a run in AVX-512 vectors: their 48 integers in memory order in three vectors
// of sixteen lanes, and one channel of the sixteen gathered into one vector (channel c of pixel i
// is integer 3 i + c).
#pragma once

#include <array>
#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/numerics/lane_mask.h"
#include "simd/targets.h"

static_assert(sizeof(TRGBPixel) == 3 * sizeof(std::int32_t));

// The integers of pixels p[0] .. p[pixels - 1] (pixels at most 16), zero past them; a short
// block is read with masked loads, which touch no memory past the run.
MOSAICLAB_AVX512 inline void LoadPixels(const TRGBPixel* p, int pixels, __m512i (&v)[3]) {
  const std::int32_t* in = &p->R;
  for (int part = 0; part < 3; ++part) {
    v[part] = pixels == 16
                  ? _mm512_loadu_si512(in + 16 * part)
                  : _mm512_maskz_loadu_epi32(
                        static_cast<__mmask16>(FirstLanes(3 * pixels - 16 * part)), in + 16 * part);
  }
}

// Channel c of pixel i in lane i, from the three vectors of LoadPixels (or of values computed
// lane by lane from them): two permutes.
MOSAICLAB_AVX512 inline __m512i ChannelOfPixels(const __m512i (&v)[3], int c) {
  const __m512i index = _mm512_add_epi32(
      _mm512_setr_epi32(0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45),
      _mm512_set1_epi32(c));
  const __mmask16 in_third = _mm512_cmpge_epi32_mask(index, _mm512_set1_epi32(32));
  return _mm512_mask_permutexvar_epi32(_mm512_permutex2var_epi32(v[0], index, v[1]), in_third,
                                       index, v[2]);
}

// Eight pixels of a run in AVX2 vectors the same way: their 24 integers in memory order in three
// vectors of eight lanes (a short block read with masked loads, zero past it), channel c of the
// eight in one vector, and back: three vectors of eight pixels' channels (integers or floats)
// into memory order. Integer 3 i + c lies at place (3 i + c) mod 8 of vector (3 i + c) / 8, and
// as 3 is its own inverse mod 8, channel c's value of place q of a memory vector is that of
// pixel 3 (q - c) mod 8.
namespace pixel_lanes_detail {

// Which places of vector `part` hold channel c.
constexpr int Places(int part, int c) {
  int mask = 0;
  for (int i = 0; i < 8; ++i) {
    if ((3 * i + c) / 8 == part) mask |= 1 << ((3 * i + c) % 8);
  }
  return mask;
}

}  // namespace pixel_lanes_detail

MOSAICLAB_AVX2 inline void LoadPixels(const TRGBPixel* p, int pixels, __m256i (&v)[3]) {
  const std::int32_t* in = &p->R;
  for (int part = 0; part < 3; ++part) {
    v[part] = pixels == 8 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8 * part))
                          : _mm256_maskload_epi32(
                                in + 8 * part,
                                _mm256_cmpgt_epi32(_mm256_set1_epi32(3 * pixels - 8 * part),
                                                   _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  }
}

template <int c>
MOSAICLAB_AVX2 inline __m256i ChannelOfPixels(const __m256i (&v)[3]) {
  using pixel_lanes_detail::Places;
  const __m256i mixed =
      _mm256_blend_epi32(_mm256_blend_epi32(v[0], v[1], Places(1, c)), v[2], Places(2, c));
  return _mm256_permutevar8x32_epi32(
      mixed, _mm256_setr_epi32(c, 3 + c, (6 + c) % 8, (9 + c) % 8, (12 + c) % 8, (15 + c) % 8,
                               (18 + c) % 8, (21 + c) % 8));
}

MOSAICLAB_AVX2 inline void PixelsOfChannels(const __m256i (&channel)[3], __m256i (&v)[3]) {
  using pixel_lanes_detail::Places;
  __m256i placed[3];
  for (int c = 0; c < 3; ++c) {
    placed[c] = _mm256_permutevar8x32_epi32(
        channel[c],
        _mm256_setr_epi32((24 - 3 * c) % 8, (27 - 3 * c) % 8, (30 - 3 * c) % 8, (33 - 3 * c) % 8,
                          (36 - 3 * c) % 8, (39 - 3 * c) % 8, (42 - 3 * c) % 8, (45 - 3 * c) % 8));
  }
  v[0] = _mm256_blend_epi32(_mm256_blend_epi32(placed[0], placed[1], Places(0, 1)), placed[2],
                            Places(0, 2));
  v[1] = _mm256_blend_epi32(_mm256_blend_epi32(placed[0], placed[1], Places(1, 1)), placed[2],
                            Places(1, 2));
  v[2] = _mm256_blend_epi32(_mm256_blend_epi32(placed[0], placed[1], Places(2, 1)), placed[2],
                            Places(2, 2));
}

// The permute that packs the lanes of an eight-lane mask at the start of a vector of 32-bit
// lanes (in order; the lanes after them repeat lane 0): a table of the places of each mask's
// lanes, 2 KB. For four 64-bit lanes, the mask of their 32-bit halves (SpreadLanes).
namespace pixel_lanes_detail {

inline constexpr auto kPackPlaces = [] {
  std::array<std::array<std::uint8_t, 8>, 256> places{};
  for (int mask = 0; mask < 256; ++mask) {
    int count = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if (mask & (1 << lane)) places[mask][count++] = static_cast<std::uint8_t>(lane);
    }
  }
  return places;
}();

}  // namespace pixel_lanes_detail

MOSAICLAB_AVX2 inline __m256i PackLanes(unsigned mask) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(pixel_lanes_detail::kPackPlaces[mask & 0xFF].data())));
}

inline unsigned SpreadLanes(unsigned mask4) {
  return (mask4 & 1) * 3 | (mask4 & 2) * 6 | (mask4 & 4) * 12 | (mask4 & 8) * 24;
}
