// The definition of one pixel's Lab and one pair's Delta E. Every value stored in single below
// is rounded there; everything between is extended.
#include "metrics/cielab/lab_pixel.h"

#include <cmath>

#include "metrics/cielab/cielab_constants.h"

namespace {

using L = long double;

// f(t): t^(1/3) above the threshold, 7.787 t + 16/116 at or below it.
float Compand(float t) {
  if (t > cielab::kThreshold)
    return static_cast<float>(std::pow(static_cast<double>(t), cielab::kOneThird));
  return static_cast<float>(L(cielab::kSlope) * t + L(cielab::kOffset));
}

}  // namespace

TLabPixel LabOfPixel(std::int32_t R, std::int32_t G, std::int32_t B) {
  const float X = static_cast<float>(L(cielab::kXR) * R + L(cielab::kXG) * G + L(cielab::kXB) * B);
  const float Y = static_cast<float>(L(cielab::kYR) * R + L(cielab::kYG) * G + L(cielab::kYB) * B);
  const float Z = static_cast<float>(L(cielab::kZR) * R + L(cielab::kZG) * G + L(cielab::kZB) * B);
  const float x = static_cast<float>(X * cielab::kXScale);
  const float y = static_cast<float>(Y * cielab::kYScale);
  const float z = static_cast<float>(Z * cielab::kZScale);
  const float fx = Compand(x);
  const float fy = Compand(y);
  const float fz = Compand(z);
  TLabPixel lab;
  lab.L = y > cielab::kThreshold ? static_cast<float>(116.0L * fy - 16.0L)
                                 : static_cast<float>(L(cielab::kDarkLightness) * y);
  lab.a = static_cast<float>(500.0L * (L(fx) - fy));
  lab.b = static_cast<float>(200.0L * (L(fy) - fz));
  return lab;
}

double DeltaEOfPair(const TLabPixel& p, const TLabPixel& q) {
  const L dL = L(p.L) - q.L;
  const L da = L(p.a) - q.a;
  const L db = L(p.b) - q.b;
  return std::sqrt(static_cast<double>(dL * dL + da * da + db * db));
}

double DeltaEOfPixels(const TRGBPixel& p, const TRGBPixel& q) {
  return DeltaEOfPair(LabOfPixel(p.R, p.G, p.B), LabOfPixel(q.R, q.G, q.B));
}
