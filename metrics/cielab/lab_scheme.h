// The fast CIELab conversion, one scheme at every level (the scalar form here, lab_avx2.h four
// pixels at a time with its own parameters, lab_avx512.h eight), and why it gives the
// definition's bits.
//
// Every value the definition stores in single is formed here in double, within 2^-46
// (relative) of the value the definition rounds, and kept as float(double) only when the
// double lies 2^kMarginBits units of its last place or more (at least 2^-43, relative) from
// every midpoint between floats (metrics/numerics/midpoint.h): the definition's value then
// rounds to the same float. A pixel with a value nearer (about one in 30,000) is converted by the
// definition (lab_pixel.cpp). Channels lie in 0..255 (the callers check).
//  - X', Y', Z': each coefficient (a double) times a channel is exact in extended, and so are
//    the sums of X' and Y' (their coefficients are multiples of 2^-56 and the sums below 2^8);
//    Z' is rounded once, 2^-64 relative. Here three products and two sums in double, or fused
//    multiply-adds, of non-negative terms: within 2^-51.
//  - x = X' (single) times the scale factor (extended), rounded to extended then single; here
//    the scale rounded to double and one product: within 2^-51.
//  - f(t), t above the threshold: the definition rounds pow(t, c), c the double nearest 1/3,
//    which lies within 0.52 units of its last place of t^c (glibc's pow), and t^c within
//    2^-53.3 of t^(1/3) (|c - 1/3| < 2^-55.6 and |ln t| < 4.8 for t in (0.008856, 2)). Here
//    t^(1/3) from t = 2^e m, m in [1, 2), e in -7..0, m in one of 16 intervals of centre m0:
//      t^(1/3) = (2^e)^(1/3) m0^(1/3) (1 + h)^(1/3),  h = (m - m0) / m0,  |h| <= 1/33,
//    the two roots from tables (doubles nearest cbrtl of their arguments), the last factor from
//    its binomial series up to h^7: the first term left out is below 0.0159 |h|^8 < 2^-46.3,
//    and the terms fall geometrically. m - m0 is exact; the roundings of h, of the series
//    (Horner's rule in products and sums or fused multiply-adds; every rounding after the first
//    few is damped by |h|) and of the three products stay below 2^-50.5 all told. Together:
//    within 2^-46 of pow's double.
//  - f(t) at or below the threshold, 7.787 t + 16/116: two roundings in extended in the
//    definition, one or two in double here: within 2^-52.
//  - L above the threshold, 116 f(y) - 16, and a = 500 (f(x) - f(y)), b = 200 (f(y) - f(z)):
//    f values are floats in [0.13, 2), multiples of 2^-26, so each is exact in double and in
//    extended (at most 36 bits): the same float without a check. L = 903.3 y at or below the
//    threshold: one rounding in double here, one in extended there.
//  - The AVX2 form takes 64 intervals a binade, m0 = 1 + (interval + 1/2) / 64, |h| <= 1/129,
//    and the series up to h^5: the terms left out are below 0.0235 |h|^6 / (1 - |h|) < 2^-47.4.
//    Its table holds the double nearest (2^e m0)^(1/3), one rounding for the two roots and
//    their product. The series goes by Estrin's scheme in fused multiply-adds,
//    (c0 + c1 h) + h^2 ((c2 + c3 h) + h^2 (c4 + c5 h)): the roundings of c0 + c1 h, of the last
//    sum, of the root and of its product with the series are 2^-53 each, those of h^2 and of
//    the inner parts damped by h^2 <= 2^-14, those of h by |h| / 3: below 2^-50.9 all told.
//    Together within 2^-47.1 of pow's double. It rounds a double v >= 0 (0, or well inside the
//    range of single, as every value here) to single as v's bits with 2^28 added and the low 29
//    cleared: the significand rounded to 24 bits halfway up (a carry going into the exponent),
//    which is float(v) except at a midpoint, where the conversion takes the even float; every
//    value it rounds so is one the check tests.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "metrics/cielab/cielab.h"
#include "metrics/cielab/cielab_constants.h"
#include "metrics/numerics/midpoint.h"

