// CIELab and mean Delta E, plain per-pixel form. Every value stored in single below is rounded
// there; everything between is extended.
#include <cmath>

#include "metrics/cielab_constants.h"
#include "metrics/reference.h"
#include "metrics/region.h"
#include "platform/errors.h"
#include "platform/fpu.h"

namespace metrics_reference {

namespace {

using L = long double;

// f(t): t^(1/3) above the threshold, 7.787 t + 16/116 at or below it.
float Compand(float t) {
  // A t exactly at the threshold takes the linear branch, since the test is strict.
  if (t > cielab::kThreshold)
    return static_cast<float>(std::pow(static_cast<double>(t), cielab::kOneThird));
  // The product and the sum stay in extended and are rounded to single once, at the end.
  return static_cast<float>(L(cielab::kSlope) * t + L(cielab::kOffset));
}

}  // namespace

TLabPixel PixelToLab(std::int32_t R, std::int32_t G, std::int32_t B) {
  // Each channel sum is formed in extended and rounded once to single. The channels are used as
  // given, with no range check here.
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
  // The branch is chosen by y against the same threshold Compand uses, so fy is a cube root
  // whenever the light formula is taken.
  lab.L = y > cielab::kThreshold ? static_cast<float>(116.0L * fy - 16.0L)
                                 : static_cast<float>(L(cielab::kDarkLightness) * y);
  lab.a = static_cast<float>(500.0L * (L(fx) - fy));
  lab.b = static_cast<float>(200.0L * (L(fy) - fz));
  return lab;
}

// Every pixel of every row is converted, not just the measured region.
void RGBToLab(TRGBPixel** source, TLabPixel** target, std::int32_t height, std::int32_t width) {
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j) {
      const TRGBPixel& p = source[i][j];
      target[i][j] = metrics_reference::PixelToLab(p.R, p.G, p.B);
    }
  }
}

long double MeanDeltaE(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                       std::int32_t width) {
  // Faults are cleared first so that the check at the end reports only faults raised by the
  // conversion and the summing.
  ClearFloatingPointFaults();
  TRowTable<TLabPixel> first_lab(height, width);
  TRowTable<TLabPixel> second_lab(height, width);
  metrics_reference::RGBToLab(first, first_lab.Rows(), height, width);
  metrics_reference::RGBToLab(second, second_lab.Rows(), height, width);
  const TMeasuredRegion region = MeasuredRegion(height, width);
  // The running sum is kept in single: each addition is done in extended and rounded back to
  // float, row by row. This order fixes the result's bits.
  float sum = 0;
  std::int32_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      const TLabPixel& p = first_lab[i][j];
      const TLabPixel& q = second_lab[i][j];
      const L dL = L(p.L) - q.L;
      const L da = L(p.a) - q.a;
      const L db = L(p.b) - q.b;
      // The sum of squares is rounded to double before the square root is taken.
      const double e = std::sqrt(static_cast<double>(dL * dL + da * da + db * db));
      sum = static_cast<float>(L(sum) + e);
      ++count;
    }
  }
  // An empty measured region throws here, before the division.
  if (count == 0) throw EInvalidOp();  // the mean 0 / 0
  const long double mean = L(sum) / count;
  CheckFloatingPointFaults();
  return mean;
}

}  // namespace metrics_reference
