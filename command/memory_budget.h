// How much memory a picture's work holds, computed in one place from the sizes of what is really
// allocated, and the budgets it is checked against: the machine's memory for the window's Load
// File, and what the machine has available for the batch's jobs at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "command/pairs.h"

// The three working images of a height x width picture (CFAImage, OriginalImage and
// RecoveredImage with their row tables). EOutOfMemory when the figure overflows.
std::uint64_t WorkingImagesBytes(std::int32_t height, std::int32_t width);

// A 24-bit bitmap of height x width.
std::uint64_t BitmapBytes(std::int32_t height, std::int32_t width);

// What Load File holds at once for a picture: the decoded bitmap (imgOriginal's), imgShow's
// bitmap, the working images, and what the decoder holds besides the rows it hands out.
std::uint64_t LoadFileBytes(std::int32_t height, std::int32_t width, std::uint64_t decoder_bytes);

// EOutOfMemory when LoadFileBytes is beyond the machine's memory (MemoryLimitBytes): checked
// after the header is read and before anything large is allocated, so that a small file claiming
// a huge picture fails with nothing changed.
void EnsureLoadFits(std::int32_t height, std::int32_t width, std::uint64_t decoder_bytes);

// What the whole-picture calls over a caller's buffers hold while they run, besides those
// buffers (the Python module's: the figure checked before anything is allocated). A figure
// beyond 64 bits is the largest one, which no memory holds.
// The mosaic view: a 24-bit bitmap.
std::uint64_t MosaicViewBytes(std::int32_t height, std::int32_t width);
// A reconstruction (ReconstructCommand): the output row table, the mosaic's row references and
// what the method's streamed kernel holds.
std::uint64_t ReconstructionBytes(const TRunPair& pair, std::int32_t height, std::int32_t width);
// A measure: both images as row tables of pixels, and the two planes of a plane measure.
std::uint64_t MeasureBytes(std::int32_t height, std::int32_t width);
// Save File of a picture: its 24-bit bitmap.
std::uint64_t SaveBmpBytes(std::int32_t height, std::int32_t width);

// Memory shared by the jobs that run at once. A job reserves what its picture needs before it
// starts and gives it back when done; a reservation that fits the total but not what is free at
// the moment waits until enough is given back; one beyond the total fails with EOutOfMemory.
class TMemoryBudget {
 public:
  explicit TMemoryBudget(std::uint64_t total_bytes) : total_(total_bytes) {}
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  class TReservation {
   public:
    TReservation() = default;
    TReservation(TReservation&& other) noexcept;
    TReservation& operator=(TReservation&& other) noexcept;
    ~TReservation() { Release(); }
    std::uint64_t Bytes() const { return bytes_; }
    void Release();

   private:
    friend class TMemoryBudget;
    TReservation(TMemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    TMemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  TReservation Reserve(std::uint64_t bytes);
  // The same without waiting: EOutOfMemory when `bytes` are not free at the moment (for memory a
  // job finds it needs part way, which must not wait for jobs that may wait for it).
  TReservation ReserveNow(std::uint64_t bytes);
  std::uint64_t Total() const { return total_; }
  std::uint64_t InUse() const;

 private:
  void GiveBack(std::uint64_t bytes);

  const std::uint64_t total_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::uint64_t in_use_ = 0;
};

// What the machine has available now: MemAvailable, or less when the process's cgroup allows
// less (its limit less its usage).
std::uint64_t AvailableMemoryBytes();

// The batch's budget: AvailableMemoryBytes() at its first use, unless a test has set another.
TMemoryBudget& BatchMemoryBudget();

// For the tests: the batch's budget from now on (0 goes back to the machine's).
void SetBatchMemoryBudget(std::uint64_t total_bytes);
