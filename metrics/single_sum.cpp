// Running sums rounded to single after every addition.
//
// The plain form rounds each sum twice, to extended and then to single: one dependent chain of
// an addition and a store and reload in single, about ten cycles a term. Here the x87 unit runs
// with its precision set to single, so that an addition rounds the exact sum once, straight to
// single: a chain of one addition (three cycles). The two agree unless the extended rounding of
// the exact sum is a midpoint between two floats (and the exact sum is not): then the exact sum
// lies within 2^-64 (relative) of that midpoint. Each sum of the run is checked afterwards in
// double: v = sum + term rounded to double lies within half a unit of v's last place of the
// sum with the given term, and within about one unit of the sum with the exact term (the given
// term is within half a unit of its last place of it, and no larger than v). When the 29 bits
// of v below single precision are more than 3 units away from 1000...0, both sums lie on the
// same side of every midpoint and more than 2 units from it: the single roundings of the two
// agree, and the extended rounding of the exact sum is no midpoint. The fast sum then stands;
// otherwise (about one run in ten million) the caller adds the run again in the plain way.
// A whole term on a sum that extended holds exactly needs no check (ExactWholeSum).
#include "metrics/single_sum.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

// True when v lies within 3 units of its last place of a midpoint between two floats.
inline bool NearFloatMidpoint(double v) {
  const std::uint64_t low = std::bit_cast<std::uint64_t>(v) & ((std::uint64_t{1} << 29) - 1);
  return low - ((std::uint64_t{1} << 28) - 3) < 7;
}

#if defined(__x86_64__) && defined(__GNUC__)

// The chain with the x87 precision control at single; after[k] receives the sum after term k.
// The control word is restored before returning.
float ChainDouble(float sum, const double* terms, std::int32_t n, float* after) {
  std::uint16_t saved = 0, single = 0;
  if (n <= 0) return sum;
  asm volatile(
      "fnstcw %[saved]\n\t"
      "movzwl %[saved], %%eax\n\t"
      "andl $0xFCFF, %%eax\n\t"  // precision control 00: 24-bit significand
      "movw %%ax, %[single]\n\t"
      "fldcw %[single]\n\t"
      "flds %[sum]\n\t"
      "1:\n\t"
      "faddl (%[t])\n\t"
      "fsts (%[out])\n\t"
      "addq $8, %[t]\n\t"
      "addq $4, %[out]\n\t"
      "decl %[n]\n\t"
      "jnz 1b\n\t"
      "fstps %[sum]\n\t"
      "fldcw %[saved]\n\t"
      : [sum] "+m"(sum), [t] "+r"(terms), [out] "+r"(after), [n] "+r"(n), [saved] "+m"(saved),
        [single] "+m"(single)
      :
      : "eax", "st", "memory", "cc");
  return sum;
}

// Whether the sum of a float and a whole term (which the caller guarantees exact) is held
// exactly in extended: a term below 2^20 has its lowest bit at 1 or above, a float from 2^-19
// up to 2^62 its lowest at 2^-42 or above, so their sum spans at most 64 bits; with 0 it is
// the term. Then the plain form's rounding to extended changes nothing and the chain's one
// rounding to single is the plain value, midpoint or not (the ties of whole sums beyond 2^24).
inline bool ExactWholeSum(double before, double term) {
  return term == std::trunc(term) && term < 0x1p20 &&
         (before == 0 || (before >= 0x1p-19 && before < 0x1p62));
}

// Whether every sum of the chain is settled (see above). The sums near a midpoint are looked at
// again only when there are any: those of whole terms on a sum held exactly pass.
bool Settled(float start, const float* after, const double* approximations, std::int32_t n) {
  std::uint64_t near = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const double before = k == 0 ? start : after[k - 1];
    near |= NearFloatMidpoint(before + approximations[k]);
  }
  if (near == 0) return true;
  for (std::int32_t k = 0; k < n; ++k) {
    const double before = k == 0 ? start : after[k - 1];
    if (NearFloatMidpoint(before + approximations[k]) &&
        !ExactWholeSum(before, approximations[k])) {
      return false;
    }
  }
  return true;
}

#endif

}  // namespace

bool AddRoundedToSingleFast(float& sum, const double* terms, std::int32_t n) {
  assert(n <= kMaxSingleSumRun);
#if defined(__x86_64__) && defined(__GNUC__)
  float after[kMaxSingleSumRun];
  const float fast = ChainDouble(sum, terms, n, after);
  if (!Settled(sum, after, terms, n)) return false;
  sum = fast;
  return true;
#else
  (void)sum, (void)terms, (void)n;
  return false;
#endif
}

float AddWholeToSingle(float sum, const double* terms, std::int32_t n) {
  assert(n <= kMaxSingleSumRun);
#if defined(__x86_64__) && defined(__GNUC__)
  float after[kMaxSingleSumRun];
  return ChainDouble(sum, terms, n, after);
#else
  for (std::int32_t k = 0; k < n; ++k) {
    sum = static_cast<float>(static_cast<long double>(sum) + terms[k]);
  }
  return sum;
#endif
}

float AddRoundedToSingle(float sum, const double* terms, std::int32_t n) {
  if (AddRoundedToSingleFast(sum, terms, n)) return sum;
  for (std::int32_t k = 0; k < n; ++k) {
    sum = static_cast<float>(static_cast<long double>(sum) + terms[k]);
  }
  return sum;
}
