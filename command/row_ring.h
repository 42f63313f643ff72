// Rows handed from one thread to the next in order, a bounded number at once: the producer
// fills the slot of row r once the consumer has released row r - capacity, the consumer takes
// rows in order and releases them when done with them. Either side may stop early: the
// producer's Stop() ends the rows (a consumer waiting beyond the last one gets none), the
// consumer's Cancel() turns the producer away.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

template <class TSlot>
class TRowRing {
 public:
  // The slots, one for each row held at once.
  explicit TRowRing(std::vector<TSlot> slots) : slots_(std::move(slots)) {}
  TRowRing(const TRowRing&) = delete;
  TRowRing& operator=(const TRowRing&) = delete;

  // Producer: the slot of row `row` once it is free; null when the consumer has cancelled.
  TSlot* Room(std::int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return row - released_ < Capacity() || cancelled_; });
    return cancelled_ ? nullptr : &Slot(row);
  }
  // Producer: rows up to `row` are filled.
  void Publish(std::int32_t row) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      published_ = row + 1;
    }
    ready_.notify_one();
  }
  // Producer: no more rows (after the last one, or on an error).
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    ready_.notify_one();
  }

  // Consumer: row `row` once published; null when the producer stopped before it.
  TSlot* Take(std::int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return published_ > row || stopped_; });
    return published_ > row ? &Slot(row) : nullptr;
  }
  // Consumer: rows up to `row` are no longer needed.
  void Release(std::int32_t row) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = row + 1;
    }
    room_.notify_one();
  }
  // Consumer: no more rows wanted; the producer is turned away.
  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    room_.notify_one();
  }

 private:
  std::int32_t Capacity() const { return static_cast<std::int32_t>(slots_.size()); }
  TSlot& Slot(std::int32_t row) { return slots_[static_cast<std::size_t>(row) % slots_.size()]; }

  std::vector<TSlot> slots_;
  std::mutex mutex_;
  std::condition_variable room_, ready_;
  std::int32_t published_ = 0, released_ = 0;
  bool stopped_ = false, cancelled_ = false;
};
