// The row kernels with 256-bit vectors: eight pixels of one column parity at a time, weights in
// single precision, N, S and e in double precision (four lanes at a time), exactly as the
// baseline kernels (see demosaic_rows.cpp for why double precision keeps every bit).
#include <cstdint>

#include "cfa/demosaic_rows.h"
#include "simd/targets.h"

namespace {

using V = __m256i;

MOSAICLAB_AVX2 inline V Load(const std::int32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}
MOSAICLAB_AVX2 inline void Store(std::int32_t* p, V v) {
  _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
}
MOSAICLAB_AVX2 inline V Sub(V a, V b) {
  return _mm256_sub_epi32(a, b);
}

MOSAICLAB_AVX2 inline V Permute(V v, int a, int b, int c, int d, int e, int f, int g, int h) {
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(a, b, c, d, e, f, g, h));
}

// Eight mosaic pixels at a time: G and C apart, then even and odd columns apart.
MOSAICLAB_AVX2 std::int32_t Split(const TCFASample* cfa, std::int32_t width, TSplitRows out) {
  const auto* in = reinterpret_cast<const std::int32_t*>(cfa);
  V bits = _mm256_setzero_si256();
  std::int32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    // The mosaic comes from memory once: ask for it well ahead (prefetches never fault).
    _mm_prefetch(reinterpret_cast<const char*>(in + 2 * c) + 2048, _MM_HINT_T0);
    const V a = Load(in + 2 * c), b = Load(in + 2 * c + 8);  // G0 C0 G1 C1 .. G7 C7
    bits = _mm256_or_si256(bits, _mm256_or_si256(a, b));
    const V pa = Permute(a, 0, 2, 4, 6, 1, 3, 5, 7), pb = Permute(b, 0, 2, 4, 6, 1, 3, 5, 7);
    const V g = _mm256_permute2x128_si256(pa, pb, 0x20);     // G0 .. G7
    const V s = _mm256_permute2x128_si256(pa, pb, 0x31);     // C0 .. C7
    const V d = Permute(Sub(g, s), 0, 2, 4, 6, 1, 3, 5, 7);  // even D, odd D
    const V gs = Permute(g, 0, 2, 4, 6, 1, 3, 5, 7);
    const V d16 = _mm256_packs_epi32(d, d);  // per half: its four D twice, in 16 bits
    const std::int32_t k = c / 2;
    const __m256 df = _mm256_cvtepi32_ps(d), gf = _mm256_cvtepi32_ps(gs);  // exact
    _mm_storeu_ps(out.dEven + k, _mm256_castps256_ps128(df));
    _mm_storeu_ps(out.dOdd + k, _mm256_extractf128_ps(df, 1));
    _mm_storeu_ps(out.gEven + k, _mm256_castps256_ps128(gf));
    _mm_storeu_ps(out.gOdd + k, _mm256_extractf128_ps(gf, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.dEven16 + k), _mm256_castsi256_si128(d16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out.dOdd16 + k), _mm256_extracti128_si256(d16, 1));
  }
  const __m128i folded =
      _mm_or_si128(_mm256_castsi256_si128(bits), _mm256_extracti128_si256(bits, 1));
  const std::int32_t vectorBits = _mm_cvtsi128_si32(folded) | _mm_extract_epi32(folded, 1) |
                                  _mm_extract_epi32(folded, 2) | _mm_extract_epi32(folded, 3);
  const std::int32_t k = c / 2;
  const TSplitRows rest = {out.dEven + k, out.dOdd + k,    out.gEven + k,
                           out.gOdd + k,  out.dEven16 + k, out.dOdd16 + k};
  return vectorBits | SplitRow(cfa + c, width - c, rest);
}

MOSAICLAB_AVX2 inline V Whole(const float* p) {
  return _mm256_cvttps_epi32(_mm256_loadu_ps(p));
}

