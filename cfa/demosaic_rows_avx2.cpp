// The row kernels with 256-bit vectors: eight pixels of one column parity at a time, weights in
// single precision, N, S and e in double precision (four lanes at a time), exactly as the
// baseline kernels (see demosaic_rows.cpp for why double precision keeps every bit).
#include <immintrin.h>

#include "cfa/demosaic_rows.h"

#define MOSAICLAB_AVX2 __attribute__((target("avx2")))

namespace {

using V = __m256i;

MOSAICLAB_AVX2 inline V Load(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}
MOSAICLAB_AVX2 inline void Store(std::int32_t* p, V v) {
  _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
}
MOSAICLAB_AVX2 inline V Add(V a, V b) {
  return _mm256_add_epi32(a, b);
}
MOSAICLAB_AVX2 inline V Sub(V a, V b) {
  return _mm256_sub_epi32(a, b);
}
MOSAICLAB_AVX2 inline V Times2(V a) {
  return _mm256_slli_epi32(a, 1);
}
MOSAICLAB_AVX2 inline V Times4(V a) {
  return _mm256_slli_epi32(a, 2);
}
MOSAICLAB_AVX2 inline V Times5(V a) {
  return _mm256_add_epi32(a, _mm256_slli_epi32(a, 2));
}

MOSAICLAB_AVX2 void Gradient5(const std::int32_t* up, const std::int32_t* mid,
                              const std::int32_t* down, TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; k += 8) {
    const V upL = Load(up + k - 1), upC = Load(up + k), upR = Load(up + k + 1);
    const V mdL = Load(mid + k - 1), mdR = Load(mid + k + 1);
    const V dnL = Load(down + k - 1), dnC = Load(down + k), dnR = Load(down + k + 1);
    const V across = Sub(mdR, mdL);
    Store(out.horizontal + k,
          _mm256_abs_epi32(Add(Add(Sub(upR, upL), Sub(dnR, dnL)), Times2(across))));
    Store(out.antiDiagonal + k,
          _mm256_abs_epi32(Add(Add(across, Times2(Sub(upR, dnL))), Times4(Sub(upC, dnC)))));
    Store(out.diagonal + k,
          _mm256_abs_epi32(Add(Add(across, Times2(Sub(dnR, upL))), Times4(Sub(dnC, upC)))));
  }
}

MOSAICLAB_AVX2 void Gradient3(const std::int32_t* up, const std::int32_t* mid,
                              const std::int32_t* down, TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; k += 8) {
    const V upL = Load(up + k), upR = Load(up + k + 1);
    const V dnL = Load(down + k), dnR = Load(down + k + 1);
    const V across = Sub(Load(mid + k + 1), Load(mid + k));
    Store(out.horizontal + k,
          _mm256_abs_epi32(Add(Add(Times2(Sub(upR, upL)), Times2(Sub(dnR, dnL))), Times4(across))));
    Store(out.antiDiagonal + k,
          _mm256_abs_epi32(Add(Add(Sub(upL, dnR), Times2(across)), Times5(Sub(upR, dnL)))));
    Store(out.diagonal + k,
          _mm256_abs_epi32(Add(Add(Sub(dnL, upR), Times2(across)), Times5(Sub(dnR, upL)))));
  }
}

// The single nearest to 1 / den: IEEE division is correctly rounded, and den < 2^24 converts
// exactly, so this equals NeighbourWeight(den) (checked for every den of the table in the tests).
MOSAICLAB_AVX2 inline __m256 Weight(V c, V n, V f) {
  const V den = Add(Add(_mm256_set1_epi32(1), c), Add(Times2(n), f));
  return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(den));
}

MOSAICLAB_AVX2 inline __m256d Low(__m256 w) {
  return _mm256_cvtps_pd(_mm256_castps256_ps128(w));
}
MOSAICLAB_AVX2 inline __m256d High(__m256 w) {
  return _mm256_cvtps_pd(_mm256_extractf128_ps(w, 1));
}
MOSAICLAB_AVX2 inline __m256d Wide(const std::int32_t* p) {
  return _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Four pixels from k: N and S in the reference's order, e = N / S, x = (G - e) + 0.5 truncated.
MOSAICLAB_AVX2 inline __m128i Estimate(const TInterpolationRows& r, std::int32_t k, __m256d wUL,
                                       __m256d wL, __m256d wLL, __m256d wUR, __m256d wR,
                                       __m256d wLR) {
  __m256d N = _mm256_mul_pd(Wide(r.d[0] + k), wUL);
  N = _mm256_add_pd(N, _mm256_mul_pd(Wide(r.d[1] + k), wL));
  N = _mm256_add_pd(N, _mm256_mul_pd(Wide(r.d[2] + k), wLL));
  N = _mm256_add_pd(N, _mm256_mul_pd(Wide(r.d[0] + k + 1), wUR));
  N = _mm256_add_pd(N, _mm256_mul_pd(Wide(r.d[1] + k + 1), wR));
  N = _mm256_add_pd(N, _mm256_mul_pd(Wide(r.d[2] + k + 1), wLR));
  __m256d S = _mm256_add_pd(wUL, wL);
  S = _mm256_add_pd(S, wLL);
  S = _mm256_add_pd(S, wUR);
  S = _mm256_add_pd(S, wR);
  S = _mm256_add_pd(S, wLR);
  const __m256d e = _mm256_div_pd(N, S);
  const __m256d x = _mm256_add_pd(_mm256_sub_pd(Wide(r.g + k), e), _mm256_set1_pd(0.5));
  return _mm256_cvttpd_epi32(x);
}

MOSAICLAB_AVX2 void Interpolate(const TInterpolationRows& r, std::int32_t* missing,
                                std::int32_t count) {
  for (std::int32_t k = 0; k < count; k += 8) {
    const V ch = Load(r.centreH + k), ca = Load(r.centreA[2] + k), cd = Load(r.centreD[2] + k);
    const __m256 wUL = Weight(cd, Load(r.nearD[1] + k), Load(r.centreD[0] + k - 1));
    const __m256 wL = Weight(ch, Load(r.nearH + k), Load(r.centreH + k - 1));
    const __m256 wLL = Weight(ca, Load(r.nearA[3] + k), Load(r.centreA[4] + k - 1));
    const __m256 wUR = Weight(ca, Load(r.nearA[1] + k + 1), Load(r.centreA[0] + k + 1));
    const __m256 wR = Weight(ch, Load(r.nearH + k + 1), Load(r.centreH + k + 1));
    const __m256 wLR = Weight(cd, Load(r.nearD[3] + k + 1), Load(r.centreD[4] + k + 1));
    const __m128i low = Estimate(r, k, Low(wUL), Low(wL), Low(wLL), Low(wUR), Low(wR), Low(wLR));
    const __m128i high =
        Estimate(r, k + 4, High(wUL), High(wL), High(wLL), High(wUR), High(wR), High(wLR));
    Store(missing + k, _mm256_set_m128i(high, low));
  }
}

}  // namespace

const TRowKernels kAvx2RowKernels = {Gradient5, Gradient3, Interpolate};
