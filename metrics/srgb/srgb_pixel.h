// One pixel's sRGB-decoded CIELab and one pair's CIE76 and CIEDE2000 differences, written as
// they are defined, in double: what the reference is made of and what the fast kernels fall back
// on for the pixels they leave undecided.
//
// Lab: each channel c = value / 255 decoded as c / 12.92 where c <= 0.04045, else
// ((c + 0.055) / 1.055)^2.4; X, Y, Z by the rows (0.412453, 0.357580, 0.180423),
// (0.212671, 0.715160, 0.072169), (0.019334, 0.119193, 0.950227), each sum left to right;
// x, y, z those divided by the D65 white (0.95047, 1, 1.08883); f(t) = cbrt(t) above 0.008856,
// else 7.787 t + 16/116; L = 116 f(y) - 16 at every y, a = 500 (f(x) - f(y)),
// b = 200 (f(y) - f(z)).
//
// CIEDE2000: G. Sharma, W. Wu, E. N. Dalal, "The CIEDE2000 color-difference formula:
// implementation notes, supplementary test data, and mathematical observations", Color Research
// and Application 30(1), 2005, equations (1) to (22) with kL = kC = kH = 1 and the notes' rules:
// h' = 0 where a' = b = 0; h' = atan2(b, a') in degrees, mapped to [0, 360); dh' = 0 and the
// mean hue h1' + h2' where C1' C2' = 0; otherwise dh' = h2' - h1' brought into [-180, 180] by
// 360 where it lies beyond, and the mean hue (h1' + h2') / 2, plus 360 where |h1' - h2'| > 180
// and h1' + h2' < 360, less 360 where |h1' - h2'| > 180 and h1' + h2' >= 360.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

struct TSrgbLab {
  double L;
  double a;
  double b;
};

namespace srgb {

// The constants of the conversion, as stated above.
constexpr double kDecodeKnee = 0.04045;
constexpr double kDecodeSlope = 12.92;
constexpr double kDecodeOffset = 0.055;
constexpr double kDecodeScale = 1.055;
constexpr double kDecodePower = 2.4;
constexpr double kXR = 0.412453, kXG = 0.357580, kXB = 0.180423;
constexpr double kYR = 0.212671, kYG = 0.715160, kYB = 0.072169;
constexpr double kZR = 0.019334, kZG = 0.119193, kZB = 0.950227;
constexpr double kWhiteX = 0.95047, kWhiteY = 1.0, kWhiteZ = 1.08883;
constexpr double kThreshold = 0.008856;
constexpr double kSlope = 7.787;
constexpr double kOffset = 16.0 / 116.0;

// Zipper's just-noticeable difference in Lab.
constexpr double kZipperThreshold = 2.3;

}  // namespace srgb

// The decoded linear value of one channel (any integer; 0..255 are the pictures' values).
double SrgbDecode(std::int32_t value);

// f(t) of the definition.
double LabCompand(double t);

TSrgbLab SrgbLabOfPixel(const TRGBPixel& p);

// sqrt(dL^2 + da^2 + db^2), the squares summed in that order.
double DeltaE76OfLab(const TSrgbLab& p, const TSrgbLab& q);

// The intermediate values of one CIEDE2000 difference, as Sharma, Wu and Dalal tabulate them
// (angles in degrees).
struct TDeltaE2000Terms {
  double a1p, a2p;  // a'
  double C1p, C2p;  // C'
  double h1p, h2p;  // h'
  double mean_hue;  // the mean h'
  double G, T, SL, SC, SH, RT;
};

// The CIEDE2000 difference of p (the first, "1") and q ("2"); the terms too when asked.
double DeltaE2000OfLab(const TSrgbLab& p, const TSrgbLab& q, TDeltaE2000Terms* terms = nullptr);

inline double DeltaE76OfPixels(const TRGBPixel& p, const TRGBPixel& q) {
  return DeltaE76OfLab(SrgbLabOfPixel(p), SrgbLabOfPixel(q));
}
inline double DeltaE2000OfPixels(const TRGBPixel& p, const TRGBPixel& q) {
  return DeltaE2000OfLab(SrgbLabOfPixel(p), SrgbLabOfPixel(q));
}
