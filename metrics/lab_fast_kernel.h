// The body of the fast CIELab conversion, compiled once for the baseline instruction set and
// with AVX2 (lab_fast.cpp, lab_fast_avx2.cpp).
//
// Every value the plain conversion stores in single precision is formed here in double, and is
// the single-precision value of the plain conversion whenever the double lies clearly away from
// a midpoint between two floats:
// - each double below is within 2^-49 (relative) of the exact value the plain conversion rounds
//   (products and sums of non-negative numbers, a few roundings of 2^-53 each; the cube root
//   within 2^-50 of t^(1/3), which is itself within 2^-53.3 of t^c for c the double nearest one
//   third and t in (0.008856, 2); the library's pow within 2^-52 of t^c);
// - the plain conversion rounds that exact value to single, or first to extended and then to
//   single, which gives the same float unless the value lies within 2^-63 of a midpoint;
// - so when the double lies more than 2^-43 (relative) from every midpoint, both give the float
//   the double rounds to. A pixel with any value nearer (about one in 30,000) or with a channel
//   outside 0..255 is converted by the plain code instead.
// - L above the threshold, a and b are exact in double: f values are floats in [0.13, 2) and
//   so multiples of 2^-26; 116 f - 16, 500 (fx - fy) and 200 (fy - fz) need at most 36 bits.
//
// Cube root: t = 2^e m with m in [1, 2) and e in -7..0; m0 the centre of the 1/256-wide interval
// holding m; t^(1/3) = (2^e m0)^(1/3) (1 + h)^(1/3), h = (m - m0) / m0, |h| < 2^-9, the second
// factor from its binomial series up to h^4 (truncation below 0.031 |h|^5 < 2^-50).
#pragma once

#include <bit>
#include <cstdint>

#include "imaging/working_images.h"
#include "metrics/cielab.h"
#include "metrics/cielab_constants.h"

namespace lab_fast {

constexpr int kBlock = 64;
constexpr int kMantissaBits = 8;
constexpr int kExponents = 8;  // e = -7..0
constexpr int kIntervals = 1 << kMantissaBits;

struct TCubeRootTable {
  double root[kExponents * kIntervals];  // (2^e m0)^(1/3)
  double inverse[kIntervals];            // 1 / m0
};

const TCubeRootTable& CubeRootTable();

// 1 when v lies within about 2^-43 (relative) of a midpoint between two floats: the 29 bits
// below single precision are within 2^10 of 1000...0.
inline std::uint64_t NearFloatMidpoint(double v) {
  const std::uint64_t low = std::bit_cast<std::uint64_t>(v) & ((std::uint64_t{1} << 29) - 1);
  const std::uint64_t shifted = low - ((std::uint64_t{1} << 28) - (std::uint64_t{1} << 10));
  return static_cast<std::uint64_t>(shifted < (std::uint64_t{1} << 11));
}

// Stage 1 for n <= kBlock pixels: the tristimulus sums and their normalised values x, y, z
// (t[0], t[1], t[2], as doubles holding floats); flags[i] set where the pixel is undecided.
[[gnu::always_inline]] inline void Normalise(const TRGBPixel* source, int n, double (*t)[kBlock],
                                             std::uint64_t* flags) {
  const double x_scale = static_cast<double>(cielab::kXScale);
  const double y_scale = static_cast<double>(cielab::kYScale);
  const double z_scale = static_cast<double>(cielab::kZScale);
  for (int i = 0; i < n; ++i) {
    const std::int32_t R = source[i].R, G = source[i].G, B = source[i].B;
    const std::uint64_t out_of_range =
        static_cast<std::uint64_t>((static_cast<std::uint32_t>(R) | static_cast<std::uint32_t>(G) |
                                    static_cast<std::uint32_t>(B)) > 255u);
    const double r = R, g = G, b = B;
    const double X = cielab::kXR * r + cielab::kXG * g + cielab::kXB * b;
    const double Y = cielab::kYR * r + cielab::kYG * g + cielab::kYB * b;
    const double Z = cielab::kZR * r + cielab::kZG * g + cielab::kZB * b;
    const double x = static_cast<double>(static_cast<float>(X)) * x_scale;
    const double y = static_cast<double>(static_cast<float>(Y)) * y_scale;
    const double z = static_cast<double>(static_cast<float>(Z)) * z_scale;
    flags[i] = out_of_range | NearFloatMidpoint(X) | NearFloatMidpoint(Y) | NearFloatMidpoint(Z) |
               NearFloatMidpoint(x) | NearFloatMidpoint(y) | NearFloatMidpoint(z);
    t[0][i] = static_cast<double>(static_cast<float>(x));
    t[1][i] = static_cast<double>(static_cast<float>(y));
    t[2][i] = static_cast<double>(static_cast<float>(z));
  }
}

// m0 = 1 + (interval + 1/2) / 256, exact.
inline double IntervalCentre(std::uint32_t interval) {
  return static_cast<double>(static_cast<std::int32_t>(interval)) * (1.0 / kIntervals) +
         (1.0 + 0.5 / kIntervals);
}

// Stages 2 and 3 one pixel at a time: f(t) for the three values, then L, a, b.
inline void CompandAndCombine(const double (*t)[kBlock], int n, TLabPixel* target,
                              std::uint64_t* flags) {
  const TCubeRootTable& table = CubeRootTable();
  for (int i = 0; i < n; ++i) {
    double f[3];
    for (int c = 0; c < 3; ++c) {
      const double v = t[c][i];
      const bool above = v > cielab::kThreshold;
      // The cube root of a value clamped into the table's range (discarded when not above).
      const float clamped = static_cast<float>(above ? (v < 1.9999 ? v : 1.9999) : 0.01);
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(clamped);
      const std::int32_t exponent = static_cast<std::int32_t>(bits >> 23) - 127;  // -7..0
      const std::uint32_t interval = (bits >> (23 - kMantissaBits)) & (kIntervals - 1);
      const double m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
      const double h = (m - IntervalCentre(interval)) * table.inverse[interval];
      const double series =
          1.0 + h * (1.0 / 3 + h * (-1.0 / 9 + h * (5.0 / 81 + h * (-10.0 / 243))));
      const double root = table.root[(exponent + 7) * kIntervals + interval] * series;
      const double line = cielab::kSlope * v + cielab::kOffset;
      const double value = above ? root : line;
      flags[i] |= NearFloatMidpoint(value) | static_cast<std::uint64_t>(v >= 1.9999);
      f[c] = static_cast<double>(static_cast<float>(value));
    }
    const double y = t[1][i];
    const double dark = cielab::kDarkLightness * y;
    const double light = 116.0 * f[1] - 16.0;
    const bool above = y > cielab::kThreshold;
    flags[i] |= NearFloatMidpoint(dark) & static_cast<std::uint64_t>(!above);
    target[i].L = static_cast<float>(above ? light : dark);
    target[i].a = static_cast<float>(500.0 * (f[0] - f[1]));
    target[i].b = static_cast<float>(200.0 * (f[1] - f[2]));
  }
}

}  // namespace lab_fast
