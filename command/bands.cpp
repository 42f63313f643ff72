/*
 * Splits a picture's rows into at most eight bands, each worker band on a guarded thread and the
 * last band on the caller. It then joins every thread and rethrows one error, the caller's band's
 * when it had one, otherwise the first failing worker's.
 */
#include "command/bands.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "command/fault_guard.h"

void ForEachBand(TFaultGuard& guard, std::int32_t height, std::int32_t rows_per_band_at_least,
                 const std::function<void(std::int32_t first, std::int32_t end)>& work) {
  const std::int32_t cores =
      static_cast<std::int32_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  // Example: height 1000, at least 300 rows a band, 4 cores: 1000 / 300 gives 3 bands, rows 0 to
  // 333, 333 to 666 and 666 to 1000.
  const std::int32_t bands =
      std::clamp(height / std::max(rows_per_band_at_least, 1), std::int32_t{1}, cores);
  std::vector<std::unique_ptr<TGuardedThread>> others;
  for (std::int32_t b = 0; b + 1 < bands; ++b) {
    // Bounds are computed in 64 bits so height * b cannot overflow, and the same floor formula
    // makes each band end where the next begins.
    const std::int32_t first = static_cast<std::int32_t>(std::int64_t{height} * b / bands);
    const std::int32_t end = static_cast<std::int32_t>(std::int64_t{height} * (b + 1) / bands);
    others.push_back(std::make_unique<TGuardedThread>(guard, [&work, first, end] {
      work(first, end);
    }));
  }
  std::exception_ptr error;
  try {
    work(static_cast<std::int32_t>(std::int64_t{height} * (bands - 1) / bands), height);
  } catch (...) {
    error = std::current_exception();
  }
  // Every thread is joined even after an error, so no band still runs when the error leaves.
  for (auto& thread : others) {
    try {
      thread->Join();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}
