// The per-channel sums in one pass. A run of pixels is a run of 3 count integers, channel c of
// pixel k at integer 3 k + c. Four pixels (SSE4.1) or eight (AVX2) are three vectors, and each
// lane of each vector always holds the same channel: the even and odd 32-bit lanes are squared
// apart as exact 64-bit products (pmuldq) and summed in 64-bit lanes per vector, and only at
// the end is each lane's sum given to its channel (lane j of vector v, even or odd, holds
// integer n v + 2 j + odd of every block of n = 12 or 24, whose channel is that modulo 3).
#include "metrics/psnr/channel_sums.h"

#include "metrics/psnr/psnr_value.h"
#include "metrics/psnr/squared_differences.h"
#include "simd/targets.h"

static_assert(sizeof(TRGBPixel) == 3 * sizeof(std::int32_t));

namespace {

// The rest of a run, plain.
void AddPlain(const TRGBPixel* a, const TRGBPixel* b, std::int64_t count, TChannelTotals& sums) {
  for (const TChannel channel : {TChannel::R, TChannel::G, TChannel::B})
    sums[static_cast<int>(channel)] += SumSquaredChannelDifferences(a, b, count, channel);
}

TChannelTotals Baseline(const TRGBPixel* a, const TRGBPixel* b, std::int64_t count) {
  const std::int32_t* x = &a->R;
  const std::int32_t* y = &b->R;
  __m128i even[3], odd[3];
  for (int v = 0; v < 3; ++v)
    even[v] = odd[v] = _mm_setzero_si128();
  std::int64_t k = 0;
  for (; k + 4 <= count; k += 4) {
    for (int v = 0; v < 3; ++v) {
      const __m128i d =
          _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 3 * k + 4 * v)),
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 3 * k + 4 * v)));
      even[v] = _mm_add_epi64(even[v], _mm_mul_epi32(d, d));
      const __m128i high = _mm_srli_epi64(d, 32);
      odd[v] = _mm_add_epi64(odd[v], _mm_mul_epi32(high, high));
    }
  }
  TChannelTotals sums{};
  for (int v = 0; v < 3; ++v) {
    alignas(16) std::int64_t lanes[2][2];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), even[v]);
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), odd[v]);
    for (int j = 0; j < 2; ++j) {
      for (int parity = 0; parity < 2; ++parity)
        sums[(4 * v + 2 * j + parity) % 3] += lanes[parity][j];
    }
  }
  AddPlain(a + k, b + k, count - k, sums);
  return sums;
}

MOSAICLAB_AVX2 TChannelTotals Avx2(const TRGBPixel* a, const TRGBPixel* b, std::int64_t count) {
  const std::int32_t* x = &a->R;
  const std::int32_t* y = &b->R;
  __m256i even[3], odd[3];
  for (int v = 0; v < 3; ++v)
    even[v] = odd[v] = _mm256_setzero_si256();
  std::int64_t k = 0;
  for (; k + 8 <= count; k += 8) {
    for (int v = 0; v < 3; ++v) {
      const __m256i d =
          _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 3 * k + 8 * v)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 3 * k + 8 * v)));
      even[v] = _mm256_add_epi64(even[v], _mm256_mul_epi32(d, d));
      const __m256i high = _mm256_srli_epi64(d, 32);
      odd[v] = _mm256_add_epi64(odd[v], _mm256_mul_epi32(high, high));
    }
  }
  TChannelTotals sums{};
  for (int v = 0; v < 3; ++v) {
    alignas(32) std::int64_t lanes[2][4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), even[v]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), odd[v]);
    for (int j = 0; j < 4; ++j) {
      for (int parity = 0; parity < 2; ++parity)
        sums[(8 * v + 2 * j + parity) % 3] += lanes[parity][j];
    }
  }
  AddPlain(a + k, b + k, count - k, sums);
  return sums;
}

}  // namespace

TChannelTotals SumSquaredDifferencesPerChannel(const TRGBPixel* a, const TRGBPixel* b,
                                               std::int64_t count, TSimdLevel level) {
  return level >= TSimdLevel::Avx2 ? Avx2(a, b, count) : Baseline(a, b, count);
}

TChannelTotals SumSquaredDifferencesPerChannel(const TRGBPixel* a, const TRGBPixel* b,
                                               std::int64_t count) {
  return SumSquaredDifferencesPerChannel(a, b, count, SimdLevel());
}

TChannelSums::TChannelSums(std::int32_t height, std::int32_t width, std::int32_t border)
    : rows_(height, width, border) {}

void TChannelSums::AddRows(const TRGBPixel* const* first, const TRGBPixel* const* second,
                           std::int32_t row, std::int32_t count) {
  const TMeasuredRegion& region = rows_.Region();
  rows_.Visit(row, count, [&](std::int32_t k) {
    const TChannelTotals row_sums = SumSquaredDifferencesPerChannel(
        first[k] + region.first_column, second[k] + region.first_column, region.Columns());
    for (int c = 0; c < 3; ++c)
      sums_[c] += row_sums[c];
  });
}

long double WindowPlanePSNR(const TChannelSums& sums, TChannel channel) {
  assert(sums.Rows().Border() == kWindowBorder);
  return PSNRFromSum(sums.Sum(channel), sums.Rows().Count(TRegionText::kWindow));
}

long double WindowColorPSNR(const TChannelSums& sums) {
  assert(sums.Rows().Border() == kWindowBorder);
  return PSNRFromSum(sums.Total(), 3 * sums.Rows().Count(TRegionText::kWindow));
}
