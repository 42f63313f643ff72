// SSIM, the plain definition: for every window position of the region and every channel, the
// weighted means, then the weighted variances and covariance about them (two passes over the
// window), then the SSIM formula; the values added in extended in order (positions row by row,
// each row from the left, R, G, B at each), the mean over positions and channels. The 121
// weights from their formula in extended, normalised there, then rounded to double.
#include <cmath>

#include "metrics/reference.h"
#include "metrics/ssim/ssim.h"
#include "metrics/ssim/ssim_rows.h"
#include "platform/errors.h"

namespace metrics_reference {

namespace {

struct TWindowWeights {
  double w[kSSIMSize][kSSIMSize];
  TWindowWeights() {
    long double e[kSSIMSize][kSSIMSize];
    long double sum = 0;
    for (int dy = -kSSIMRadius; dy <= kSSIMRadius; ++dy) {
      for (int dx = -kSSIMRadius; dx <= kSSIMRadius; ++dx) {
        e[dy + kSSIMRadius][dx + kSSIMRadius] = std::exp(-(dy * dy + dx * dx) / 4.5L);
        sum += e[dy + kSSIMRadius][dx + kSSIMRadius];
      }
    }
    for (int i = 0; i < kSSIMSize; ++i) {
      for (int j = 0; j < kSSIMSize; ++j)
        w[i][j] = static_cast<double>(e[i][j] / sum);
    }
  }
};

}  // namespace

long double SSIM(TRGBPixel** first, TRGBPixel** second, std::int32_t height, std::int32_t width,
                 std::int32_t border) {
  static const TWindowWeights weights;
  const auto& w = weights.w;
  const TMeasuredRegion positions = SSIMPositions(height, width, border);
  if (positions.Empty()) throw EInvalidOp(NoSSIMWindowReason(height, width, border));
  long double total = 0;
  std::int64_t count = 0;
  for (std::int32_t i = positions.first_row; i < positions.end_row; ++i) {
    for (std::int32_t j = positions.first_column; j < positions.end_column; ++j) {
      for (std::int32_t TRGBPixel::*channel : {&TRGBPixel::R, &TRGBPixel::G, &TRGBPixel::B}) {
        const auto x = [&](int dy, int dx) { return double(first[i + dy][j + dx].*channel); };
        const auto y = [&](int dy, int dx) { return double(second[i + dy][j + dx].*channel); };
        double mx = 0, my = 0;
        for (int dy = -kSSIMRadius; dy <= kSSIMRadius; ++dy) {
          for (int dx = -kSSIMRadius; dx <= kSSIMRadius; ++dx) {
            mx += w[dy + kSSIMRadius][dx + kSSIMRadius] * x(dy, dx);
            my += w[dy + kSSIMRadius][dx + kSSIMRadius] * y(dy, dx);
          }
        }
        double vx = 0, vy = 0, cxy = 0;
        for (int dy = -kSSIMRadius; dy <= kSSIMRadius; ++dy) {
          for (int dx = -kSSIMRadius; dx <= kSSIMRadius; ++dx) {
            const double weight = w[dy + kSSIMRadius][dx + kSSIMRadius];
            const double ex = x(dy, dx) - mx, ey = y(dy, dx) - my;
            vx += weight * ex * ex;
            vy += weight * ey * ey;
            cxy += weight * ex * ey;
          }
        }
        total += ((2 * mx * my + kSSIMC1) * (2 * cxy + kSSIMC2)) /
                 ((mx * mx + my * my + kSSIMC1) * (vx + vy + kSSIMC2));
      }
      ++count;
    }
  }
  return total / (3.0L * count);
}

}  // namespace metrics_reference
