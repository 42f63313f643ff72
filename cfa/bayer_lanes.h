// Sixteen-bit integer lanes for the Bayer row kernels: the kernels are written once over a lane
// type `V` (cfa/bayer_rows.inc) and compiled for two widths, eight lanes with the baseline's SSE4.2
// (TLanes128) and sixteen with AVX2 (TLanes256). Every operation is exact integer arithmetic on
// 16-bit lanes (wrapping, though the kernels keep every value in range), so both widths give the
// same bits. Loads and stores are unaligned.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "simd/targets.h"

struct TLanes128 {
  static constexpr std::int32_t kCount = 8;
  __m128i v;

  static TLanes128 Load(const std::int16_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  static TLanes128 Fill(std::int16_t x) { return {_mm_set1_epi16(x)}; }
  // All bits set in the lanes of parity `parity` (lane 0 is even), clear in the others.
  static TLanes128 Parity(std::int32_t parity) {
    return {_mm_set1_epi32(parity == 0 ? 0x0000ffff : static_cast<std::int32_t>(0xffff0000u))};
  }
  void Store(std::int16_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

inline TLanes128 operator+(TLanes128 a, TLanes128 b) {
  return {_mm_add_epi16(a.v, b.v)};
}
inline TLanes128 operator-(TLanes128 a, TLanes128 b) {
  return {_mm_sub_epi16(a.v, b.v)};
}
inline TLanes128 operator*(TLanes128 a, std::int16_t k) {
  return {_mm_mullo_epi16(a.v, _mm_set1_epi16(k))};
}
inline TLanes128 ShiftRight(TLanes128 a, int n) {  // arithmetic
  return {_mm_srai_epi16(a.v, n)};
}
inline TLanes128 Abs(TLanes128 a) {
  return {_mm_abs_epi16(a.v)};
}
// All bits set where a < b.
inline TLanes128 Less(TLanes128 a, TLanes128 b) {
  return {_mm_cmpgt_epi16(b.v, a.v)};
}
// a where the mask is set, b elsewhere.
inline TLanes128 Select(TLanes128 mask, TLanes128 a, TLanes128 b) {
  return {_mm_blendv_epi8(b.v, a.v, mask.v)};
}
// floor(n / d) clamped to 0..255, for d = 16, 24 or 48 and any n.
template <int d>
inline TLanes128 DivideClamped(TLanes128 n) {
  static_assert(d == 16 || d == 24 || d == 48);
  const __m128i v =
      _mm_min_epi16(_mm_max_epi16(n.v, _mm_setzero_si128()), _mm_set1_epi16(256 * d - 1));
  if constexpr (d == 16) return {_mm_srli_epi16(v, 4)};
  // d = 8 * 3 or 16 * 3: the shift, then u / 3 = (u * 21846) >> 16 exactly for u < 32768.
  const __m128i u = _mm_srli_epi16(v, d == 24 ? 3 : 4);
  return {_mm_mulhi_epu16(u, _mm_set1_epi16(21846))};
}
// 144 s + 3 t + a + b + 72 in 32 bits, clamped to 0 .. 256 * 144 - 1, from the interleaved pairs
// (s, t) and (a, b).
inline __m128i Sum144(__m128i st, __m128i ab) {
  const __m128i v = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(st, _mm_set1_epi32(144 | 3 << 16)),
                                                _mm_madd_epi16(ab, _mm_set1_epi16(1))),
                                  _mm_set1_epi32(72));
  return _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), _mm_set1_epi32(256 * 144 - 1));
}
// floor((144 s + 3 t + a + b + 72) / 144) clamped to 0..255, the sum taken in 32 bits.
inline TLanes128 Rounded144(TLanes128 s, TLanes128 t, TLanes128 a, TLanes128 b) {
  const __m128i lo = Sum144(_mm_unpacklo_epi16(s.v, t.v), _mm_unpacklo_epi16(a.v, b.v));
  const __m128i hi = Sum144(_mm_unpackhi_epi16(s.v, t.v), _mm_unpackhi_epi16(a.v, b.v));
  // v / 144 = (v >> 4) / 9, and u / 9 = (u * 7282) >> 16 exactly for u < 32768.
  const __m128i u = _mm_srli_epi16(_mm_packus_epi32(lo, hi), 4);
  return {_mm_mulhi_epu16(u, _mm_set1_epi16(7282))};
}
// The lanes (each 0..255) as kCount bytes.
inline void StoreBytes(std::uint8_t* p, TLanes128 a) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(a.v, a.v));
}
// Lanes of the even and of the odd columns (each 0..255) as 2 kCount bytes in column order.
inline void StoreInterleavedBytes(std::uint8_t* p, TLanes128 even, TLanes128 odd) {
  const __m128i bytes =
      _mm_packus_epi16(_mm_unpacklo_epi16(even.v, odd.v), _mm_unpackhi_epi16(even.v, odd.v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
}

// Mosaic bytes to 16-bit lanes: kCount samples widened; 2 kCount samples split into their even
// and odd columns.
inline void WidenBytes(TLanes128, const std::uint8_t* in, std::int16_t* out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvtepu8_epi16(bytes));
}
inline void SplitBytes(TLanes128, const std::uint8_t* in, std::int16_t* even, std::int16_t* odd) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(even), _mm_and_si128(bytes, _mm_set1_epi16(0xff)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(odd), _mm_srli_epi16(bytes, 8));
}