namespace lab_scheme {

// 2^10 units of the last place of the double: at least 2^-43, relative, against errors below
// 2^-46.
constexpr int kMarginBits = 10;

constexpr int kIntervals = 16;
constexpr int kDegree = 7;

struct TTables {
  alignas(64) double exponent_root[8];  // (2^e)^(1/3), e = -7..0
  alignas(64) double centre_root[kIntervals];
  alignas(64) double inverse[kIntervals];  // 1 / m0
  // The AVX2 form's finer intervals, at (e + 7) 64 + interval (bits 46..54 of t): the double
  // nearest (2^e m0)^(1/3) and 1 / m0.
  alignas(64) double fine[8 * 64][2];
};

// The AVX2 form (lab_avx2.h): 64 intervals a binade, m0 = 1 + (interval + 1/2) / 64, |h| <=
// 1/129, the series up to h^5.
constexpr int kFineIntervals = 64;
constexpr int kFineDegree = 5;
constexpr double kFineHalfInterval = 0.5 / kFineIntervals;

// (1/3 choose k), the coefficients of the series.
constexpr std::array<double, kDegree + 1> kBinomial = [] {
  std::array<double, kDegree + 1> binomial{};
  long double coefficient = 1;
  for (int k = 0; k <= kDegree; ++k) {
    binomial[k] = static_cast<double>(coefficient);
    coefficient *= (1.0L / 3 - k) / (k + 1);
  }
  return binomial;
}();

const TTables& Tables();

// Centre of the intervals less 1: m0 = 1 + (interval + 1/2) / 16.
constexpr double kHalfInterval = 0.5 / kIntervals;

// The scale factors in double.
constexpr double kXScale = static_cast<double>(cielab::kXScale);
constexpr double kYScale = static_cast<double>(cielab::kYScale);
constexpr double kZScale = static_cast<double>(cielab::kZScale);

// The double holding the float nearest v.
inline double ToSingle(double v) {
  return static_cast<double>(static_cast<float>(v));
}

// t^(1/3) for a float t in (0.008856, 2).
inline double CubeRoot(double t, const TTables& tables) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(t);
  const int exponent = static_cast<int>(bits >> 52) & 7;  // biased 1016 + (e + 7)
  const int interval = static_cast<int>(bits >> 48) & (kIntervals - 1);
  // m without its top four bits, less 1 + 1/32: m - m0, exactly.
  const double within =
      std::bit_cast<double>((bits & ((std::uint64_t{1} << 48) - 1)) | (std::uint64_t{1023} << 52));
  const double h = (within - (1.0 + kHalfInterval)) * tables.inverse[interval];
  double series = kBinomial[kDegree];
  for (int k = kDegree - 1; k >= 0; --k)
    series = series * h + kBinomial[k];
  return tables.exponent_root[exponent] * tables.centre_root[interval] * series;
}

// f(t) of a float t before its rounding to single.
inline double Compand(double t, const TTables& tables) {
  return t > cielab::kThreshold ? CubeRoot(t, tables) : cielab::kSlope * t + cielab::kOffset;
}

// The Lab of a pixel with channels in 0..255; false where a value lies too near a midpoint
// (the caller converts by the definition).
inline bool FastLab(std::int32_t R, std::int32_t G, std::int32_t B, const TTables& tables,
                    TLabPixel& lab) {
  const double r = R, g = G, b = B;
  const double X = cielab::kXR * r + cielab::kXG * g + cielab::kXB * b;
  const double Y = cielab::kYR * r + cielab::kYG * g + cielab::kYB * b;
  const double Z = cielab::kZR * r + cielab::kZG * g + cielab::kZB * b;
  const double x = ToSingle(X) * kXScale;
  const double y = ToSingle(Y) * kYScale;
  const double z = ToSingle(Z) * kZScale;
  const double tx = ToSingle(x), ty = ToSingle(y), tz = ToSingle(z);
  const double cx = Compand(tx, tables), cy = Compand(ty, tables), cz = Compand(tz, tables);
  const bool light = ty > cielab::kThreshold;
  const double dark = cielab::kDarkLightness * ty;
  const bool near = NearFloatMidpoint(X, kMarginBits) | NearFloatMidpoint(Y, kMarginBits) |
                    NearFloatMidpoint(Z, kMarginBits) | NearFloatMidpoint(x, kMarginBits) |
                    NearFloatMidpoint(y, kMarginBits) | NearFloatMidpoint(z, kMarginBits) |
                    NearFloatMidpoint(cx, kMarginBits) | NearFloatMidpoint(cy, kMarginBits) |
                    NearFloatMidpoint(cz, kMarginBits) |
                    (!light & NearFloatMidpoint(dark, kMarginBits));
  const double fx = ToSingle(cx), fy = ToSingle(cy), fz = ToSingle(cz);
  lab.L = static_cast<float>(light ? 116.0 * fy - 16.0 : dark);
  lab.a = static_cast<float>(500.0 * (fx - fy));
  lab.b = static_cast<float>(200.0 * (fy - fz));
  return !near;
}

}  // namespace lab_scheme
