// The body of TentSumsPlain and TentSumsAvx2 (cfa/bilinear_rows.h): plain loops the compiler
// vectorises, inlined into each so that each is compiled for its own target.
#pragma once

#include <algorithm>
#include <cstdint>

namespace bilinear_tent {

// Columns worked at a time, so that the vertical sums stay in the first-level cache.
constexpr std::int32_t kBlock = 1024;

// vertical[i] = the weighted sum of rows[k][i] down the column, then sums[i] = the weighted sum
// of vertical[i - r .. i + r] across: one loop each, which the compiler turns into vector code
// (nothing written is read through another pointer).
template <int kRadius>
[[gnu::always_inline]] inline void Down(const std::uint8_t* const* rows, std::int32_t offset,
                                        std::int32_t* __restrict vertical, std::int32_t count) {
  const std::uint8_t* row[2 * kRadius + 1];
  for (int k = 0; k <= 2 * kRadius; ++k)
    row[k] = rows[k] + offset;
  // The rows at -d and d weigh the same: added first, multiplied once.
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t sum = (kRadius + 1) * row[kRadius][i];
    for (int d = 1; d <= kRadius; ++d)
      sum += (kRadius + 1 - d) * (row[kRadius - d][i] + row[kRadius + d][i]);
    vertical[i] = sum;
  }
}

template <int kRadius>
[[gnu::always_inline]] inline void Across(const std::int32_t* vertical,
                                          std::int32_t* __restrict sums, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t sum = (kRadius + 1) * vertical[i + kRadius];
    for (int d = 1; d <= kRadius; ++d)
      sum += (kRadius + 1 - d) * (vertical[i + kRadius - d] + vertical[i + kRadius + d]);
    sums[i] = sum;
  }
}

template <int kRadius>
[[gnu::always_inline]] inline void TentSumsAt(const std::uint8_t* const* rows,
                                              std::int32_t* vertical, std::int32_t* sums,
                                              std::int32_t first, std::int32_t end) {
  for (std::int32_t from = first; from < end; from += kBlock) {
    const std::int32_t to = std::min(end, from + kBlock);
    Down<kRadius>(rows, from - kRadius, vertical + from - kRadius, to - from + 2 * kRadius);
    Across<kRadius>(vertical + from - kRadius, sums + from, to - from);
  }
}

[[gnu::always_inline]] inline void TentSums(const std::uint8_t* const* rows, std::int32_t r,
                                            std::int32_t* vertical, std::int32_t* sums,
                                            std::int32_t first, std::int32_t end) {
  switch (r) {
    case 1:
      return TentSumsAt<1>(rows, vertical, sums, first, end);
    case 2:
      return TentSumsAt<2>(rows, vertical, sums, first, end);
    case 3:
      return TentSumsAt<3>(rows, vertical, sums, first, end);
    default:
      return TentSumsAt<4>(rows, vertical, sums, first, end);
  }
}

}  // namespace bilinear_tent