struct TLanes256 {
  static constexpr std::int32_t kCount = 16;
  __m256i v;

  MOSAICLAB_AVX2 static TLanes256 Load(const std::int16_t* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  MOSAICLAB_AVX2 static TLanes256 Fill(std::int16_t x) { return {_mm256_set1_epi16(x)}; }
  MOSAICLAB_AVX2 static TLanes256 Parity(std::int32_t parity) {
    return {_mm256_set1_epi32(parity == 0 ? 0x0000ffff : static_cast<std::int32_t>(0xffff0000u))};
  }
  MOSAICLAB_AVX2 void Store(std::int16_t* p) const {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
  }
};

MOSAICLAB_AVX2 inline TLanes256 operator+(TLanes256 a, TLanes256 b) {
  return {_mm256_add_epi16(a.v, b.v)};
}
MOSAICLAB_AVX2 inline TLanes256 operator-(TLanes256 a, TLanes256 b) {
  return {_mm256_sub_epi16(a.v, b.v)};
}
MOSAICLAB_AVX2 inline TLanes256 operator*(TLanes256 a, std::int16_t k) {
  return {_mm256_mullo_epi16(a.v, _mm256_set1_epi16(k))};
}
MOSAICLAB_AVX2 inline TLanes256 ShiftRight(TLanes256 a, int n) {
  return {_mm256_srai_epi16(a.v, n)};
}
MOSAICLAB_AVX2 inline TLanes256 Abs(TLanes256 a) {
  return {_mm256_abs_epi16(a.v)};
}
MOSAICLAB_AVX2 inline TLanes256 Less(TLanes256 a, TLanes256 b) {
  return {_mm256_cmpgt_epi16(b.v, a.v)};
}
MOSAICLAB_AVX2 inline TLanes256 Select(TLanes256 mask, TLanes256 a, TLanes256 b) {
  return {_mm256_blendv_epi8(b.v, a.v, mask.v)};
}
template <int d>
MOSAICLAB_AVX2 inline TLanes256 DivideClamped(TLanes256 n) {
  static_assert(d == 16 || d == 24 || d == 48);
  const __m256i v = _mm256_min_epi16(_mm256_max_epi16(n.v, _mm256_setzero_si256()),
                                     _mm256_set1_epi16(256 * d - 1));
  if constexpr (d == 16) return {_mm256_srli_epi16(v, 4)};
  const __m256i u = _mm256_srli_epi16(v, d == 24 ? 3 : 4);
  return {_mm256_mulhi_epu16(u, _mm256_set1_epi16(21846))};
}
MOSAICLAB_AVX2 inline __m256i Sum144(__m256i st, __m256i ab) {
  const __m256i v =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(st, _mm256_set1_epi32(144 | 3 << 16)),
                                        _mm256_madd_epi16(ab, _mm256_set1_epi16(1))),
                       _mm256_set1_epi32(72));
  return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()),
                          _mm256_set1_epi32(256 * 144 - 1));
}
MOSAICLAB_AVX2 inline TLanes256 Rounded144(TLanes256 s, TLanes256 t, TLanes256 a, TLanes256 b) {
  // Unpacking and packing within each 128-bit half keep the lanes in order.
  const __m256i lo = Sum144(_mm256_unpacklo_epi16(s.v, t.v), _mm256_unpacklo_epi16(a.v, b.v));
  const __m256i hi = Sum144(_mm256_unpackhi_epi16(s.v, t.v), _mm256_unpackhi_epi16(a.v, b.v));
  const __m256i u = _mm256_srli_epi16(_mm256_packus_epi32(lo, hi), 4);
  return {_mm256_mulhi_epu16(u, _mm256_set1_epi16(7282))};
}
MOSAICLAB_AVX2 inline void StoreBytes(std::uint8_t* p, TLanes256 a) {
  const __m128i bytes =
      _mm_packus_epi16(_mm256_castsi256_si128(a.v), _mm256_extracti128_si256(a.v, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
}
MOSAICLAB_AVX2 inline void StoreInterleavedBytes(std::uint8_t* p, TLanes256 even, TLanes256 odd) {
  const __m256i bytes = _mm256_packus_epi16(_mm256_unpacklo_epi16(even.v, odd.v),
                                            _mm256_unpackhi_epi16(even.v, odd.v));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), bytes);
}

