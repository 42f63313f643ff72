// The processor's widest level, detected once, and the cap the tests set.
#include "simd/simd_level.h"

#include <atomic>

namespace {

// Avx512 needs F, BW and VL together with FMA and AVX2; a processor missing any of them falls to
// the AVX2 test, and AVX2 without FMA falls to Baseline.
TSimdLevel Detected() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("avx2")) {
    return TSimdLevel::Avx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return TSimdLevel::Avx2;
  return TSimdLevel::Baseline;
}

TSimdLevel DetectedLevel() {
  // A function-local static: detection runs once, on first use, and the language makes that
  // initialisation thread-safe.
  static const TSimdLevel level = Detected();
  return level;
}

// Avx512 as the cap means no limit, being the highest level.
std::atomic<TSimdLevel> cap{TSimdLevel::Avx512};

}  // namespace

bool SimdLevelSupported(TSimdLevel level) {
  return static_cast<int>(level) <= static_cast<int>(DetectedLevel());
}

TSimdLevel SimdLevel() {
  const TSimdLevel limit = cap.load(std::memory_order_relaxed);
  const TSimdLevel detected = DetectedLevel();
  // The smaller of cap and detected level by enum order, Baseline < Avx2 < Avx512.
  return static_cast<int>(limit) < static_cast<int>(detected) ? limit : detected;
}

void SetSimdCap(TSimdLevel level) {
  cap.store(level, std::memory_order_relaxed);
}
