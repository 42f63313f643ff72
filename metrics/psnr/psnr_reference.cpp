// PSNR, the plain definition: the exact 64-bit sum of squared differences over the region, the
// pixel count, the value from the sum (the window's, or with a chosen border the MSE in double).
#include <initializer_list>

#include "metrics/numerics/region.h"
#include "metrics/psnr/psnr_value.h"
#include "metrics/reference.h"

namespace metrics_reference {

// The pixels are counted one by one, with no separate empty check. An empty region leaves count at
// 0, and PSNRFromSum raises EInvalidOp.
long double PlanePSNR(std::int32_t** first, std::int32_t** second, std::int32_t height,
                      std::int32_t width) {
  const TMeasuredRegion region = MeasuredRegion(height, width);
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      // Both values are widened before subtracting, so the difference and its square are exact in
      // 64 bits for any 32-bit values.
      const std::int64_t d = static_cast<std::int64_t>(first[i][j]) - second[i][j];
      sum += d * d;
      ++count;
    }
  }
  return PSNRFromSum(sum, count);
}

long double ColorPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                      std::int32_t width) {
  const TMeasuredRegion region = MeasuredRegion(height, width);
  std::int64_t sum = 0;
  std::int64_t count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      const TRGBPixel& p = first[i][j];
      const TRGBPixel& q = second[i][j];
      const std::int64_t dR = static_cast<std::int64_t>(p.R) - q.R;
      const std::int64_t dG = static_cast<std::int64_t>(p.G) - q.G;
      const std::int64_t dB = static_cast<std::int64_t>(p.B) - q.B;
      sum += dR * dR + dG * dG + dB * dB;
      ++count;
    }
  }
  // All three channels add to sum for each pixel, so the divisor is 3 times count.
  return PSNRFromSum(sum, 3 * count);
}

namespace {

// The sum of squared differences of the given channels over the region inside `border`, and
// the count of the values summed.
std::int64_t BorderedSum(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                         std::int32_t width, std::int32_t border,
                         std::initializer_list<std::int32_t TRGBPixel::*> channels,
                         std::int64_t* count) {
  const TMeasuredRegion region = MeasuredRegion(height, width, border);
  // With a chosen border the region can be empty where the window's is not. The error is raised
  // here, with the border in its text, before any division.
  if (region.Empty()) throw EInvalidOp(NoRegionReason(height, width, border));
  std::int64_t sum = 0;
  *count = 0;
  for (std::int32_t i = region.first_row; i < region.end_row; ++i) {
    for (std::int32_t j = region.first_column; j < region.end_column; ++j) {
      // count grows once per value summed, not once per pixel. A region of 4 by 5 pixels read with
      // all three channels gives a count of 60.
      for (std::int32_t TRGBPixel::*channel : channels) {
        const std::int64_t d =
            static_cast<std::int64_t>(first[i][j].*channel) - second[i][j].*channel;
        sum += d * d;
        ++*count;
      }
    }
  }
  return sum;
}

}  // namespace

long double ChannelPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height,
                        std::int32_t width, TChannel channel, std::int32_t border) {
  // The members are in TChannel's order R, G, B, so the enum's value picks the member.
  std::int32_t TRGBPixel::*const members[] = {&TRGBPixel::R, &TRGBPixel::G, &TRGBPixel::B};
  std::int64_t count = 0;
  const std::int64_t sum = BorderedSum(first, second, height, width, border,
                                       {members[static_cast<int>(channel)]}, &count);
  // PSNRFromMSE works in double and returns the too-small value only when sum is exactly 0. There
  // is no 1e-6 threshold on the mean here.
  return PSNRFromMSE(sum, count);
}

long double CPSNR(TRGBPixel** first, TRGBPixel** second, std::int32_t height, std::int32_t width,
                  std::int32_t border) {
  std::int64_t count = 0;
  const std::int64_t sum = BorderedSum(first, second, height, width, border,
                                       {&TRGBPixel::R, &TRGBPixel::G, &TRGBPixel::B}, &count);
  // The same sum over all three members gives a count of three times the region's pixels.
  return PSNRFromMSE(sum, count);
}

}  // namespace metrics_reference
