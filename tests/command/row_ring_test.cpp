// The rings between the streamed run's stages: every consumer sees every row in order and no slot
// is filled again while a consumer holds it; a stop, a leave or a cancel at any moment ends every
// wait. Each case runs under a watchdog: a hang fails the test instead of stalling the suite.
#include "command/row_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using TRing = TRowRing<std::int32_t>;

// Runs `work`; ends the process when it has not returned within the time (a thread stuck in a
// wait cannot be joined, so the test cannot go on).
void Within(const char* what, const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread thread(std::move(task));
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    std::fprintf(stderr, "%s: still waiting after 20 s\n", what);
    std::fflush(stderr);
    std::_Exit(1);
  }
  thread.join();
  done.get();
}

TRing MakeRing(std::int32_t capacity, std::size_t consumers) {
  return TRing(std::vector<std::int32_t>(static_cast<std::size_t>(capacity), -1), consumers);
}

// Fills rows 0 .. rows - 1 (each slot holds its row), stopping at the first refusal; the rows
// filled.
std::int32_t Produce(TRing& ring, std::int32_t rows) {
  for (std::int32_t r = 0; r < rows; ++r) {
    std::int32_t* slot = ring.Room(r);
    if (slot == nullptr) return r;
    *slot = r;
    ring.Publish(r);
  }
  ring.Stop();
  return rows;
}

// Takes rows in order and releases each after holding `hold` of them at once, checking that a
// held slot still holds its row; the rows seen.
std::int32_t Consume(TRing& ring, std::size_t consumer, std::int32_t hold, bool* overwritten,
                     std::int32_t stop_after = -1) {
  std::int32_t r = 0;
  for (;; ++r) {
    if (r == stop_after) return r;
    const std::int32_t* slot = ring.Take(r);
    if (slot == nullptr) break;
    if (*slot != r) *overwritten = true;
    if (r >= hold) {
      const std::int32_t* oldest = ring.Take(r - hold);  // held still: taken again in place
      if (oldest == nullptr || *oldest != r - hold) *overwritten = true;
      ring.Release(r - hold, consumer);
    }
  }
  return r;
}

TEST(RowRing, EveryConsumerSeesEveryRowWhileTheSlowestHoldsItsRows) {
  struct Case {
    std::int32_t capacity;
    std::vector<std::int32_t> holds;  // rows each consumer holds at once (less than capacity)
  };
  for (const Case& c : {Case{1, {0}}, Case{4, {3}}, Case{5, {0, 4, 2}}, Case{16, {15, 1, 7, 0}}}) {
    Within("several consumers", [&] {
      const std::int32_t rows = 500;
      TRing ring = MakeRing(c.capacity, c.holds.size());
      std::vector<std::int32_t> seen(c.holds.size());
      bool overwritten[8] = {};
      std::vector<std::thread> consumers;
      for (std::size_t k = 0; k < c.holds.size(); ++k)
        consumers.emplace_back([&, k] {
          seen[k] = Consume(ring, k, c.holds[k], &overwritten[k]);
          ring.Release(rows - 1, k);
        });
      EXPECT_EQ(Produce(ring, rows), rows);
      for (std::thread& t : consumers)
        t.join();
      for (std::size_t k = 0; k < c.holds.size(); ++k) {
        EXPECT_EQ(seen[k], rows) << "consumer " << k << " of capacity " << c.capacity;
        EXPECT_FALSE(overwritten[k]) << "consumer " << k << " of capacity " << c.capacity;
      }
    });
  }
}

// Whoever ends the rows, nobody is left waiting: the producer blocked on a full ring, consumers
// blocked on rows that never come.
TEST(RowRing, AStopALeaveOrACancelEndsEveryWait) {
  enum class TEnd { kStop, kLeave, kCancel };
  struct Case {
    const char* name;
    TEnd end;
  };
  for (const Case& c :
       {Case{"stop", TEnd::kStop}, Case{"leave", TEnd::kLeave}, Case{"cancel", TEnd::kCancel}}) {
    Within(c.name, [&] {
      // Consumer 0 stops taking after 10 rows and holds them; consumer 1 takes everything.
      TRing ring = MakeRing(4, 2);
      const std::int32_t rows = c.end == TEnd::kStop ? 7 : 200;
      bool overwritten = false;
      std::atomic<std::int32_t> taken_by_1{0};
      std::thread second([&] { taken_by_1 = Consume(ring, 1, 0, &overwritten); });
      std::thread first([&] {
        if (c.end == TEnd::kStop) {
          // Waits beyond the last row: the stop gives it none.
          EXPECT_EQ(Consume(ring, 0, 2, &overwritten), 7);
          return;
        }
        for (std::int32_t r = 0; r < 4; ++r)
          ASSERT_NE(ring.Take(r), nullptr);
        // The producer is now blocked on this consumer's rows.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (c.end == TEnd::kLeave) ring.Leave(0);
        if (c.end == TEnd::kCancel) ring.Cancel();
      });
      const std::int32_t produced = Produce(ring, rows);
      first.join();
      second.join();
      EXPECT_FALSE(overwritten);
      switch (c.end) {
        case TEnd::kStop:
          EXPECT_EQ(produced, 7);
          EXPECT_EQ(taken_by_1, 7);
          break;
        case TEnd::kLeave:  // the others go on to the end without it
          EXPECT_EQ(produced, rows);
          EXPECT_EQ(taken_by_1, rows);
          break;
        case TEnd::kCancel:  // turned away at the full ring; the other consumer stopped there
          EXPECT_EQ(produced, 4);
          EXPECT_LE(taken_by_1, 4);
          EXPECT_EQ(ring.Take(0), nullptr);
          break;
      }
    });
  }
}

// A consumer whose rows are released by another of its threads waits for that thread; a cancel
// ends the wait.
TEST(RowRing, WaitingForOnesOwnReleases) {
  Within("released by another thread", [] {
    TRing ring = MakeRing(8, 1);
    EXPECT_TRUE(ring.WaitReleased(0));  // nothing held
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ring.Release(2);
    });
    EXPECT_TRUE(ring.WaitReleased(3));
    releaser.join();
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ring.Cancel();
    });
    EXPECT_FALSE(ring.WaitReleased(5));
    canceller.join();
    EXPECT_EQ(ring.Room(0), nullptr);
  });
}

}  // namespace
