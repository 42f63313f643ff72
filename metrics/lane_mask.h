// The mask of the first `lanes` of a 16-lane vector (all of them from 16 on, none at 0 or below),
// for the masked loads that read the last, partial block of a run without reading past it.
#pragma once

#include <cstdint>

inline std::uint16_t FirstLanes(int lanes) {
  return static_cast<std::uint16_t>(lanes >= 16 ? 0xFFFF : lanes <= 0 ? 0 : (1u << lanes) - 1);
}
