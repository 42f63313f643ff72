// The SIMD levels a test runs its kernels at: those this processor has, and a cap on the level
// the dispatch chooses, lifted again when the test's scope ends.
#pragma once

#include <vector>

#include "simd/simd_level.h"

namespace testing_support {

inline std::vector<TSimdLevel> SupportedSimdLevels() {
  std::vector<TSimdLevel> levels;
  for (TSimdLevel level : {TSimdLevel::Baseline, TSimdLevel::Avx2, TSimdLevel::Avx512})
    if (SimdLevelSupported(level)) levels.push_back(level);
  return levels;
}

struct TSimdCap {
  explicit TSimdCap(TSimdLevel level) { SetSimdCap(level); }
  ~TSimdCap() { SetSimdCap(TSimdLevel::Avx512); }
  TSimdCap(const TSimdCap&) = delete;
  TSimdCap& operator=(const TSimdCap&) = delete;
};

}  // namespace testing_support