// Output rows sixteen pixels (eight pairs of an even and an odd column) at a time, then one by
// one. A pair is six integers: even {missing, G, C}, odd {C, G, missing}, named a .. f; C is
// G - D of the split rows. Each 128-bit half of the vectors works four pairs: the unpacks give
// a0 b0 c0 d0 | e0 f0 a1 b1 | c1 d1 e1 f1, then the same for pairs 2 and 3; the low halves hold
// pairs 0 .. 3, the high ones pairs 4 .. 7. Every 16-byte piece of a row that starts on 16 bytes
// is aligned, for the stores that bypass the cache.
MOSAICLAB_AVX2 void Merge(const TMergeRows& in, TRGBPixel* out, std::int32_t width, bool stream) {
  auto* to = reinterpret_cast<std::int32_t*>(out);
  stream = stream && (reinterpret_cast<std::uintptr_t>(to) % 16) == 0;
  std::int32_t c = 0;
  for (; c + 16 <= width; c += 16) {
    const std::int32_t k = c / 2;
    const V b = Whole(in.gEven + k), e = Whole(in.gOdd + k);
    const V cc = _mm256_sub_epi32(b, Whole(in.dEven + k));
    const V d = _mm256_sub_epi32(e, Whole(in.dOdd + k));
    const V a = Load(in.missingEven + k), f = Load(in.missingOdd + k);
    const V abLow = _mm256_unpacklo_epi32(a, b), abHigh = _mm256_unpackhi_epi32(a, b);
    const V cdLow = _mm256_unpacklo_epi32(cc, d), cdHigh = _mm256_unpackhi_epi32(cc, d);
    const V efLow = _mm256_unpacklo_epi32(e, f), efHigh = _mm256_unpackhi_epi32(e, f);
    const V piece[6] = {
        _mm256_unpacklo_epi64(abLow, cdLow),      _mm256_blend_epi32(efLow, abLow, 0xcc),
        _mm256_unpackhi_epi64(cdLow, efLow),      _mm256_unpacklo_epi64(abHigh, cdHigh),
        _mm256_blend_epi32(efHigh, abHigh, 0xcc), _mm256_unpackhi_epi64(cdHigh, efHigh)};
    auto* t = reinterpret_cast<__m128i*>(to + 3 * c);
    if (stream) {
      for (int n = 0; n < 6; ++n) {
        _mm_stream_si128(t + n, _mm256_castsi256_si128(piece[n]));
        _mm_stream_si128(t + 6 + n, _mm256_extracti128_si256(piece[n], 1));
      }
    } else {
      for (int n = 0; n < 6; n += 2) {
        _mm256_storeu_si256(reinterpret_cast<V*>(t + n),
                            _mm256_permute2x128_si256(piece[n], piece[n + 1], 0x20));
        _mm256_storeu_si256(reinterpret_cast<V*>(t + 6 + n),
                            _mm256_permute2x128_si256(piece[n], piece[n + 1], 0x31));
      }
    }
  }
  if (stream) _mm_sfence();
  const std::int32_t k = c / 2;
  const TMergeRows rest = {in.dEven + k, in.dOdd + k,        in.gEven + k,
                           in.gOdd + k,  in.missingEven + k, in.missingOdd + k};
  MergeRow(rest, out + c, width - c, false);
}

// Sixteen 16-bit lanes at a time: no partial sum leaves 16 bits (see demosaic_rows.h).
MOSAICLAB_AVX2 inline V Load16(const std::int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
}
MOSAICLAB_AVX2 inline void Store16(std::int16_t* p, V v) {
  _mm256_storeu_si256(reinterpret_cast<V*>(p), v);
}
MOSAICLAB_AVX2 inline V Add16(V a, V b) {
  return _mm256_add_epi16(a, b);
}
MOSAICLAB_AVX2 inline V Sub16(V a, V b) {
  return _mm256_sub_epi16(a, b);
}
MOSAICLAB_AVX2 inline V Twice16(V a) {
  return _mm256_slli_epi16(a, 1);
}
MOSAICLAB_AVX2 inline V Four16(V a) {
  return _mm256_slli_epi16(a, 2);
}
MOSAICLAB_AVX2 inline V Five16(V a) {
  return _mm256_add_epi16(a, _mm256_slli_epi16(a, 2));
}

