// A thread of its own that writes rows into PNG files and thumbnails, so that the report's
// images are compressed on another core than the run's stage that sees the rows. Rows are
// copied into a ring of a few slots as they are posted (waiting while it is full); the rows of
// one file must be posted in order, from one thread at a time; several threads may post.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/png/png_writer.h"
#include "report/thumbnail.h"

class TRowPipe {
 public:
  // Rows of up to `row_bytes` bytes.
  explicit TRowPipe(std::size_t row_bytes, std::size_t slots = 8);
  // Stops the thread; rows not yet written are dropped.
  ~TRowPipe();
  TRowPipe(const TRowPipe&) = delete;
  TRowPipe& operator=(const TRowPipe&) = delete;

  // The next row of `file` (and of `thumbnail`, unless null), `bytes` long. Rethrows what the
  // thread met writing an earlier row (once; later rows are dropped).
  void Post(TPngFileWriter* file, TThumbnail* thumbnail, const std::uint8_t* row,
            std::size_t bytes);
  // Waits until every row posted is written; rethrows what the thread met, as Post does.
  void Drain();

 private:
  struct TSlot {
    TPngFileWriter* file = nullptr;
    TThumbnail* thumbnail = nullptr;
    std::vector<std::uint8_t> bytes;
  };
  void Work();
  void RethrowFailure();  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable room_;   // a slot came free
  std::condition_variable ready_;  // a row came, or the end
  std::vector<TSlot> slots_;
  std::size_t first_ = 0;  // the oldest row not yet taken
  std::size_t count_ = 0;  // rows in the ring
  bool busy_ = false;      // the thread is writing a row taken from the ring
  bool stop_ = false;
  bool failed_ = false;  // the thread met a failure: later rows are dropped
  std::exception_ptr failure_;
  std::thread thread_;
};
