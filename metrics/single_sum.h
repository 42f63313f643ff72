// The single-precision running sums of MeanSE and MeanDeltaE: each term added in extended and
// the sum rounded to single after every addition, fast and bit for bit.
#pragma once

#include <cstdint>

constexpr std::int32_t kMaxSingleSumRun = 512;

// Adds the terms to sum as if by sum = (float)((long double)sum + exact[k]) for each k, where
// terms[k] is exact[k] or lies within half a unit of its last place of exact[k] (e.g. the
// double square root of an integer whose extended square root is exact[k]). Returns false,
// with sum unchanged, when that cannot be settled from the terms (about one run in ten
// million); the caller then adds the exact terms the plain way. n <= kMaxSingleSumRun; sum and
// every term non-negative; a term that is a whole number must be exact (as the double square
// root of an integer is: it is whole only for a perfect square).
bool AddRoundedToSingleFast(float& sum, const double* terms, std::int32_t n);

// The same for whole-number terms added to a whole-number sum: each exact sum is then a whole
// number below 2^64, held exactly in extended, so that rounding it once straight to single
// gives the plain form's value, ties included; no check is needed, and every sum of the chain
// is a whole number again. sum and every term whole and non-negative; n <= kMaxSingleSumRun.
float AddWholeToSingle(float sum, const double* terms, std::int32_t n);

// sum, then for each term: sum = (float)((long double)sum + terms[k]), with exact terms.
float AddRoundedToSingle(float sum, const double* terms, std::int32_t n);