MOSAICLAB_AVX2 void Gradient5(const std::int16_t* up, const std::int16_t* mid,
                              const std::int16_t* down, TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; k += 16) {
    const V upL = Load16(up + k - 1), upC = Load16(up + k), upR = Load16(up + k + 1);
    const V mdL = Load16(mid + k - 1), mdR = Load16(mid + k + 1);
    const V dnL = Load16(down + k - 1), dnC = Load16(down + k), dnR = Load16(down + k + 1);
    const V across = Sub16(mdR, mdL);
    Store16(out.horizontal + k,
            _mm256_abs_epi16(Add16(Add16(Sub16(upR, upL), Sub16(dnR, dnL)), Twice16(across))));
    Store16(out.antiDiagonal + k, _mm256_abs_epi16(Add16(Add16(across, Twice16(Sub16(upR, dnL))),
                                                         Four16(Sub16(upC, dnC)))));
    Store16(out.diagonal + k, _mm256_abs_epi16(Add16(Add16(across, Twice16(Sub16(dnR, upL))),
                                                     Four16(Sub16(dnC, upC)))));
  }
}

MOSAICLAB_AVX2 void Gradient3(const std::int16_t* up, const std::int16_t* mid,
                              const std::int16_t* down, TGradientRow out, std::int32_t count) {
  for (std::int32_t k = 0; k < count; k += 16) {
    const V upL = Load16(up + k), upR = Load16(up + k + 1);
    const V dnL = Load16(down + k), dnR = Load16(down + k + 1);
    const V across = Sub16(Load16(mid + k + 1), Load16(mid + k));
    Store16(out.horizontal + k,
            _mm256_abs_epi16(
                Add16(Add16(Twice16(Sub16(upR, upL)), Twice16(Sub16(dnR, dnL))), Four16(across))));
    Store16(out.antiDiagonal + k, _mm256_abs_epi16(Add16(Add16(Sub16(upL, dnR), Twice16(across)),
                                                         Five16(Sub16(upR, dnL)))));
    Store16(out.diagonal + k, _mm256_abs_epi16(Add16(Add16(Sub16(dnL, upR), Twice16(across)),
                                                     Five16(Sub16(dnR, upL)))));
  }
}

// The single nearest to 1 / den: IEEE division is correctly rounded, and den < 2^24 converts
// exactly, so this equals NeighbourWeight(den) (checked for every den of the table in the tests).
MOSAICLAB_AVX2 void Weights(const std::int16_t* c, const std::int16_t* n, const std::int16_t* f,
                            float* out, std::int32_t count) {
  const V one = _mm256_set1_epi16(1);
  const __m256 unit = _mm256_set1_ps(1.0f);
  for (std::int32_t k = 0; k < count; k += 16) {
    const V den = Add16(Add16(one, Load16(c + k)), Add16(Twice16(Load16(n + k)), Load16(f + k)));
    const V low = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(den));
    const V high = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(den, 1));
    _mm256_storeu_ps(out + k, _mm256_div_ps(unit, _mm256_cvtepi32_ps(low)));
    _mm256_storeu_ps(out + k + 8, _mm256_div_ps(unit, _mm256_cvtepi32_ps(high)));
  }
}

MOSAICLAB_AVX2 inline __m256d Low(__m256 w) {
  return _mm256_cvtps_pd(_mm256_castps256_ps128(w));
}
MOSAICLAB_AVX2 inline __m256d High(__m256 w) {
  return _mm256_cvtps_pd(_mm256_extractf128_ps(w, 1));
}
MOSAICLAB_AVX2 inline __m256d Wide(const float* p) {
  return _mm256_cvtps_pd(_mm_loadu_ps(p));
}

