// The one fault policy: the faults of every thread that did a step's work are the step's error,
// in their precedence; flags from before the step are not its own.
#include "command/fault_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <set>
#include <stdexcept>

#include "command/bands.h"
#include "platform/errors.h"

namespace {

void Raise(int fault) {
  std::feraiseexcept(fault);
}

TEST(FaultGuard, EveryThreadsFaultsInTheirPrecedence) {
  struct Case {
    int here, there;
    const char* message;  // empty: no error
  } cases[] = {
      {0, 0, ""},
      {0, FE_OVERFLOW, "Floating point overflow"},
      {FE_OVERFLOW, FE_DIVBYZERO, "Floating point division by zero"},
      {FE_DIVBYZERO, FE_INVALID, "Invalid floating point operation"},
      {FE_INVALID, 0, "Invalid floating point operation"},
      {FE_UNDERFLOW | FE_INEXACT, FE_UNDERFLOW, ""},  // pass without notice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TFaultGuard guard;
    TGuardedThread worker(guard, [&] { Raise(c.there); });
    Raise(c.here);
    worker.Join();
    std::string message;
    try {
      guard.Check();
    } catch (const EMathError& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT & ~FE_UNDERFLOW), 0);
    EXPECT_NO_THROW(guard.Check());  // forgotten once raised
  }
}

TEST(FaultGuard, FlagsFromBeforeTheStepAreNotItsOwn) {
  Raise(FE_INVALID);
  EXPECT_EQ(Guarded([] { return 7; }), 7);
  EXPECT_THROW(Guarded([] { Raise(FE_DIVBYZERO); }), EZeroDivide);
  // A step done by other threads alone: the calling thread's flags stay out of it.
  TFaultGuard guard;
  Raise(FE_OVERFLOW);
  EXPECT_NO_THROW(guard.RaiseCollected());
  ClearFloatingPointFaults();
}

TEST(FaultGuard, AWorkersErrorIsRaisedByJoin) {
  TFaultGuard guard;
  TGuardedThread worker(guard, [] { throw EOutOfMemory(); });
  EXPECT_THROW(worker.Join(), EOutOfMemory);
  EXPECT_NO_THROW(worker.Join());
}

TEST(Bands, EveryRowOnceAndEveryBandsFaultAndError) {
  for (const std::int32_t height : {0, 1, 255, 256, 511, 512, 5000}) {
    SCOPED_TRACE(height);
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(height));
    TFaultGuard guard;
    ForEachBand(guard, height, 256, [&](std::int32_t first, std::int32_t end) {
      for (std::int32_t r = first; r < end; ++r)
        ++seen[static_cast<std::size_t>(r)];
    });
    for (const auto& count : seen)
      ASSERT_EQ(count.load(), 1);
  }
  TFaultGuard guard;
  ForEachBand(guard, 4096, 256, [](std::int32_t first, std::int32_t) {
    if (first == 0) Raise(FE_OVERFLOW);  // the first band runs on another thread
  });
  EXPECT_THROW(guard.Check(), EOverflow);
  EXPECT_THROW(ForEachBand(guard, 4096, 256,
                           [](std::int32_t first, std::int32_t) {
                             if (first == 0) throw EOutOfMemory();
                           }),
               EOutOfMemory);
}

}  // namespace
