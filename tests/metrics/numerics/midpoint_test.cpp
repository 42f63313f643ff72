// The near-midpoint test of the fast kernels: from 2^b units of the last place below a midpoint
// between floats to 2^b - 1 above it count as near, one unit more on either side does not,
// floats are never near; the vector forms agree with the scalar one lane by lane.
#include "metrics/numerics/midpoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "simd/simd_level.h"

namespace {

MOSAICLAB_AVX512 int Avx512Lanes(const double* v, int margin) {
  return NearFloatMidpoint(_mm512_loadu_pd(v), margin);
}

// The AVX2 form on v[0..3] and v[4..7]: for each of the eight values whether its place is 0, in
// value order, and the lanes NearLanes gives for both.
MOSAICLAB_AVX2 int Avx2Places(const double* v, int margin, unsigned* lanes) {
  const __m256i bits = FloatMidpointBits(_mm256_loadu_pd(v), _mm256_loadu_pd(v + 4), margin);
  alignas(32) std::uint32_t place[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(place), bits);
  constexpr int kValueOfPlace[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  int zero = 0;
  for (int p = 0; p < 8; ++p)
    zero |= (place[p] == 0) << kValueOfPlace[p];
  *lanes = NearLanes(bits);
  return zero;
}

TEST(NearFloatMidpointTest, MarginAroundMidpoints) {
  struct TValue {
    double v;
    bool near;
  };
  for (const int margin : {2, 10}) {
    std::vector<TValue> values;
    for (const float f : {1.0f, 1.5f, 3e-5f, 0x1p24f - 1, 123456.78f, 0x1.fffffep0f}) {
      const double midpoint = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2;
      const double ulp = std::nextafter(midpoint, INFINITY) - midpoint;
      for (const std::int64_t units : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}}) {
        values.push_back({midpoint + static_cast<double>(units) * ulp, true});
      }
      const double edge = std::ldexp(1.0, margin);
      values.push_back({midpoint + (edge - 1) * ulp, true});
      values.push_back({midpoint - edge * ulp, true});
      values.push_back({midpoint + edge * ulp, false});
      values.push_back({midpoint - (edge + 1) * ulp, false});
      values.push_back({static_cast<double>(f), false});
    }
    while (values.size() % 8 != 0)
      values.push_back({1.0, false});
    for (std::size_t k = 0; k < values.size(); ++k) {
      EXPECT_EQ(NearFloatMidpoint(values[k].v, margin), values[k].near)
          << values[k].v << " margin " << margin;
    }
    for (std::size_t k = 0; k < values.size(); k += 8) {
      double v[8];
      int scalar = 0;
      for (int l = 0; l < 8; ++l) {
        v[l] = values[k + l].v;
        scalar |= NearFloatMidpoint(v[l], margin) << l;
      }
      if (SimdLevelSupported(TSimdLevel::Avx512)) {
        EXPECT_EQ(Avx512Lanes(v, margin), scalar);
      }
      if (SimdLevelSupported(TSimdLevel::Avx2)) {
        unsigned lanes = 0;
        EXPECT_EQ(Avx2Places(v, margin, &lanes), scalar);
        EXPECT_EQ(lanes, static_cast<unsigned>((scalar | scalar >> 4) & 0xF));
      }
    }
  }
}

}  // namespace
