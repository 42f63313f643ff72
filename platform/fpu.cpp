// Floating-point faults through the sticky exception flags. glibc's fetestexcept and
// feclearexcept on x86 read and clear the x87 status word and the SSE MXCSR together, so long
// double and double arithmetic are both covered. Underflow, denormal and inexact flags are not
// looked at.
#include "platform/fpu.h"

#include <cfenv>

#include "platform/errors.h"

namespace {
constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
}

void ClearFloatingPointFaults() {
  std::feclearexcept(kFaults);
}

TFloatingPointFaults TakeFloatingPointFaults() {
  const int raised = std::fetestexcept(kFaults);
  if (raised != 0) std::feclearexcept(kFaults);
  return raised;
}

void RaiseFloatingPointFault(TFloatingPointFaults faults) {
  if (faults & FE_INVALID) throw EInvalidOp();
  if (faults & FE_DIVBYZERO) throw EZeroDivide();
  if (faults & FE_OVERFLOW) throw EOverflow();
}

void CheckFloatingPointFaults() {
  RaiseFloatingPointFault(TakeFloatingPointFaults());
}
