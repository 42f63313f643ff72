// The correctly rounded log10 against an independent 113-bit logarithm (libquadmath's log10q,
// opened at run time so that nothing else links it), on the quotients 65025 / mean the PSNRs
// take the logarithm of.
#include "metrics/log10_exact.h"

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

// The rounding of the exact log10 to double, or false when the 113-bit value lies too close to
// a midpoint to tell.
bool RoundedReference(TLog10q log10q, double x, double& rounded) {
  const Quad wide = log10q(Quad(x));
  rounded = static_cast<double>(wide);
  if (wide == Quad(rounded)) return true;
  const double neighbour = std::nextafter(rounded, wide > Quad(rounded) ? HUGE_VAL : -HUGE_VAL);
  const Quad midpoint = (Quad(rounded) + Quad(neighbour)) / 2;
  const Quad distance = wide > midpoint ? wide - midpoint : midpoint - wide;
  return distance > (midpoint < 0 ? -midpoint : midpoint) * Quad(0x1p-104);
}

// The double quotient a PSNR takes the logarithm of, from its single-precision mean.
double Quotient(float mean) {
  return static_cast<double>(65025.0L / mean);
}

TEST(CorrectlyRoundedLog10Test, MatchesTheWideReferenceOnPSNRQuotients) {
  const TLog10q log10q = QuadLog10Function();
  if (log10q == nullptr) GTEST_SKIP() << "libquadmath is absent";
  std::mt19937_64 random(20261216);
  std::uniform_int_distribution<std::int64_t> sums(1, 65025LL * 1000000);
  std::uniform_int_distribution<std::int32_t> counts(1, 3000000);
  int library_misrounded = 0, settled_wide = 0;
  constexpr int kSamples = 200000;
  for (int n = 0; n < kSamples; ++n) {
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
    ASSERT_EQ(WideLog10(x), expected) << "x = " << x;
    // The first step trusts log10l to within 16 units of its last place.
    const long double extended = log10l(x);
    const Quad error = Quad(extended) - log10q(Quad(x));
    ASSERT_LT(static_cast<double>(error < 0 ? -error : error),
              std::ldexp(4.0, std::ilogb(extended) - 63))
        << "x = " << x;
    if (std::log10(x) != expected) ++library_misrounded;
    if (static_cast<double>(log10l(x)) != expected) ++settled_wide;
  }
  // The library's log10 misrounds a good share, the extended log10 a few near midpoints.
  EXPECT_GT(library_misrounded, kSamples / 50);
  EXPECT_GT(settled_wide, 0);
}

TEST(CorrectlyRoundedLog10Test, ExactPowersOfTenAndOne) {
  EXPECT_EQ(CorrectlyRoundedLog10(1.0), 0.0);
  EXPECT_EQ(WideLog10(1.0), 0.0);
  double power = 1;
  for (int k = 1; k <= 22; ++k) {
    power *= 10;  // exact up to 10^22
    EXPECT_EQ(CorrectlyRoundedLog10(power), k);
    EXPECT_EQ(WideLog10(power), k);
  }
}

// Arguments whose extended logarithm lies close to a midpoint: the wide evaluation decides.
TEST(CorrectlyRoundedLog10Test, NearMidpointsTheWideEvaluationDecides) {
  const TLog10q log10q = QuadLog10Function();
  if (log10q == nullptr) GTEST_SKIP() << "libquadmath is absent";
  int found = 0;
  for (std::int32_t count = 1; count < 4000000 && found < 200; ++count) {
    const double x = Quotient(static_cast<float>(1.0L * (count % 7919 + 1) * 65025 / count));
    const long double extended = log10l(x);
    const double nearest = static_cast<double>(extended);
    const long double ulp = std::ldexp(1.0L, std::ilogb(nearest) - 52);
    const long double off = std::fabs(std::fabs(extended - nearest) - ulp / 2);
    if (off > ulp / 2048 * 16) continue;  // not within 16 extended units of a midpoint
    double expected = 0;
    if (!RoundedReference(log10q, x, expected)) continue;
    ++found;
    ASSERT_EQ(CorrectlyRoundedLog10(x), expected) << "x = " << x;
  }
  EXPECT_GT(found, 50);
}

}  // namespace
