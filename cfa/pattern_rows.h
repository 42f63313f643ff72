// Pieces the pattern row kernels share (cfa/pattern_rows*.cpp).
#pragma once

#include <cstdint>

#include "cfa/pattern.h"

// SamplePatternRow for columns first .. end - 1 of the row only (both pointers at column 0),
// from a table of the tile row's channels: the baseline form, and the tail of the vector one.
void SamplePatternColumns(const TCfaPattern& pattern, std::int32_t row, const TRGBPixel* original,
                          std::uint8_t* mosaic, std::int32_t first, std::int32_t end);
