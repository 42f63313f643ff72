// The definitions, plainly, with the library's pow, cbrt, sqrt, atan2, sin, cos and exp.
#include "metrics/srgb/srgb_pixel.h"

#include <cmath>
#include <numbers>

namespace {

// HueAngle divides by this constant to turn atan2's radians into degrees.
constexpr double kDegree = std::numbers::pi / 180;

double Radians(double degrees) {
  return degrees * kDegree;
}

// h' of the notes: 0 where a' = b = 0, else atan2(b, a') in degrees in [0, 360).
double HueAngle(double b, double a_prime) {
  // A zero chroma gets hue 0 outright. Without this, atan2 of a zero b and a negative-zero a'
  // returns ±pi, giving a hue of 180.
  if (a_prime == 0 && b == 0) return 0;
  const double h = std::atan2(b, a_prime) / kDegree;
  // atan2 gives (-180, 180]; adding 360 moves negatives into range, for example -90 becomes 270.
  return h < 0 ? h + 360 : h;
}

// (c^7 / (c^7 + 25^7))^(1/2), the factor of G and R_C.
double SeventhPowerRatio(double c) {
  // For example, c = 25 gives sqrt(0.5), about 0.707, and the ratio approaches 1 as c grows.
  const double c7 = std::pow(c, 7);
  return std::sqrt(c7 / (c7 + std::pow(25.0, 7)));
}

}  // namespace

double SrgbDecode(std::int32_t value) {
  const double c = value / 255.0;
  // Values at or below the knee take the linear segment; above it, the power curve applies.
  if (c <= srgb::kDecodeKnee) return c / srgb::kDecodeSlope;
  return std::pow((c + srgb::kDecodeOffset) / srgb::kDecodeScale, srgb::kDecodePower);
}

double LabCompand(double t) {
  return t > srgb::kThreshold ? std::cbrt(t) : srgb::kSlope * t + srgb::kOffset;
}

TSrgbLab SrgbLabOfPixel(const TRGBPixel& p) {
  using namespace srgb;
  const double r = SrgbDecode(p.R), g = SrgbDecode(p.G), b = SrgbDecode(p.B);
  const double X = kXR * r + kXG * g + kXB * b;
  const double Y = kYR * r + kYG * g + kYB * b;
  const double Z = kZR * r + kZG * g + kZB * b;
  const double fx = LabCompand(X / kWhiteX);
  const double fy = LabCompand(Y / kWhiteY);
  const double fz = LabCompand(Z / kWhiteZ);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double DeltaE76OfLab(const TSrgbLab& p, const TSrgbLab& q) {
  const double dL = p.L - q.L, da = p.a - q.a, db = p.b - q.b;
  return std::sqrt(dL * dL + da * da + db * db);
}

double DeltaE2000OfLab(const TSrgbLab& p, const TSrgbLab& q, TDeltaE2000Terms* terms) {
  // (2) to (7): C*, the mean C*, G, a', C', h'.
  const double C1 = std::sqrt(p.a * p.a + p.b * p.b);
  const double C2 = std::sqrt(q.a * q.a + q.b * q.b);
  const double G = 0.5 * (1 - SeventhPowerRatio((C1 + C2) / 2));
  const double a1p = (1 + G) * p.a, a2p = (1 + G) * q.a;
  const double C1p = std::sqrt(a1p * a1p + p.b * p.b);
  const double C2p = std::sqrt(a2p * a2p + q.b * q.b);
  const double h1p = HueAngle(p.b, a1p), h2p = HueAngle(q.b, a2p);
  // A primed chroma of 0 means a' = b = 0, so its hue is 0. The hue difference is then taken as 0,
  // and the mean hue is the other colour's hue.
  const bool achromatic = C1p * C2p == 0;
  // (8) to (10): dL', dC', dh', dH'.
  const double dLp = q.L - p.L;
  const double dCp = C2p - C1p;
  double dhp = h2p - h1p;
  if (achromatic) {
    dhp = 0;
  } else if (dhp > 180) {
    dhp -= 360;
  } else if (dhp < -180) {
    dhp += 360;
  }
  const double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(Radians(dhp / 2));
  // (12) to (22).
  const double mean_L = (p.L + q.L) / 2;
  const double mean_C = (C1p + C2p) / 2;
  double mean_h = h1p + h2p;
  if (!achromatic) {
    // Hues 350 and 10 differ by 340 and sum to 360, so the last branch gives (360 - 360) / 2 = 0,
    // not 180.
    if (std::fabs(h1p - h2p) <= 180) {
      mean_h = (h1p + h2p) / 2;
    } else if (h1p + h2p < 360) {
      mean_h = (h1p + h2p + 360) / 2;
    } else {
      mean_h = (h1p + h2p - 360) / 2;
    }
  }
  const double T = 1 - 0.17 * std::cos(Radians(mean_h - 30)) +
                   0.24 * std::cos(Radians(2 * mean_h)) + 0.32 * std::cos(Radians(3 * mean_h + 6)) -
                   0.20 * std::cos(Radians(4 * mean_h - 63));
  // dtheta peaks at 30 degrees when the mean hue is 275 and falls off with width 25.
  const double dtheta = 30 * std::exp(-std::pow((mean_h - 275) / 25, 2));
  const double RC = 2 * SeventhPowerRatio(mean_C);
  const double SL = 1 + 0.015 * std::pow(mean_L - 50, 2) / std::sqrt(20 + std::pow(mean_L - 50, 2));
  const double SC = 1 + 0.045 * mean_C;
  const double SH = 1 + 0.015 * mean_C * T;
  const double RT = -std::sin(Radians(2 * dtheta)) * RC;
  // terms is optional; when given, it receives the intermediate values for the caller.
  if (terms != nullptr) *terms = {a1p, a2p, C1p, C2p, h1p, h2p, mean_h, G, T, SL, SC, SH, RT};
  const double l = dLp / SL, c = dCp / SC, h = dHp / SH;
  return std::sqrt(l * l + c * c + h * h + RT * c * h);
}
