// The single-precision running sum as integer additions.
//
// While the sum s lies in one binade [2^(e-1), 2^e), its floats are the multiples of the step
// u = 2^(e-24), and s = m u with m an integer in [2^23, 2^24). For the next term T >= 0 let
// q = T / u and n the integer nearest q. The definition rounds s + T = (m + q) u to extended
// (64-bit significand: within the binade a step of 2^-40 u, so the value moves by 2^-41 u at
// most), then to single.
//  (a) If q lies farther than 2^-41 from every half-integer and m + n < 2^24, the extended
//      rounding neither reaches nor crosses a midpoint between floats, and the nearest float to
//      the exact sum is (m + n) u: the new sum is m + n steps, an integer addition. (As m + q
//      lies within 1/2 of m + n, it stays below 2^24 - 1/2, inside the binade, where the floats
//      are u apart.)
//  (b) If q = f + 1/2 exactly, s + T is a multiple of u/2 within the binade, held exactly in
//      extended, and the rounding to single is a tie: to the even of m + f and m + f + 1 (the
//      float's significand is m), provided that stays below 2^24.
//  (c) Otherwise (q within 2^-41 of a half-integer but not on one, or m reaching 2^24, where the
//      step doubles) the term goes the general way below.
// A kRounded or kApproximate double d stands for a term T with |d - T| <= 2^-50 d; in (a),
// n < 2^23 (m >= 2^23), so q moves by less than 2^-27 and the margin of (a) becomes
// 2^-27 + 2^-41 < kMargin; (b) needs the exact term, which only a whole kRounded double is. One
// margin, kMargin = 2^-26, serves every kind.
//
// A block of terms that all fall under (a) or (b) adds its increments at once: m only grows, so
// the block stays in the binade when its last m does, and the increments (n, or f for a tie)
// are whole numbers whose sum the doubles hold exactly. A tie adds b = (m + f) mod 2 more, which
// depends on the m before it: after a tie m is even, so for the ties at places p1 < p2 < ... of
// the block, with P(p) the parity of the increments up to and including place p,
//   b1 = (m0 + P(p1)) mod 2,   bj = P(pj) xor P(p(j-1)),
// a few bit operations per tie. The blocks at a binade crossing, and those with a term under
// (c), go a term at a time, where the integer step of (a) and (b) applies again except for (c).
//
// The general way: an exact term by the definition; another by v = s + d in double, within half
// a unit of its last place of s + d and so within 8.5 units of s + T (2^-50 d <= 2^-50 v, below
// 8 units), with the extended rounding 2^-11 units more: when v lies 16 units or more from every
// midpoint between floats, the definition's value is float(v); otherwise the caller adds the
// exact term.
// The first terms (the sum 0, or below 2^-64) go the general way too.
#include "metrics/numerics/single_sum.h"

#include <cmath>

#include "metrics/numerics/lane_mask.h"
#include "metrics/numerics/midpoint.h"
#include "simd/targets.h"

