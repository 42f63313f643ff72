// What a picture holds, from the sizes of what is allocated, and the budget shared by the jobs:
// a reservation beyond the whole fails at once, one that fits waits for memory given back.
#include "command/memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

#include "imaging/working_images.h"
#include "platform/errors.h"
#include "platform/memory.h"

namespace {

TEST(MemoryBudget, WhatLoadFileHoldsForAPicture) {
  // Two 24-bit bitmaps and the three working images (12 + 12 + 8 bytes a pixel, three row
  // references a row), besides the decoder's own.
  EXPECT_EQ(LoadFileBytes(0, 0, 0), 0u);
  EXPECT_EQ(LoadFileBytes(480, 640, 0), 480u * 640 * (6 + 32) + 480u * 3 * sizeof(void*));
  EXPECT_EQ(LoadFileBytes(1, 1, 1000), 38u + 3 * sizeof(void*) + 1000);
  EXPECT_THROW(LoadFileBytes(INT_MAX, INT_MAX, UINT64_MAX), EOutOfMemory);
  // The threshold: the largest square picture the machine's memory holds fits, one more row
  // and column does not.
  const std::uint64_t limit = MemoryLimitBytes();
  std::int32_t side = 1;
  while (side < (1 << 30) && LoadFileBytes(2 * side, 2 * side, 0) <= limit)
    side *= 2;
  std::int32_t low = side, high = 2 * side;
  while (high - low > 1) {
    const std::int32_t mid = low + (high - low) / 2;
    (LoadFileBytes(mid, mid, 0) <= limit ? low : high) = mid;
  }
  EXPECT_NO_THROW(EnsureLoadFits(low, low, 0));
  EXPECT_THROW(EnsureLoadFits(high, high, 0), EOutOfMemory);
}

TEST(MemoryBudget, JobsShareWhatIsThere) {
  TMemoryBudget budget(1000);
  EXPECT_THROW(budget.Reserve(1001), EOutOfMemory);  // too large on its own: never waits
  TMemoryBudget::TReservation first = budget.Reserve(600);
  EXPECT_EQ(budget.InUse(), 600u);

  std::atomic<bool> granted{false};
  std::thread second([&] {
    TMemoryBudget::TReservation r = budget.Reserve(500);  // waits for the first
    granted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(granted.load());
  first.Release();
  second.join();
  EXPECT_TRUE(granted.load());
  EXPECT_EQ(budget.InUse(), 0u);

  // Part way through a job: what is free now, or at once an error, never a wait.
  TMemoryBudget::TReservation held = budget.Reserve(700);
  EXPECT_THROW(budget.ReserveNow(301), EOutOfMemory);
  TMemoryBudget::TReservation now = budget.ReserveNow(300);
  EXPECT_EQ(budget.InUse(), 1000u);
  held.Release();
  now.Release();

  TMemoryBudget::TReservation moved = budget.Reserve(300);
  TMemoryBudget::TReservation taken = std::move(moved);
  EXPECT_EQ(budget.InUse(), 300u);
  taken = TMemoryBudget::TReservation();
  EXPECT_EQ(budget.InUse(), 0u);
}

TEST(MemoryBudget, TheBatchBudgetIsWhatTheMachineHasUnlessATestSetsOne) {
  const std::uint64_t available = AvailableMemoryBytes();
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, MemoryLimitBytes());
  SetBatchMemoryBudget(12345);
  EXPECT_EQ(BatchMemoryBudget().Total(), 12345u);
  SetBatchMemoryBudget(0);
  EXPECT_GT(BatchMemoryBudget().Total(), 12345u);
}

}  // namespace
