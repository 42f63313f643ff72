// The correctly rounded log10 against an independent 113-bit logarithm (libquadmath's log10q,
// opened at run time so that nothing else links it), on the quotients 65025 / mean the PSNRs
// take the logarithm of and on arguments whose logarithm lies near a midpoint between doubles.
// Nothing here depends on how the system's log10 rounds.
#include "metrics/numerics/log10.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

using Quad = __float128;
using TLog10q = Quad (*)(Quad);

TLog10q QuadLog10Function() {
  static void* library = dlopen("libquadmath.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  return reinterpret_cast<TLog10q>(dlsym(library, "log10q"));
}

Quad Abs(Quad v) {
  return v < 0 ? -v : v;
}

// The rounding of the exact log10 to double, or false when the 113-bit value lies too close to
// a midpoint to tell.
bool RoundedReference(TLog10q log10q, double x, double& rounded) {
  const Quad wide = log10q(Quad(x));
  rounded = static_cast<double>(wide);
  if (wide == Quad(rounded)) return true;
  const double neighbour = std::nextafter(rounded, wide > Quad(rounded) ? HUGE_VAL : -HUGE_VAL);
  const Quad midpoint = (Quad(rounded) + Quad(neighbour)) / 2;
  return Abs(wide - midpoint) > Abs(midpoint) * Quad(0x1p-104);
}

// How far the exact logarithm lies from the nearest midpoint between doubles, in units of the
// last place of the double.
double DistanceFromMidpoint(TLog10q log10q, double x) {
  const Quad wide = log10q(Quad(x));
  const double nearest = static_cast<double>(wide);
  const Quad ulp = Quad(std::nextafter(nearest, HUGE_VAL)) - Quad(nearest);
  return static_cast<double>(Abs(Abs(wide - Quad(nearest)) - ulp / 2) / ulp);
}

// The double quotient a PSNR takes the logarithm of, from its single-precision mean.
double Quotient(float mean) {
  return static_cast<double>(65025.0L / mean);
}

TEST(CorrectlyRoundedLog10Test, MatchesTheWideReference) {
  const TLog10q log10q = QuadLog10Function();
  if (log10q == nullptr) GTEST_SKIP() << "libquadmath is absent";
  std::mt19937_64 random(20261216);
  std::uniform_int_distribution<std::int64_t> sums(1, 65025LL * 1000000);
  std::uniform_int_distribution<std::int32_t> counts(1, 3000000);
  int near_midpoint = 0;
  for (int n = 0; n < 200000; ++n) {
    // Half from integer sums and counts as the measures form them, half any single mean.
    float mean;
    if (n % 2 == 0) {
      const std::int32_t count = counts(random);
      mean = static_cast<float>(static_cast<long double>(sums(random) % (65025LL * count) + 1) /
                                count);
    } else {
      mean = std::ldexp(1.0f + static_cast<float>(random() % (1u << 23)) / (1u << 23),
                        static_cast<int>(random() % 36) - 20);
    }
    if (!(static_cast<double>(mean) >= 1e-6) || mean > 65025.0f) continue;
    const double x = Quotient(mean);
    double expected = 0;
    if (!RoundedReference(log10q, x, expected)) continue;
    ASSERT_EQ(CorrectlyRoundedLog10(x), expected) << "x = " << x;
    near_midpoint += DistanceFromMidpoint(log10q, x) < 1.0 / 256;
  }
  EXPECT_GT(near_midpoint, 200);  // the hard cases are among them
}

// Arguments whose logarithm lies within 2^-14 units of a midpoint (one in 8,000).
TEST(CorrectlyRoundedLog10Test, NearMidpoints) {
  const TLog10q log10q = QuadLog10Function();
  if (log10q == nullptr) GTEST_SKIP() << "libquadmath is absent";
  int found = 0;
  for (std::int64_t k = 1; k < 1000000 && found < 20; ++k) {
    const double x = 1.0 + static_cast<double>(k) * 0x1p-30;
    if (DistanceFromMidpoint(log10q, x) > 0x1p-14) continue;
    double expected = 0;
    if (!RoundedReference(log10q, x, expected)) continue;
    ++found;
    ASSERT_EQ(CorrectlyRoundedLog10(x), expected) << "x = " << x;
  }
  EXPECT_EQ(found, 20);
}

TEST(CorrectlyRoundedLog10Test, ExactPowersOfTenAndOne) {
  EXPECT_EQ(CorrectlyRoundedLog10(1.0), 0.0);
  double power = 1;
  for (int k = 1; k <= 22; ++k) {
    power *= 10;  // exact up to 10^22
    EXPECT_EQ(CorrectlyRoundedLog10(power), k);
  }
}

}  // namespace
