// The mask of the first lanes of a vector, for the masked loads and stores of the last, partial
// block of a run, which must not touch memory past its end.
#pragma once

#include <cstdint>

// Bits 0 .. lanes - 1 of a mask of `width` lanes (at most 64): all of them from `width` on, none
// at 0 or below.
inline std::uint64_t FirstLanes(int lanes, int width = 16) {
  if (lanes <= 0) return 0;
  if (lanes >= width) return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  return (std::uint64_t{1} << lanes) - 1;
}