MOSAICLAB_AVX2 inline void WidenBytes(TLanes256, const std::uint8_t* in, std::int16_t* out) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepu8_epi16(bytes));
}
MOSAICLAB_AVX2 inline void SplitBytes(TLanes256, const std::uint8_t* in, std::int16_t* even,
                                      std::int16_t* odd) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(even),
                      _mm256_and_si256(bytes, _mm256_set1_epi16(0xff)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd), _mm256_srli_epi16(bytes, 8));
}

// Planar bytes to pixels: 16 pixels {r[i], g[i], b[i]} as TRGBPixel's three 32-bit channels.
// The 48 channel bytes in pixel order are gathered by one byte shuffle of each plane per 16
// bytes, then widened to 32 bits.
struct TPackMasks {
  std::int8_t at[3][3][16];  // [16-byte block][plane][byte]: the plane's byte, or -1 for none
};
constexpr TPackMasks MakePackMasks() {
  TPackMasks masks{};
  for (int block = 0; block < 3; ++block)
    for (int plane = 0; plane < 3; ++plane)
      for (int j = 0; j < 16; ++j) {
        const int at = 16 * block + j;
        masks.at[block][plane][j] = static_cast<std::int8_t>(at % 3 == plane ? at / 3 : -1);
      }
  return masks;
}
inline constexpr TPackMasks kPackMasks = MakePackMasks();

inline __m128i PackedBlock(int block, __m128i r, __m128i g, __m128i b) {
  const auto mask = [block](int plane) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPackMasks.at[block][plane]));
  };
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, mask(0)), _mm_shuffle_epi8(g, mask(1))),
                      _mm_shuffle_epi8(b, mask(2)));
}

inline void StorePixels16(TLanes128, const std::uint8_t* r, const std::uint8_t* g,
                          const std::uint8_t* b, TRGBPixel* out) {
  static_assert(sizeof(TRGBPixel) == 12, "R, G, B as three packed 32-bit channels");
  const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r));
  const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g));
  const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  auto* to = reinterpret_cast<__m128i*>(out);
  for (int block = 0; block < 3; ++block) {
    const __m128i packed = PackedBlock(block, vr, vg, vb);
    _mm_storeu_si128(to + 4 * block, _mm_cvtepu8_epi32(packed));
    _mm_storeu_si128(to + 4 * block + 1, _mm_cvtepu8_epi32(_mm_srli_si128(packed, 4)));
    _mm_storeu_si128(to + 4 * block + 2, _mm_cvtepu8_epi32(_mm_srli_si128(packed, 8)));
    _mm_storeu_si128(to + 4 * block + 3, _mm_cvtepu8_epi32(_mm_srli_si128(packed, 12)));
  }
}

// Each 32-byte output (eight channels) is shuffled out of the three planes, each broadcast to
// both halves, with zeros for the upper three bytes of every channel.
struct TWideMasks {
  std::int8_t at[6][3][32];  // [32-byte output][plane][byte]
};
constexpr TWideMasks MakeWideMasks() {
  TWideMasks masks{};
  for (int out = 0; out < 6; ++out)
    for (int plane = 0; plane < 3; ++plane)
      for (int j = 0; j < 32; ++j) {
        const int channel = 8 * out + j / 4;  // of the 48 channels of 16 pixels
        masks.at[out][plane][j] =
            static_cast<std::int8_t>(j % 4 == 0 && channel % 3 == plane ? channel / 3 : -1);
      }
  return masks;
}
inline constexpr TWideMasks kWideMasks = MakeWideMasks();

MOSAICLAB_AVX2 inline void StorePixels16(TLanes256, const std::uint8_t* r, const std::uint8_t* g,
                                         const std::uint8_t* b, TRGBPixel* out) {
  const __m256i vr =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
  const __m256i vg =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(g)));
  const __m256i vb =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
  auto* to = reinterpret_cast<__m256i*>(out);
  for (int k = 0; k < 6; ++k) {
    const auto* mask = reinterpret_cast<const __m256i*>(kWideMasks.at[k]);
    const __m256i v =
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(vr, _mm256_loadu_si256(mask)),
                                        _mm256_shuffle_epi8(vg, _mm256_loadu_si256(mask + 1))),
                        _mm256_shuffle_epi8(vb, _mm256_loadu_si256(mask + 2)));
    _mm256_storeu_si256(to + k, v);
  }
}
