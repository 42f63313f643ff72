// The step shared by both PSNRs: from the exact sum of squared differences and the divisor to
// the value shown.
#pragma once

#include <cstdint>

// mean = S / divisor in extended, held in single; 10 log10(65025 / mean) with the logarithm of
// the double quotient correctly rounded, or 1000000000 when the mean is below 1e-6.
// EInvalidOp when the divisor is 0 (the mean is 0 / 0).
long double PSNRFromSum(std::int64_t sum, std::int32_t divisor);