// Four pixels from k in double precision, exactly as the reference (see demosaic_rows.cpp): N and
// S in the reference's order, e = N / S, x = (G - e) + 0.5 truncated.
MOSAICLAB_AVX2 inline __m128i EstimateExactly(const TEstimateRows& r, std::int32_t k, __m256d wUL,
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

MOSAICLAB_AVX2 inline __m256 Single(const float* p) {
  return _mm256_loadu_ps(p);
}

// Eight pixels from k in single precision first, an estimate of x only: with |D| <= 255 and
// every operation rounded once to 24 bits, N is off by at most 6 * 2^-24 * 255 * S, S by
// 5 * 2^-24 * S, N / S then by at most 12 * 255 * 2^-24 < 1.9e-4, and (G + 0.5) - e by a further
// 2^-15: below 2.2e-4 together. Where this x lies more than 2^-10 from every integer, the exact x
// lies strictly between the same two integers and truncates alike; otherwise the eight pixels
// are estimated again in double precision.
MOSAICLAB_AVX2 void Estimate(const TEstimateRows& r, std::int32_t* missing, std::int32_t count) {
  const __m256 margin = _mm256_set1_ps(1.0f / 1024.0f);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  for (std::int32_t k = 0; k < count; k += 8) {
    const __m256 wUL = _mm256_loadu_ps(r.upperLeft + k), wL = _mm256_loadu_ps(r.left + k);
    const __m256 wLL = _mm256_loadu_ps(r.lowerLeft + k), wUR = _mm256_loadu_ps(r.upperRight + k);
    const __m256 wR = _mm256_loadu_ps(r.right + k), wLR = _mm256_loadu_ps(r.lowerRight + k);
    __m256 N = _mm256_mul_ps(Single(r.d[0] + k), wUL);
    N = _mm256_add_ps(N, _mm256_mul_ps(Single(r.d[1] + k), wL));
    N = _mm256_add_ps(N, _mm256_mul_ps(Single(r.d[2] + k), wLL));
    N = _mm256_add_ps(N, _mm256_mul_ps(Single(r.d[0] + k + 1), wUR));
    N = _mm256_add_ps(N, _mm256_mul_ps(Single(r.d[1] + k + 1), wR));
    N = _mm256_add_ps(N, _mm256_mul_ps(Single(r.d[2] + k + 1), wLR));
    __m256 S = _mm256_add_ps(wUL, wL);
    S = _mm256_add_ps(S, wLL);
    S = _mm256_add_ps(S, wUR);
    S = _mm256_add_ps(S, wR);
    S = _mm256_add_ps(S, wLR);
    const __m256 half = _mm256_add_ps(Single(r.g + k), _mm256_set1_ps(0.5f));
    const __m256 x = _mm256_sub_ps(half, _mm256_div_ps(N, S));
    const __m256 off = _mm256_andnot_ps(
        sign, _mm256_sub_ps(x, _mm256_round_ps(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
    if (_mm256_movemask_ps(_mm256_cmp_ps(off, margin, _CMP_LE_OQ)) == 0) {
      Store(missing + k, _mm256_cvttps_epi32(x));
      continue;
    }
    const __m128i low =
        EstimateExactly(r, k, Low(wUL), Low(wL), Low(wLL), Low(wUR), Low(wR), Low(wLR));
    const __m128i high =
        EstimateExactly(r, k + 4, High(wUL), High(wL), High(wLL), High(wUR), High(wR), High(wLR));
    Store(missing + k, _mm256_set_m128i(high, low));
  }
}

}  // namespace

const TRowKernels kAvx2RowKernels = {.split = Split,
                                     .merge = Merge,
                                     .gradient5 = Gradient5,
                                     .gradient3 = Gradient3,
                                     .weights = Weights,
                                     .estimate = Estimate};
