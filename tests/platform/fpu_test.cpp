// Floating-point faults: the three that are errors raise the platform's error with its message;
// underflow, denormals and inexact results pass.
#include "platform/fpu.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>

#include "platform/errors.h"

namespace {

// Operands read through volatile so that the compiler cannot fold the operation away.
volatile long double zero = 0.0L;
// Doubling the huge values overflows, squaring the tiny ones underflows, and zero and one give 0/0
// (invalid) and 1/0 (division by zero).
volatile long double one = 1.0L;
volatile long double huge_extended = LDBL_MAX;
volatile double huge_double = DBL_MAX;
volatile long double tiny_extended = LDBL_MIN;
volatile double tiny_double = DBL_MIN;
// Results go to volatile sinks so each operation is really carried out and sets its flag.
volatile long double sink;
volatile double sink_double;

// The message of the error CheckFloatingPointFaults raises after `operation`, "" when none.
std::string FaultAfter(const std::function<void()>& operation) {
  // Clearing first keeps a flag left by an earlier case or test from being blamed on this
  // operation.
  ClearFloatingPointFaults();
  operation();
  try {
    // Only faults raised by `operation` since the clear can reach this check; a thrown EMathError
    // gives its message.
    CheckFloatingPointFaults();
  } catch (const EMathError& e) {
    return e.Message();
  }
  return "";
}

TEST(FloatingPointFaults, EachFaultItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> operation;
    const char* message;
  };
  // An empty message means the operation must pass without error; the double cases cast to double
  // so the fault also comes from double arithmetic.
  const Case cases[] = {
      {"0/0 extended", [] { sink = zero / zero; }, "Invalid floating point operation"},
      {"0/0 double", [] { sink_double = static_cast<double>(zero) / static_cast<double>(zero); },
       "Invalid floating point operation"},
      {"1/0 extended", [] { sink = one / zero; }, "Floating point division by zero"},
      {"1/0 double", [] { sink_double = static_cast<double>(one) / static_cast<double>(zero); },
       "Floating point division by zero"},
      {"overflow extended", [] { sink = huge_extended * 2.0L; }, "Floating point overflow"},
      {"overflow double", [] { sink_double = huge_double * 2.0; }, "Floating point overflow"},
      {"underflow extended", [] { sink = tiny_extended * tiny_extended; }, ""},
      {"underflow double", [] { sink_double = tiny_double * tiny_double; }, ""},
      {"denormal operand", [] { sink = (tiny_extended / 4.0L) * 3.0L; }, ""},
      {"inexact", [] { sink = one / 3.0L; }, ""},
      {"nothing", [] {}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultAfter(c.operation), c.message) << c.name;
}

// With several flags raised at once, the single message expected is the highest of invalid, then
// division by zero, then overflow.
TEST(FloatingPointFaults, InvalidBeforeZeroDivideBeforeOverflow) {
  EXPECT_EQ(FaultAfter([] {
              sink = huge_extended * 2.0L;
              sink = one / zero;
              sink = zero / zero;
            }),
            "Invalid floating point operation");
  EXPECT_EQ(FaultAfter([] {
              sink = huge_extended * 2.0L;
              sink = one / zero;
            }),
            "Floating point division by zero");
}

TEST(FloatingPointFaults, CheckClearsTheFlags) {
  EXPECT_EQ(FaultAfter([] { sink = zero / zero; }), "Invalid floating point operation");
  // A second check with no new operation passes, so the first check must have cleared the invalid
  // flag.
  EXPECT_NO_THROW(CheckFloatingPointFaults());
  // This raises division by zero, and the clear on the next line must remove it before the check.
  sink = one / zero;
  ClearFloatingPointFaults();
  EXPECT_NO_THROW(CheckFloatingPointFaults());
}

}  // namespace
