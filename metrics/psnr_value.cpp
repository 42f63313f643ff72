#include "metrics/psnr_value.h"

#include "metrics/log10_exact.h"
#include "platform/errors.h"
#include "platform/fpu.h"

long double PSNRFromSum(std::int64_t sum, std::int32_t divisor) {
  ClearFloatingPointFaults();
  // 0 / 0 is the invalid operation of an empty region; raised here rather than left to the
  // division so that no flag stays behind and the message is the same.
  if (divisor == 0) throw EInvalidOp();
  const float mean = static_cast<float>(static_cast<long double>(sum) / divisor);
  CheckFloatingPointFaults();
  if (static_cast<double>(mean) >= 1e-6) {
    const long double quotient = 65025.0L / mean;
    const double lg = CorrectlyRoundedLog10(static_cast<double>(quotient));
    return 10.0L * lg;
  }
  return 1000000000.0L;
}
