// Correctly rounded log10 in two steps.
//
// 1. log10l gives the logarithm with a 64-bit significand, 11 bits beyond double, and an error
//    of a few units of its last place. Unless that value lies within kGuardUlps extended units of
//    a midpoint between two doubles, the true value lies on the same side of the midpoint and
//    rounding the extended value to double rounds the true value.
// 2. Near a midpoint (about one argument in a hundred) the logarithm is evaluated again with a
//    113-bit significand (__float128 arithmetic, no library function):
//      x = 2^e m, m in [sqrt(1/2), sqrt(2)),  ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...),
//      s = (m - 1) / (m + 1), |s| < 0.172,    log10 x = (e ln 2 + ln m) / ln 10,
//    with ln 2 = 2 atanh(1/3) and ln 10 = 3 ln 2 + 2 atanh(1/9) from the same series. Its error
//    is a few units of 2^-113; the midpoint is then decided unless the value lies within 2^-100
//    of it. The only arguments whose logarithm is a midpoint or a double exactly are the powers
//    of ten with an integral logarithm, which the first step already settles.
#include "metrics/log10_exact.h"

#include <cassert>
#include <cmath>

namespace {

using Quad = __float128;

constexpr int kGuardUlps = 16;

// 2 atanh(s) for |s| <= 1/3, summed until the terms fall below 2^-120 of the first.
Quad TwiceAtanh(Quad s) {
  if (s == 0) return 0;
  const Quad s2 = s * s;
  Quad power = s;
  Quad sum = 0;
  const Quad negligible = (s < 0 ? -s : s) * Quad(0x1p-120);
  for (int k = 1;; k += 2) {
    const Quad term = power / k;
    sum += term;
    if ((term < 0 ? -term : term) < negligible) break;
    power *= s2;
  }
  return 2 * sum;
}

const Quad kLn2 = TwiceAtanh(Quad(1) / 3);
const Quad kLn10 = 3 * kLn2 + TwiceAtanh(Quad(1) / 9);

Quad QuadLog10(double x) {
  int exponent = 0;
  double m = std::frexp(x, &exponent);  // m in [1/2, 1), exact
  if (m < 0.70710678118654752) {
    m *= 2;  // exact
    --exponent;
  }
  const Quad s = (Quad(m) - 1) / (Quad(m) + 1);  // m - 1 and m + 1 exact in 113 bits
  return (exponent * kLn2 + TwiceAtanh(s)) / kLn10;
}

}  // namespace

double WideLog10(double x) {
  const Quad wide = QuadLog10(x);
  const double nearest = static_cast<double>(wide);
  // The midpoint on the side of the wide value must be clearly away from it.
  const double neighbour = std::nextafter(nearest, wide > Quad(nearest) ? HUGE_VAL : -HUGE_VAL);
  const Quad midpoint = (Quad(nearest) + Quad(neighbour)) / 2;  // exact
  const Quad distance = wide > midpoint ? wide - midpoint : midpoint - wide;
  assert(wide == Quad(nearest) ||
         distance > (midpoint < 0 ? -midpoint : midpoint) * Quad(0x1p-100));
  (void)distance;
  return nearest;
}

double CorrectlyRoundedLog10(double x) {
  assert(x > 0 && std::isfinite(x));
  const long double extended = log10l(x);
  const double nearest = static_cast<double>(extended);
  if (extended == nearest) return nearest;  // half a double unit from either midpoint
  const double neighbour = std::nextafter(nearest, extended > nearest ? HUGE_VAL : -HUGE_VAL);
  const long double midpoint = (static_cast<long double>(nearest) + neighbour) / 2;  // exact
  const long double distance = std::fabs(extended - midpoint);                       // exact
  const long double guard =
      std::ldexp(static_cast<long double>(kGuardUlps), std::ilogb(extended) - 63);
  if (distance > guard) return nearest;
  return WideLog10(x);
}
