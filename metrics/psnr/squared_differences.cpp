// Sums of squared differences. The run of integers four (SSE4.1, the baseline) or eight (AVX2)
// lanes at a time: the products of the even and the odd 32-bit lanes are formed separately as
// exact 64-bit products (pmuldq) and summed in 64-bit lanes. AVX2 pays on pictures in the
// caches (Kodak's: 1.7 times the baseline); at 24 MP both read at the memory's speed. The
// channel of a pixel run is summed by plain code.
#include "metrics/psnr/squared_differences.h"

#include "simd/targets.h"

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

MOSAICLAB_AVX2 std::int64_t Avx2(const std::int32_t* a, const std::int32_t* b, std::int64_t count) {
  __m256i even = _mm256_setzero_si256();
  __m256i odd = _mm256_setzero_si256();
  std::int64_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i d = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
    even = _mm256_add_epi64(even, _mm256_mul_epi32(d, d));
    const __m256i high = _mm256_srli_epi64(d, 32);
    odd = _mm256_add_epi64(odd, _mm256_mul_epi32(high, high));
  }
  const __m256i both = _mm256_add_epi64(even, odd);
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
  std::int64_t sum = _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1);
  for (; k < count; ++k)
    sum += Square(a[k], b[k]);
  return sum;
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

// A TRGBPixel is three integers: channel c of pixel k of a run is integer 3 k + c from its
// first R.
std::int64_t SumSquaredChannelDifferences(const TRGBPixel* a, const TRGBPixel* b,
                                          std::int64_t count, TChannel channel) {
  const std::int32_t* x = &a->R + static_cast<int>(channel);
  const std::int32_t* y = &b->R + static_cast<int>(channel);
  std::int64_t sum = 0;
  for (std::int64_t k = 0; k < count; ++k)
    sum += Square(x[3 * k], y[3 * k]);
  return sum;
}
