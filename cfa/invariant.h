// Invariants of the reconstruction kernels (sizes, bands, ring slots, the order of the rows):
// checked in debug builds and in the sanitizer builds, where a broken one stops the program with
// its condition, and compiled out of the Release build. Each check costs a comparison per row,
// never per pixel.
#pragma once

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define MOSAICLAB_CFA_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MOSAICLAB_CFA_CHECKS 1
#endif
#endif

#ifndef MOSAICLAB_CFA_CHECKS
#define MOSAICLAB_CFA_CHECKS 0
#endif

// Prints the broken condition and where it was checked, then aborts.
[[noreturn]] void CfaInvariantBroken(const char* condition, const char* file, int line);

#if MOSAICLAB_CFA_CHECKS
#define CFA_INVARIANT(condition) \
  ((condition) ? static_cast<void>(0) : CfaInvariantBroken(#condition, __FILE__, __LINE__))
#else
#define CFA_INVARIANT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))
#endif

// Whether CFA_INVARIANT checks anything in this build (for the tests of the checks).
inline constexpr bool kCfaInvariantsChecked = MOSAICLAB_CFA_CHECKS != 0;
