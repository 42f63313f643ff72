// The running sum of MeanSE and MeanDeltaE: a single-precision sum to which each term is added
// in extended, the sum rounded to single after every addition, in order.
#pragma once

#include <cstdint>

#include "simd/simd_level.h"

// One addition of the chain, as the definition has it.
inline float AddToSingle(float sum, long double term) {
  return static_cast<float>(static_cast<long double>(sum) + term);
}

// What the doubles handed to AddToSingleSum stand for.
enum class TTermKind {
  // Each double is its term.
  kExact,
  // Each double lies within 2^-50 (relative) of its term, and is the term exactly when it is a
  // whole number: as the double square root of an integer q below 2^48 is against sqrtl(q) (a
  // whole double root belongs to a perfect square, whose roots are exact).
  kRounded,
  // Each double lies within 2^-50 (relative) of its term; none is taken for the term.
  kApproximate,
};

// Adds terms[0], terms[1], ... to sum one after the other as AddToSingle does, by integer
// additions (single_sum.cpp), at the level of SimdLevel(). Returns how many it added: all n, or
// fewer when the next term's double does not settle the rounding (never for kExact; for the
// others about one term in 10^7, and ties between floats); the caller then adds that term's
// exact value with AddToSingle and goes on from the one after it. Every term non-negative and
// below 2^64.
std::int32_t AddToSingleSum(float& sum, const double* terms, std::int32_t n, TTermKind kind);

// The same at a given supported level (the tests take each); each adds the same.
std::int32_t AddToSingleSum(float& sum, const double* terms, std::int32_t n, TTermKind kind,
                            TSimdLevel level);

// Adds all n terms so, with exact_term(k), a long double, where the k-th's double does not settle
// the rounding.
template <class TExactTerm>
void AddAllToSingleSum(float& sum, const double* terms, std::int32_t n, TTermKind kind,
                       TExactTerm exact_term) {
  for (std::int32_t k = 0; k < n;) {
    k += AddToSingleSum(sum, terms + k, n - k, kind);
    if (k < n) {
      sum = AddToSingle(sum, exact_term(k));
      ++k;
    }
  }
}
