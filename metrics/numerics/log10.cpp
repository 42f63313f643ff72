// Correctly rounded log10 from a wide evaluation with a 113-bit significand (__float128
// arithmetic, no library function):
//   x = 2^e m, m in [sqrt(1/2), sqrt(2)), c = j / 16 nearest m (j = 11..23),
//   ln m = ln c + 2 atanh(s) = ln c + 2 (s + s^3/3 + s^5/5 + ...),
//   s = (m - c) / (m + c), |s| < 0.023,    log10 x = (e ln 2 + ln m) (1 / ln 10),
// with ln c, ln 2 = 2 atanh(1/3) and ln 10 = 3 ln 2 + 2 atanh(1/9) from the same series, worked
// out once (m - c and m + c are exact, and a dozen terms of the series serve). Its error is
// a few units of 2^-113, so rounding it to double rounds the exact logarithm whenever the wide
// value lies more than 2^-100 (relative) from the midpoint between the two doubles around it,
// which the assertion checks. The logarithms that are a double or a midpoint exactly are those
// of the powers of ten, integers, whose wide values round to them.
#include "metrics/numerics/log10.h"

#include <cassert>
#include <cmath>

namespace {

using Quad = __float128;

// 1 / k for the odd k of the series, each within half a unit of its last place.
struct TInverses {
  Quad of[2 * 40 + 1];
  TInverses() {
    for (int k = 1; k <= 2 * 40; k += 2)
      of[k] = Quad(1) / k;
  }
};
const TInverses kInverse;

// 2 atanh(s) = 2 (s + s^3/3 + ... + s^(2 terms - 1)/(2 terms - 1)), by Horner's rule in s^2; the
// first term left out is below |s| 2^-120 when |s|^(2 terms) is: 40 terms for |s| <= 1/3, 12
// for |s| < 0.023.
Quad TwiceAtanh(Quad s, int terms) {
  const Quad s2 = s * s;
  Quad sum = kInverse.of[2 * terms - 1];
  for (int k = terms - 2; k >= 0; --k)
    sum = sum * s2 + kInverse.of[2 * k + 1];
  return 2 * s * sum;
}

const Quad kLn2 = TwiceAtanh(Quad(1) / 3, 40);
const Quad kLn10 = 3 * kLn2 + TwiceAtanh(Quad(1) / 9, 40);
const Quad kInverseLn10 = 1 / kLn10;

// ln(j / 16) for j = 11..23.
struct TCentres {
  Quad ln[24];
  TCentres() {
    for (int j = 11; j < 24; ++j)
      ln[j] = TwiceAtanh(Quad(j - 16) / (j + 16), 40);  // (c - 1) / (c + 1), c = j / 16
  }
};
const TCentres kCentres;

Quad QuadLog10(double x) {
  int exponent = 0;
  double m = std::frexp(x, &exponent);  // m in [1/2, 1), exact
  if (m < 0.70710678118654752) {
    m *= 2;  // exact
    --exponent;
  }
  const int j = static_cast<int>(std::lround(16 * m));  // 11..23
  const Quad c = Quad(j) / 16;                          // exact
  const Quad s = (Quad(m) - c) / (Quad(m) + c);         // m - c and m + c exact in 113 bits
  return (exponent * kLn2 + kCentres.ln[j] + TwiceAtanh(s, 12)) * kInverseLn10;
}

}  // namespace

double CorrectlyRoundedLog10(double x) {
  assert(x > 0 && std::isfinite(x));
  const Quad wide = QuadLog10(x);
  const double nearest = static_cast<double>(wide);
  // The midpoint on the side of the wide value must be clearly away from it.
  const double neighbour = std::nextafter(nearest, wide > Quad(nearest) ? HUGE_VAL : -HUGE_VAL);
  const Quad midpoint = (Quad(nearest) + Quad(neighbour)) * Quad(0.5);  // exact
  const Quad distance = wide > midpoint ? wide - midpoint : midpoint - wide;
  assert(wide == Quad(nearest) ||
         distance > (midpoint < 0 ? -midpoint : midpoint) * Quad(0x1p-100));
  (void)distance;
  return nearest;
}
