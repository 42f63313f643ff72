/*
 * Computes the bytes a picture's work holds from the sizes of what it allocates, and shares memory
 * between jobs that run at once. Load File's figures throw EOutOfMemory on overflow, while the
 * whole-picture figures saturate at UINT64_MAX so that any check against real memory fails.
 * TMemoryBudget counts reserved bytes under one mutex; a TReservation gives its bytes back when
 * released, moved over or destroyed, which wakes every waiting Reserve.
 */
#include "command/memory_budget.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "imaging/working_images.h"
#include "platform/errors.h"
#include "platform/memory.h"

std::uint64_t WorkingImagesBytes(std::int32_t height, std::int32_t width) {
  // Negative sizes count as zero, so the figure is then 0.
  const std::uint64_t h = height < 0 ? 0 : static_cast<std::uint64_t>(height);
  const std::uint64_t w = width < 0 ? 0 : static_cast<std::uint64_t>(width);
  // Each pixel is held twice as a TRGBPixel and once as a CFA sample; each row adds one pointer
  // per table.
  const std::uint64_t per_pixel = 2 * sizeof(TRGBPixel) + sizeof(TCFASample);
  const std::uint64_t per_row = 2 * sizeof(TRGBPixel*) + sizeof(TCFASample*);
  return CheckedBytes(h, CheckedBytes(w, per_pixel) + per_row);
}

std::uint64_t BitmapBytes(std::int32_t height, std::int32_t width) {
  const std::uint64_t h = height < 0 ? 0 : static_cast<std::uint64_t>(height);
  const std::uint64_t w = width < 0 ? 0 : static_cast<std::uint64_t>(width);
  return CheckedBytes(h, w, 3);
}

std::uint64_t LoadFileBytes(std::int32_t height, std::int32_t width, std::uint64_t decoder_bytes) {
  std::uint64_t total = 0;
  // Adds the parts, throwing EOutOfMemory rather than wrapping past 64 bits.
  for (const std::uint64_t part :
       {2 * BitmapBytes(height, width), WorkingImagesBytes(height, width), decoder_bytes}) {
    if (__builtin_add_overflow(total, part, &total)) throw EOutOfMemory();
  }
  return total;
}

void EnsureLoadFits(std::int32_t height, std::int32_t width, std::uint64_t decoder_bytes) {
  EnsureFitsInMemory(LoadFileBytes(height, width, decoder_bytes));
}

namespace {

// a * b and a + b, or the largest figure when the result does not fit.
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::uint64_t Size(std::int32_t size) {
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// A row table of height rows of width elements of `element` bytes.
std::uint64_t TableBytes(std::int32_t height, std::int32_t width, std::uint64_t element) {
  // Each row's elements plus its pointer in the row table, times the rows: 2 rows of 3 four-byte
  // elements take 2 * (12 + sizeof(void*)).
  return Times(Size(height), Plus(Times(Size(width), element), sizeof(void*)));
}

std::uint64_t Bitmap24Bytes(std::int32_t height, std::int32_t width) {
  return Times(Times(Size(height), Size(width)), 3);
}

}  // namespace

std::uint64_t MosaicViewBytes(std::int32_t height, std::int32_t width) {
  return Bitmap24Bytes(height, width);
}

std::uint64_t ReconstructionBytes(const TRunPair& pair, std::int32_t height, std::int32_t width) {
  return Plus(TableBytes(height, width, sizeof(TRGBPixel)),
              Plus(Times(Size(height), sizeof(void*)),
                   pair.method->streamed_bytes(pair.pattern, height, width)));
}

std::uint64_t MeasureBytes(std::int32_t height, std::int32_t width) {
  return Plus(Times(TableBytes(height, width, sizeof(TRGBPixel)), 2),
              Times(TableBytes(height, width, sizeof(std::int32_t)), 2));
}

std::uint64_t SaveBmpBytes(std::int32_t height, std::int32_t width) {
  return Bitmap24Bytes(height, width);
}

TMemoryBudget::TReservation::TReservation(TReservation&& other) noexcept
    : budget_(other.budget_), bytes_(other.bytes_) {
  // The moved-from reservation has no budget, so its destructor gives nothing back.
  other.budget_ = nullptr;
  other.bytes_ = 0;
}

TMemoryBudget::TReservation& TMemoryBudget::TReservation::operator=(TReservation&& other) noexcept {
  if (this != &other) {
    // What this one held goes back first, so assigning over a live reservation does not keep its
    // bytes counted.
    Release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

void TMemoryBudget::TReservation::Release() {
  if (budget_ != nullptr) budget_->GiveBack(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

TMemoryBudget::TReservation TMemoryBudget::Reserve(std::uint64_t bytes) {
  // Checked before locking: a request beyond the total could never be met, so it fails instead of
  // waiting forever.
  if (bytes > total_) throw EOutOfMemory();
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate is rechecked on each wakeup, so a release too small for this request keeps it
  // waiting.
  freed_.wait(lock, [&] { return total_ - in_use_ >= bytes; });
  in_use_ += bytes;
  return TReservation(this, bytes);
}

TMemoryBudget::TReservation TMemoryBudget::ReserveNow(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (bytes > total_ - in_use_) throw EOutOfMemory();
  in_use_ += bytes;
  return TReservation(this, bytes);
}

std::uint64_t TMemoryBudget::InUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return in_use_;
}

void TMemoryBudget::GiveBack(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    in_use_ -= bytes;
  }
  // Notifies all waiters, since the freed bytes may satisfy several requests of different sizes.
  freed_.notify_all();
}

namespace {

std::uint64_t MemAvailable() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t kib = 0;
    // The figure is in kiB: "MemAvailable: 2048 kB" gives 2097152 bytes.
    if (fields >> name >> kib && name == "MemAvailable:") return kib * 1024;
  }
  // Without a MemAvailable line, or when the file cannot be read, the machine's memory limit is
  // used.
  return MemoryLimitBytes();
}

std::mutex budget_mutex;
std::unique_ptr<TMemoryBudget> budget;

}  // namespace

std::uint64_t AvailableMemoryBytes() {
  std::uint64_t available = MemAvailable();
  std::uint64_t limit = 0, usage = 0;
  if (CgroupMemory(limit, usage)) {
    // Usage at or above the limit leaves 0 rather than wrapping: limit 4 GiB with usage 5 GiB
    // gives 0.
    const std::uint64_t left = limit > usage ? limit - usage : 0;
    if (left < available) available = left;
  }
  return available;
}

TMemoryBudget& BatchMemoryBudget() {
  std::lock_guard<std::mutex> lock(budget_mutex);
  // Made on first use under budget_mutex, so concurrent first callers share one budget.
  if (!budget) budget = std::make_unique<TMemoryBudget>(AvailableMemoryBytes());
  return *budget;
}

void SetBatchMemoryBudget(std::uint64_t total_bytes) {
  std::lock_guard<std::mutex> lock(budget_mutex);
  // Clearing it makes the next BatchMemoryBudget measure the machine again.
  budget = total_bytes == 0 ? nullptr : std::make_unique<TMemoryBudget>(total_bytes);
}
