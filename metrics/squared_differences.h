// The exact sum of squared differences of two runs of 32-bit integers, fast.
#pragma once

#include <cstdint>

// Sum of (a[k] - b[k])^2 for k < count, each difference taken in 32 bits (it must fit: pixel
// values do) and squared exactly in 64 bits. Integer sums are exact in any order, so this is
// the plain loop's value.
std::int64_t SumSquaredDifferences(const std::int32_t* a, const std::int32_t* b,
                                   std::int64_t count);

// The kernels behind it, for the tests: SSE4.1 (the baseline) and AVX2.
std::int64_t SumSquaredDifferencesSse41(const std::int32_t* a, const std::int32_t* b,
                                        std::int64_t count);
std::int64_t SumSquaredDifferencesAvx2(const std::int32_t* a, const std::int32_t* b,
                                       std::int64_t count);
