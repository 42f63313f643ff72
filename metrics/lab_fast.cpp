// Fast CIELab conversion: the block kernel of the baseline, AVX2 or AVX-512, as
// SimdLevel() says, and the plain conversion for the pixels the kernel leaves undecided.
#include "metrics/lab_fast.h"

#include <cmath>

#include "metrics/lab_fast_avx2.h"
#include "metrics/lab_fast_avx512.h"
#include "metrics/lab_fast_kernel.h"
#include "metrics/reference.h"

namespace lab_fast {

// Built once, on the first call. Interval k of the mantissa in [1, 2) has centre m0 = 1 + (k +
// 0.5) / kIntervals; inverse[k] is 1 / m0, and root[(e + 7) kIntervals + k] is the cube root of m0
// 2^e for e = -7..0. For example, k = 0 and e = -7 fill root[0] with the cube root of m0 / 128.
const TCubeRootTable& CubeRootTable() {
  static const TCubeRootTable table = [] {
    TCubeRootTable t;
    for (int k = 0; k < kIntervals; ++k) {
      const long double m0 = 1.0L + (k + 0.5L) / kIntervals;
      t.inverse[k] = static_cast<double>(1.0L / m0);
      for (int e = -7; e <= 0; ++e) {
        t.root[(e + 7) * kIntervals + k] = static_cast<double>(cbrtl(std::ldexp(m0, e)));
      }
    }
    return t;
  }();
  return table;
}

namespace {

// Bit i of the mask: pixel i is left to the plain conversion.
std::uint64_t Mask(const std::uint64_t* flags, int n) {
  // n must be at most 64, because bit i is shifted into a 64-bit word.
  std::uint64_t mask = 0;
  for (int i = 0; i < n; ++i)
    mask |= static_cast<std::uint64_t>(flags[i] != 0) << i;
  return mask;
}

// Normalise must run first: it fills t and flags, which CompandAndCombine then reads and adds its
// own undecided pixels to.
std::uint64_t ConvertBlockBaseline(const TRGBPixel* source, TLabPixel* target, int n) {
  double t[3][kBlock];
  std::uint64_t flags[kBlock];
  Normalise(source, n, t, flags);
  CompandAndCombine(t, n, target, flags);
  return Mask(flags, n);
}

// The same as the baseline except for the compand step, which takes four pixels at a time.
[[gnu::target("avx2")]] std::uint64_t ConvertBlockAvx2(const TRGBPixel* source, TLabPixel* target,
                                                       int n) {
  double t[3][kBlock];
  std::uint64_t flags[kBlock];
  Normalise(source, n, t, flags);
  CompandAndCombineAvx2(t, n, target, flags);
  return Mask(flags, n);
}

using TBlockKernel = std::uint64_t (*)(const TRGBPixel*, TLabPixel*, int);

// Any level other than Avx512 or Avx2 falls through to the baseline kernel.
TBlockKernel Kernel(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Avx512:
      return ConvertBlockAvx512;
    case TSimdLevel::Avx2:
      return ConvertBlockAvx2;
    case TSimdLevel::Baseline:
      break;
  }
  return ConvertBlockBaseline;
}

// Returns whether any pixel was left to the plain conversion.
bool Run(TBlockKernel kernel, const TRGBPixel* source, TLabPixel* target, std::int32_t count) {
  std::uint64_t any = 0;
  // The run is cut into blocks of kBlock pixels, the last one shorter. For example, a count of 2
  // kBlock + 3 makes three kernel calls, the last with n = 3.
  for (std::int32_t start = 0; start < count; start += kBlock) {
    const int n = count - start < kBlock ? count - start : kBlock;
    std::uint64_t mask = kernel(source + start, target + start, n);
    any |= mask;
    // mask &= mask - 1 clears the lowest set bit, so each flagged pixel is overwritten exactly
    // once by the plain conversion.
    for (; mask != 0; mask &= mask - 1) {
      const int i = __builtin_ctzll(mask);
      const TRGBPixel& p = source[start + i];
      target[start + i] = metrics_reference::PixelToLab(p.R, p.G, p.B);
    }
  }
  return any != 0;
}

}  // namespace

}  // namespace lab_fast

bool ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count,
                   TSimdLevel level) {
  return lab_fast::Run(lab_fast::Kernel(level), source, target, count);
}

// SimdLevel() is asked at each call and picks the kernel for the whole run.
bool ConvertLabRun(const TRGBPixel* source, TLabPixel* target, std::int32_t count) {
  return lab_fast::Run(lab_fast::Kernel(SimdLevel()), source, target, count);
}