namespace {

constexpr double kMargin = 0x1p-26;
constexpr double kTop = 0x1p24;        // m stays below it within a binade
constexpr float kSmallest = 0x1p-64f;  // below it the general way; the scaling is then exact

bool IsExact(double term, TTermKind kind) {
  return kind == TTermKind::kExact || (kind == TTermKind::kRounded && term == std::trunc(term));
}

// One term the general way; false (sum unchanged) when the caller must add the exact term.
bool GeneralStep(float& sum, double term, TTermKind kind) {
  if (IsExact(term, kind)) {
    sum = AddToSingle(sum, term);
    return true;
  }
  const double v = static_cast<double>(sum) + term;
  if (NearFloatMidpoint(v, 4)) return false;  // within 16 units
  sum = static_cast<float>(v);
  return true;
}

// The binade of a sum of at least kSmallest: s = m u.
struct TBinade {
  double scale;  // 1 / u
  double unit;   // u
  std::int64_t m;
};

TBinade BinadeOf(float sum) {
  int e = 0;
  std::frexp(sum, &e);  // sum in [2^(e-1), 2^e)
  return {std::ldexp(1.0, 24 - e), std::ldexp(1.0, e - 24),
          static_cast<std::int64_t>(std::ldexp(static_cast<double>(sum), 24 - e))};
}

// A term at a time: the integer step while it applies, the general way between.
std::int32_t AddBaseline(float& sum, const double* terms, std::int32_t n, TTermKind kind) {
  std::int32_t k = 0;
  while (k < n) {
    if (sum >= kSmallest) {
      const TBinade binade = BinadeOf(sum);
      std::int64_t m = binade.m;
      for (; k < n; ++k) {
        const double q = terms[k] * binade.scale;
        const double nearest = std::nearbyint(q);
        const double off = std::fabs(q - nearest);  // exact
        std::int64_t next = 0;
        if (off < 0.5 - kMargin && nearest < kTop) {  // (a)
          next = m + static_cast<std::int64_t>(nearest);
        } else if (off == 0.5 && q < kTop && IsExact(terms[k], kind)) {  // (b)
          next = m + static_cast<std::int64_t>(q - 0.5);
          next += next & 1;
        } else {
          break;
        }
        if (next >= static_cast<std::int64_t>(kTop)) break;
        m = next;
      }
      sum = static_cast<float>(static_cast<double>(m) * binade.unit);  // exact
      if (k == n) break;
    }
    if (!GeneralStep(sum, terms[k], kind)) return k;
    ++k;
  }
  return n;
}

// Blocks of 64 terms, eight at a time (the lanes past the end read as 0, which adds nothing).
MOSAICLAB_AVX512 std::int32_t AddAvx512(float& sum, const double* terms, std::int32_t n,
                                        TTermKind kind) {
  constexpr std::int32_t kBlock = 64;
  std::int32_t k = 0;
  while (k < n) {
    const std::int32_t count = n - k < kBlock ? n - k : kBlock;
    if (sum >= kSmallest) {
      const TBinade binade = BinadeOf(sum);
      const __m512d scale = _mm512_set1_pd(binade.scale);
      const __m512d half = _mm512_set1_pd(0.5);
      __m512d total = _mm512_setzero_pd();
      __mmask8 unsettled = 0;
      std::uint64_t ties = 0, odd = 0;
      for (std::int32_t v = 0; v < count; v += 8) {
        const __m512d term =
            count - v >= 8 ? _mm512_loadu_pd(terms + k + v)
                           : _mm512_maskz_loadu_pd(static_cast<__mmask8>(FirstLanes(count - v, 8)),
                                                   terms + k + v);
        const __m512d q = _mm512_mul_pd(term, scale);
        const __m512d nearest =
            _mm512_roundscale_pd(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m512d off = _mm512_abs_pd(_mm512_sub_pd(q, nearest));
        __mmask8 tie = _mm512_cmp_pd_mask(off, half, _CMP_EQ_OQ);
        if (kind == TTermKind::kRounded) {  // a tie needs the exact term: a whole one
          tie &= _mm512_cmp_pd_mask(
              term, _mm512_roundscale_pd(term, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC), _CMP_EQ_OQ);
        } else if (kind == TTermKind::kApproximate) {
          tie = 0;
        }
        unsettled |=
            _mm512_mask_cmp_pd_mask(static_cast<__mmask8>(~tie), off, _mm512_set1_pd(0.5 - kMargin),
                                    _CMP_NLT_UQ);  // NaN too
        const __m512d increment = _mm512_mask_sub_pd(nearest, tie, q, half);
        total = _mm512_add_pd(total, increment);
        // The parity of a whole increment below 2^52 is the last bit of increment + 2^52.
        const __mmask8 odd_lanes = _mm512_test_epi64_mask(
            _mm512_castpd_si512(_mm512_add_pd(increment, _mm512_set1_pd(0x1p52))),
            _mm512_set1_epi64(1));
        ties |= static_cast<std::uint64_t>(tie) << v;
        odd |= static_cast<std::uint64_t>(odd_lanes) << v;
      }
      const double added = _mm512_reduce_add_pd(total);
      if (unsettled == 0 && added < kTop) {
        std::int64_t m = binade.m + static_cast<std::int64_t>(added);
        std::uint64_t last = static_cast<std::uint64_t>(binade.m) & 1;
        for (std::uint64_t rest = ties; rest != 0; rest &= rest - 1) {
          const int p = __builtin_ctzll(rest);
          const std::uint64_t parity = static_cast<std::uint64_t>(
              __builtin_popcountll(odd & ((std::uint64_t{2} << p) - 1)) & 1);
          m += static_cast<std::int64_t>(last ^ parity);
          last = parity;
        }
        if (m < static_cast<std::int64_t>(kTop)) {
          sum = static_cast<float>(static_cast<double>(m) * binade.unit);  // exact
          k += count;
          continue;
        }
      }
    }
    const std::int32_t done = AddBaseline(sum, terms + k, count, kind);
    if (done < count) return k + done;
    k += count;
  }
  return n;
}

// The same blocks four terms at a time, the lanes' masks as vectors and their bits by movemask;
// for approximate terms, which have no ties, without the ties' bookkeeping.
template <TTermKind kKind>
MOSAICLAB_AVX2 std::int32_t AddAvx2(float& sum, const double* terms, std::int32_t n) {
  constexpr std::int32_t kBlock = 64;
  const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
  const __m256d sign = _mm256_set1_pd(-0.0);
  std::int32_t k = 0;
  while (k < n) {
    const std::int32_t count = n - k < kBlock ? n - k : kBlock;
    if (sum >= kSmallest) {
      const TBinade binade = BinadeOf(sum);
      const __m256d scale = _mm256_set1_pd(binade.scale);
      const __m256d half = _mm256_set1_pd(0.5);
      __m256d total = _mm256_setzero_pd();
      __m256d unsettled = _mm256_setzero_pd();
      std::uint64_t ties = 0, odd = 0;
      for (std::int32_t v = 0; v < count; v += 4) {
        const __m256d term =
            count - v >= 4
                ? _mm256_loadu_pd(terms + k + v)
                : _mm256_maskload_pd(terms + k + v,
                                     _mm256_cmpgt_epi64(_mm256_set1_epi64x(count - v), lane));
        const __m256d q = _mm256_mul_pd(term, scale);
        const __m256d nearest = _mm256_round_pd(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        const __m256d off = _mm256_andnot_pd(sign, _mm256_sub_pd(q, nearest));
        const __m256d far = _mm256_cmp_pd(off, _mm256_set1_pd(0.5 - kMargin), _CMP_NLT_UQ);
        if constexpr (kKind == TTermKind::kApproximate) {
          unsettled = _mm256_or_pd(unsettled, far);  // NaN too
          total = _mm256_add_pd(total, nearest);
        } else {
          __m256d tie = _mm256_cmp_pd(off, half, _CMP_EQ_OQ);
          if constexpr (kKind == TTermKind::kRounded) {  // a tie needs the exact term: a whole one
            tie = _mm256_and_pd(
                tie,
                _mm256_cmp_pd(term, _mm256_round_pd(term, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC),
                              _CMP_EQ_OQ));
          }
          unsettled = _mm256_or_pd(unsettled, _mm256_andnot_pd(tie, far));  // NaN too
          const __m256d increment = _mm256_blendv_pd(nearest, _mm256_sub_pd(q, half), tie);
          total = _mm256_add_pd(total, increment);
          // The parity of a whole increment below 2^52 is the last bit of increment + 2^52.
          const int odd_lanes = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_slli_epi64(
              _mm256_castpd_si256(_mm256_add_pd(increment, _mm256_set1_pd(0x1p52))), 63)));
          ties |= static_cast<std::uint64_t>(_mm256_movemask_pd(tie)) << v;
          odd |= static_cast<std::uint64_t>(odd_lanes) << v;
        }
      }
      // Whole numbers below 2^53: exact in any order.
      const __m128d pair =
          _mm_add_pd(_mm256_castpd256_pd128(total), _mm256_extractf128_pd(total, 1));
      const double added = _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
      if (_mm256_movemask_pd(unsettled) == 0 && added < kTop) {
        std::int64_t m = binade.m + static_cast<std::int64_t>(added);
        std::uint64_t last = static_cast<std::uint64_t>(binade.m) & 1;
        for (std::uint64_t rest = ties; rest != 0; rest &= rest - 1) {
          const int p = __builtin_ctzll(rest);
          const std::uint64_t parity = static_cast<std::uint64_t>(
              __builtin_popcountll(odd & ((std::uint64_t{2} << p) - 1)) & 1);
          m += static_cast<std::int64_t>(last ^ parity);
          last = parity;
        }
        if (m < static_cast<std::int64_t>(kTop)) {
          sum = static_cast<float>(static_cast<double>(m) * binade.unit);  // exact
          k += count;
          continue;
        }
      }
    }
    const std::int32_t done = AddBaseline(sum, terms + k, count, kKind);
    if (done < count) return k + done;
    k += count;
  }
  return n;
}

std::int32_t AddAvx2(float& sum, const double* terms, std::int32_t n, TTermKind kind) {
  switch (kind) {
    case TTermKind::kExact:
      return AddAvx2<TTermKind::kExact>(sum, terms, n);
    case TTermKind::kRounded:
      return AddAvx2<TTermKind::kRounded>(sum, terms, n);
    case TTermKind::kApproximate:
      break;
  }
  return AddAvx2<TTermKind::kApproximate>(sum, terms, n);
}

}  // namespace

std::int32_t AddToSingleSum(float& sum, const double* terms, std::int32_t n, TTermKind kind,
                            TSimdLevel level) {
  if (level == TSimdLevel::Avx512) return AddAvx512(sum, terms, n, kind);
  if (level == TSimdLevel::Avx2) return AddAvx2(sum, terms, n, kind);
  return AddBaseline(sum, terms, n, kind);
}

std::int32_t AddToSingleSum(float& sum, const double* terms, std::int32_t n, TTermKind kind) {
  return AddToSingleSum(sum, terms, n, kind, SimdLevel());
}
