// Sums of squared differences, four (SSE4.1) or eight (AVX2) 32-bit lanes at a time: the
// products of the even and the odd lanes are formed separately as exact 64-bit products
// (pmuldq) and summed in 64-bit lanes.
//
// One channel of eight pixels is every third of their 24 integers, which lie in three vectors of
// eight: lanes {0, 3, 6} of one, {1, 4, 7} of another and {2, 5} of the third (which one holds
// which depends on the channel). Two blends gather them into one vector, in some order, and the
// rest is the run kernel's.
#include "metrics/psnr/squared_differences.h"

#include "metrics/numerics/simd.h"

static_assert(sizeof(TRGBPixel) == 3 * sizeof(std::int32_t));

namespace {

std::int64_t Square(std::int32_t a, std::int32_t b) {
  const std::int64_t d =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  return d * d;
}

std::int64_t Baseline(const std::int32_t* a, const std::int32_t* b, std::int64_t count) {
  __m128i even = _mm_setzero_si128();
  __m128i odd = _mm_setzero_si128();
  std::int64_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
    even = _mm_add_epi64(even, _mm_mul_epi32(d, d));
    const __m128i high = _mm_srli_epi64(d, 32);
    odd = _mm_add_epi64(odd, _mm_mul_epi32(high, high));
  }
  const __m128i both = _mm_add_epi64(even, odd);
  std::int64_t sum = _mm_cvtsi128_si64(both) + _mm_extract_epi64(both, 1);
  for (; k < count; ++k)
    sum += Square(a[k], b[k]);
  return sum;
}

// Adds the squares of the eight differences d to the two 64-bit sums.
METRICS_AVX2 inline void AddSquares(__m256i d, __m256i& even, __m256i& odd) {
  even = _mm256_add_epi64(even, _mm256_mul_epi32(d, d));
  const __m256i high = _mm256_srli_epi64(d, 32);
  odd = _mm256_add_epi64(odd, _mm256_mul_epi32(high, high));
}

METRICS_AVX2 std::int64_t Total(__m256i even, __m256i odd) {
  const __m256i both = _mm256_add_epi64(even, odd);
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
  return _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1);
}

METRICS_AVX2 std::int64_t Avx2(const std::int32_t* a, const std::int32_t* b, std::int64_t count) {
  __m256i even = _mm256_setzero_si256();
  __m256i odd = _mm256_setzero_si256();
  std::int64_t k = 0;
  for (; k + 8 <= count; k += 8) {
    AddSquares(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k))),
               even, odd);
  }
  std::int64_t sum = Total(even, odd);
  for (; k < count; ++k)
    sum += Square(a[k], b[k]);
  return sum;
}

// A TRGBPixel is three integers (static_assert above): channel c of pixel k of a run is
// integer 3 k + c from its first R.
std::int64_t ChannelBaseline(const TRGBPixel* a, const TRGBPixel* b, std::int64_t count,
                             TChannel channel) {
  const std::int32_t* x = &a->R + static_cast<int>(channel);
  const std::int32_t* y = &b->R + static_cast<int>(channel);
  std::int64_t sum = 0;
  for (std::int64_t k = 0; k < count; ++k)
    sum += Square(x[3 * k], y[3 * k]);
  return sum;
}

// The channel of eight pixels from p, gathered into one vector.
METRICS_AVX2 inline __m256i Gather(const std::int32_t* p, const int (&offset)[3]) {
  const __m256i lanes_036 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + offset[0]));
  const __m256i lanes_147 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + offset[1]));
  const __m256i lanes_25 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + offset[2]));
  return _mm256_blend_epi32(_mm256_blend_epi32(lanes_036, lanes_147, 0x92), lanes_25, 0x24);
}

METRICS_AVX2 std::int64_t ChannelAvx2(const TRGBPixel* a, const TRGBPixel* b, std::int64_t count,
                                      TChannel channel) {
  // Integer 3 k + c of the block is channel c of pixel k; the vector at 8 v holds integers
  // 8 v .. 8 v + 7, whose lanes l with (8 v + l) mod 3 == c are those with l mod 3 == (c + v)
  // mod 3.
  const int c = static_cast<int>(channel);
  const int offset[3] = {8 * ((3 - c) % 3), 8 * ((4 - c) % 3), 8 * ((5 - c) % 3)};
  __m256i even = _mm256_setzero_si256();
  __m256i odd = _mm256_setzero_si256();
  std::int64_t k = 0;
  for (; k + 8 <= count; k += 8) {
    AddSquares(_mm256_sub_epi32(Gather(&a[k].R, offset), Gather(&b[k].R, offset)), even, odd);
  }
  return Total(even, odd) + ChannelBaseline(a + k, b + k, count - k, channel);
}

}  // namespace

std::int64_t SumSquaredDifferences(const std::int32_t* a, const std::int32_t* b, std::int64_t count,
                                   TSimdLevel level) {
  return level >= TSimdLevel::Avx2 ? Avx2(a, b, count) : Baseline(a, b, count);
}

std::int64_t SumSquaredDifferences(const std::int32_t* a, const std::int32_t* b,
                                   std::int64_t count) {
  return SumSquaredDifferences(a, b, count, SimdLevel());
}

std::int64_t SumSquaredChannelDifferences(const TRGBPixel* a, const TRGBPixel* b,
                                          std::int64_t count, TChannel channel, TSimdLevel level) {
  return level >= TSimdLevel::Avx2 ? ChannelAvx2(a, b, count, channel)
                                   : ChannelBaseline(a, b, count, channel);
}

std::int64_t SumSquaredChannelDifferences(const TRGBPixel* a, const TRGBPixel* b,
                                          std::int64_t count, TChannel channel) {
  return SumSquaredChannelDifferences(a, b, count, channel, SimdLevel());
}
