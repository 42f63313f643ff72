// The last step of both PSNRs, from the exact sum of squared differences to the value shown.
#pragma once

#include <cassert>
#include <cstdint>

#include "metrics/numerics/log10.h"
#include "platform/errors.h"

// The PSNR of a mean squared difference below 1e-6, "too small to measure" (the texts and the
// report's charts tell it by this exact value).
constexpr long double kTooSmallToMeasure = 1000000000.0L;

// mean = S / divisor in extended, held in single; 10 log10(65025 / mean) with the logarithm of
// the double quotient correctly rounded, or 1000000000 when the mean is below 1e-6. EInvalidOp
// when the divisor is 0, the mean 0 / 0 of an empty region (raised, not computed).
inline long double PSNRFromSum(std::int64_t sum, std::int64_t divisor) {
  if (divisor == 0) throw EInvalidOp();
  const float mean = static_cast<float>(static_cast<long double>(sum) / divisor);
  if (static_cast<double>(mean) >= 1e-6) {
    const long double quotient = 65025.0L / mean;
    return 10.0L * CorrectlyRoundedLog10(static_cast<double>(quotient));
  }
  return kTooSmallToMeasure;
}

// The value of the measures with a chosen border (PSNR_R, PSNR_G, PSNR_B, CPSNR): the MSE
// S / divisor in double, 10 log10(65025 / MSE) in double with the logarithm of the double
// quotient correctly rounded, or 1000000000 when the MSE is 0 (S = 0). The divisor, the region's
// pixels (times 3 for CPSNR), is positive: an empty region's error is raised before.
inline long double PSNRFromMSE(std::int64_t sum, std::int64_t divisor) {
  assert(divisor > 0);
  if (sum == 0) return kTooSmallToMeasure;
  const double mse = static_cast<double>(sum) / static_cast<double>(divisor);
  return 10.0 * CorrectlyRoundedLog10(65025.0 / mse);
}
