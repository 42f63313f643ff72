// The row kernel of the fast SSIM: the SSIM of every window position centred on one row of one
// channel, summed. The fast form of the mean (ssim.h) is these row sums added up.
//
// Names: x is the original's sample, y the recovered one's, both 8-bit integers; for a window
// position, mx and my are the weighted means, eq the weighted mean of x^2 + y^2 and ep that of
// x y; g[a] is the one-dimensional weight at distance a (0..5), the window's weight at (dy, dx)
// being g[|dy|] g[|dx|].
//
// The computation, separable and symmetric:
//  - vertical, per column: for a = 0..5 the integers x(r + a) + x(r - a), and so on for y,
//    x^2 + y^2 and x y, exact (at a = 0 the centre row counted twice, with weight g[0] / 2, an
//    exact halving); each converted to double (exact) and weighted, vx = g'[0] X0 + g'[1] X1 + ...
//    + g'[5] X5 added in that order (likewise vy, vq, vp);
//  - horizontal, per position: h = g[0] v(c) + g[1] (v(c - 1) + v(c + 1)) + ... + g[5] (v(c - 5)
//    + v(c + 5)) in that order, giving mx, my, eq, ep;
//  - the value, with m = mx my and s = mx^2 + my^2,
//      SSIM = ((2 m + C1) ((ep - m) + (ep - m) + C2)) / ((s + C1) ((eq - s) + C2)).
//  - the sum: the positions' values added into four running sums, position p (from the left)
//    into sum p mod 4, and the row's value (sum0 + sum1) + (sum2 + sum3).
// Both levels (baseline: SSE4.1, AVX2) do exactly these operations on every value, so both give
// the same bits. No fused multiply-add: the baseline has none.
//
// What it guarantees against the definition (the two-pass weighted moments of
// ssim_reference.cpp): each moment comes from at most 17 roundings of non-negative terms, so it
// lies within about 2^-49 (relative) of its exact value, and eq and s (below 2^17) within
// 5e-10, ep and m (below 2^16) within 2.5e-10; the cancellations in eq - s and ep - m keep those
// absolute errors, and D = (eq - s) + C2 >= C2 = 58.5 with |(2 m + C1) / (s + C1)| <= 1 turns them
// into at most about 3e-11 on each position's SSIM (absolute; |SSIM| <= 1), and so on the mean.
// That is within 1e-9 relative whenever the mean is 0.03 or more in magnitude, any
// reconstruction's; the errors have random signs, and on real and random pictures the fast mean
// lies within a few units of 1e-15 of the definition's (1e-12 relative for noise, whose mean is
// 0.005).
#pragma once

#include <cstddef>
#include <cstdint>

#include "simd/simd_level.h"

constexpr std::int32_t kSSIMRadius = 5;
constexpr std::int32_t kSSIMSize = 2 * kSSIMRadius + 1;  // 11 rows and columns

// exp(-a^2 / 4.5) / (sum over |b| <= 5 of exp(-b^2 / 4.5)), a = 0..5 (sigma 1.5), each the
// double nearest the exact value (worked out to 300 bits).
constexpr double kSSIMWeights[kSSIMRadius + 1] = {
    0x1.106560aa892c0p-2, 0x1.b43c3f52b19f2p-3, 0x1.bff0fe8e98418p-4,
    0x1.26eb175d83f66p-5, 0x1.f1fe01ae5a5b7p-8, 0x1.0d956b52a1d6fp-10,
};

// C1 = (0.01 L)^2 and C2 = (0.03 L)^2 for L = 255.
constexpr double kSSIMC1 = 6.5025;
constexpr double kSSIMC2 = 58.5225;

// Positions a block of the row kernel takes (a multiple of 8).
constexpr std::int32_t kSSIMBlock = 256;
// The bytes a row of samples must be readable past its last column (zeros there).
constexpr std::int32_t kSSIMRowPadding = 32;
// The doubles of the kernel's working memory.
constexpr std::size_t kSSIMScratchStride = kSSIMBlock + 32;
constexpr std::size_t kSSIMScratchDoubles = 8 * kSSIMScratchStride;

// The sum of the SSIM of the positions centred on the middle row of x[0..10] (the window's
// rows, top first) and y[0..10], at columns 5 .. columns - 6; columns >= 11, each row readable
// (and zero) for kSSIMRowPadding bytes past columns. scratch: kSSIMScratchDoubles doubles, 32-byte
// aligned. At the level of SimdLevel(), or at the given supported level; every level the same.
double SSIMRowSum(const std::uint8_t* const* x, const std::uint8_t* const* y, std::int32_t columns,
                  double* scratch);
double SSIMRowSum(const std::uint8_t* const* x, const std::uint8_t* const* y, std::int32_t columns,
                  double* scratch, TSimdLevel level);

// The AVX2 kernel (chosen by the above from the Avx2 level up).
double SSIMRowSumAvx2(const std::uint8_t* const* x, const std::uint8_t* const* y,
                      std::int32_t columns, double* scratch);
