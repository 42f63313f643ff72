// Rows handed from one thread to the threads after it in order, a bounded number at once: one
// producer fills the slot of row r once every consumer has released row r - capacity; each
// consumer takes the rows in order (the same slot, read in place) and releases them, in order,
// when it is done with them. Either side may stop early:
//   - the producer's Stop() ends the rows: a consumer waiting beyond the last one gets none;
//   - a consumer's Leave() says it wants no more rows: it no longer holds any back;
//   - Cancel() (by any consumer) turns the producer away and stops every consumer: whoever
//     waits, or comes to wait, gets no slot.
// Nobody waits forever once the rows have stopped or been cancelled.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

template <class TSlot>
class TRowRing {
 public:
  // The slots, one for each row held at once, and the number of consumers (numbered from 0).
  explicit TRowRing(std::vector<TSlot> slots, std::size_t consumers = 1)
      : slots_(std::move(slots)), released_(consumers, 0) {}
  TRowRing(const TRowRing&) = delete;
  TRowRing& operator=(const TRowRing&) = delete;

  std::int32_t Capacity() const { return static_cast<std::int32_t>(slots_.size()); }

  // Producer: the slot of row `row` once no consumer holds it; null once cancelled.
  TSlot* Room(std::int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return row - LeastReleased() < Capacity() || cancelled_; });
    return cancelled_ ? nullptr : &Slot(row);
  }
  // Producer: rows up to `row` are filled.
  void Publish(std::int32_t row) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      published_ = row + 1;
    }
    ready_.notify_all();
  }
  // Producer: no more rows (after the last one, or on an error).
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    ready_.notify_all();
  }

  // Consumer: row `row` once published (rows are taken in order; a row taken before may be taken
  // again while it is held); null when the producer stopped before it, or once cancelled.
  TSlot* Take(std::int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return published_ > row || stopped_ || cancelled_; });
    return published_ > row && !cancelled_ ? &Slot(row) : nullptr;
  }
  // Consumer: rows up to `row` are no longer needed (nothing when they were released already).
  void Release(std::int32_t row, std::size_t consumer = 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_[consumer] = std::max(released_[consumer], row + 1);
    }
    room_.notify_all();
  }
  // Consumer: no more rows wanted; the rows it holds are released and it holds none from now on.
  void Leave(std::size_t consumer = 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_[consumer] = kGone;
    }
    room_.notify_all();
  }
  // Consumer: waits until it has released every row before `row` (its rows are released by
  // another of its threads); false once cancelled.
  bool WaitReleased(std::int32_t row, std::size_t consumer = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return released_[consumer] >= row || cancelled_; });
    return !cancelled_;
  }
  // Any consumer: the producer is turned away and every consumer is stopped.
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    room_.notify_all();
    ready_.notify_all();
  }

 private:
  static constexpr std::int32_t kGone = std::numeric_limits<std::int32_t>::max();

  // The first row some consumer still holds (kGone when every consumer has left).
  std::int32_t LeastReleased() const {
    std::int32_t least = kGone;
    for (const std::int32_t released : released_)
      least = std::min(least, released);
    return least;
  }
  TSlot& Slot(std::int32_t row) { return slots_[static_cast<std::size_t>(row) % slots_.size()]; }

  std::vector<TSlot> slots_;
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::int32_t published_ = 0;
  std::vector<std::int32_t> released_;  // per consumer: the rows before it are released
  bool stopped_ = false, cancelled_ = false;
};
