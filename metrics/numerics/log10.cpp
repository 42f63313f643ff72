// Correctly rounded log10 from a wide evaluation with a 113-bit significand (__float128
// arithmetic, no library function):
//   x = 2^e m, m in [sqrt(1/2), sqrt(2)),  ln m = 2 atanh(s) = 2 (s + s^3/3 + s^5/5 + ...),
//   s = (m - 1) / (m + 1), |s| < 0.172,    log10 x = (e ln 2 + ln m) / ln 10,
// with ln 2 = 2 atanh(1/3) and ln 10 = 3 ln 2 + 2 atanh(1/9) from the same series. Its error is
// a few units of 2^-113, so rounding it to double rounds the exact logarithm whenever the wide
// value lies more than 2^-100 (relative) from the midpoint between the two doubles around it,
// which the assertion checks. The logarithms that are a double or a midpoint exactly are those
// of the powers of ten, integers, whose wide values round to them.
#include "metrics/numerics/log10.h"

#include <cassert>
#include <cmath>

namespace {

using Quad = __float128;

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

double CorrectlyRoundedLog10(double x) {
  assert(x > 0 && std::isfinite(x));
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
