// Four (SSE4.1) or eight (AVX2) differences at a time; the products of the even and the odd
// 32-bit lanes are formed separately as exact 64-bit products (pmuldq) and summed in 64-bit
// lanes. Integer sums are exact in any order, so the result is the plain loop's.
#include "metrics/squared_differences.h"

#include <immintrin.h>

#include "simd/simd_level.h"

namespace {

// The subtraction is done in unsigned 32 bits and then read as signed, so it wraps like
// _mm_sub_epi32. Only after that is it widened and squared in 64 bits, which keeps the tail equal
// to the vector lanes.
std::int64_t Tail(const std::int32_t* a, const std::int32_t* b, std::int64_t count) {
  std::int64_t sum = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t d = static_cast<std::int32_t>(static_cast<std::uint32_t>(a[k]) -
                                                     static_cast<std::uint32_t>(b[k]));
    sum += d * d;
  }
  return sum;
}

}  // namespace

std::int64_t SumSquaredDifferencesSse41(const std::int32_t* a, const std::int32_t* b,
                                        std::int64_t count) {
  __m128i even = _mm_setzero_si128();
  __m128i odd = _mm_setzero_si128();
  std::int64_t k = 0;
  // Only whole groups of four are taken. With a count of 10, k runs 0 and 4, covering 8 values,
  // and Tail adds the last 2.
  for (; k + 4 <= count; k += 4) {
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k)));
    // _mm_mul_epi32 multiplies the signed low halves of each 64-bit lane, which are lanes 0 and 2.
    // Shifting d right by 32 brings lanes 1 and 3 down for the second product.
    even = _mm_add_epi64(even, _mm_mul_epi32(d, d));
    const __m128i high = _mm_srli_epi64(d, 32);
    odd = _mm_add_epi64(odd, _mm_mul_epi32(high, high));
  }
  const __m128i both = _mm_add_epi64(even, odd);
  // The two 64-bit lanes of both hold the vector sum; Tail adds the elements from k on.
  return _mm_cvtsi128_si64(both) + _mm_extract_epi64(both, 1) + Tail(a + k, b + k, count - k);
}

[[gnu::target("avx2")]] std::int64_t SumSquaredDifferencesAvx2(const std::int32_t* a,
                                                               const std::int32_t* b,
                                                               std::int64_t count) {
  __m256i even = _mm256_setzero_si256();
  __m256i odd = _mm256_setzero_si256();
  std::int64_t k = 0;
  // With a count of 10 there is one step of eight, and Tail adds the remaining 2.
  for (; k + 8 <= count; k += 8) {
    const __m256i d = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
    even = _mm256_add_epi64(even, _mm256_mul_epi32(d, d));
    const __m256i high = _mm256_srli_epi64(d, 32);
    odd = _mm256_add_epi64(odd, _mm256_mul_epi32(high, high));
  }
  const __m256i both = _mm256_add_epi64(even, odd);
  // The upper 128 bits are folded onto the lower, leaving two 64-bit lanes to add.
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
  return _mm_cvtsi128_si64(half) + _mm_extract_epi64(half, 1) + Tail(a + k, b + k, count - k);
}

std::int64_t SumSquaredDifferences(const std::int32_t* a, const std::int32_t* b,
                                   std::int64_t count) {
  // The choice follows SimdLevel() at each call. Both kernels give the same sum, since integer
  // addition is exact in any order.
  return SimdLevel() >= TSimdLevel::Avx2 ? SumSquaredDifferencesAvx2(a, b, count)
                                                : SumSquaredDifferencesSse41(a, b, count);
}
