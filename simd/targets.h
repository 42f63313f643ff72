// The vector intrinsics for the kernels of cfa/ and metrics/, the targets of the kernels above
// the baseline, and the one block of compiler pragmas they need. Include it in every file with
// vector code.
#pragma once

#include <immintrin.h>

// GCC 12's intrinsic headers leave the "undefined" source of a gather or an extract
// uninitialised on purpose, and note the ABI of 512-bit values in functions of another target:
// neither says anything about this code.
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// The targets of the kernels above the baseline (x86-64-v2): the levels of simd/simd_level.h,
// AVX2 with FMA, and AVX-512 for AVX-512F/BW/VL with FMA. (-ffp-contract=off holds in both: a
// fused multiply-add is only where its intrinsic is written.)
#define MOSAICLAB_AVX2 [[gnu::target("avx2,fma")]]
#define MOSAICLAB_AVX512 [[gnu::target("avx2,fma,avx512f,avx512bw,avx512vl")]]
