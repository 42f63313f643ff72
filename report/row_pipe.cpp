/*
 * Runs a ring of row slots with one writer thread: Post copies a row into the next free slot and
 * wakes the thread, and Work writes the oldest row and frees its slot. The thread keeps only its
 * first failure; the next Post or Drain rethrows it once, and Post drops rows from then on.
 */
#include "report/row_pipe.h"

#include <algorithm>

TRowPipe::TRowPipe(std::size_t row_bytes, std::size_t slots)
    : slots_(std::max<std::size_t>(slots, 1)) {
  for (TSlot& slot : slots_)
    slot.bytes.resize(row_bytes);
  thread_ = std::thread([this] { Work(); });
}

TRowPipe::~TRowPipe() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  ready_.notify_all();
  thread_.join();
}

void TRowPipe::RethrowFailure() {
  if (failure_) {
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

void TRowPipe::Post(TPngFileWriter* file, TThumbnail* thumbnail, const std::uint8_t* row,
                    std::size_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return count_ < slots_.size() || failed_; });
  RethrowFailure();
  if (failed_) return;
  TSlot& slot = slots_[(first_ + count_) % slots_.size()];
  slot.file = file;
  slot.thumbnail = thumbnail;
  // A longer row is cut to the slot's size.
  std::copy(row, row + std::min(bytes, slot.bytes.size()), slot.bytes.begin());
  ++count_;
  lock.unlock();
  ready_.notify_one();
}

void TRowPipe::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [&] { return (count_ == 0 && !busy_) || failed_; });
  RethrowFailure();
}

void TRowPipe::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return count_ > 0 || stop_; });
    // Stop wins over waiting rows, so they are dropped.
    if (stop_) return;
    TSlot& slot = slots_[first_];
    busy_ = true;
    // The slot stays counted while it is written unlocked, so Post cannot reuse it.
    lock.unlock();
    std::exception_ptr failure;
    try {
      slot.file->WriteRow(slot.bytes.data());
      if (slot.thumbnail != nullptr) slot.thumbnail->AddRow(slot.bytes.data());
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    first_ = (first_ + 1) % slots_.size();
    --count_;
    if (failure && !failed_) {
      failed_ = true;
      failure_ = failure;
    }
    room_.notify_all();
  }
}
