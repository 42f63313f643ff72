// The one place that decides which vector kernels run, for the reconstruction and the measures
// alike: the widest level the processor has, capped by the tests so that every narrower path is
// exercised on a wide machine too. Every level gives the same bits.
#pragma once

// Avx2 means AVX2 with FMA (a processor with AVX2 but not FMA runs the baseline), Avx512
// AVX-512F/BW/VL with FMA.
enum class TSimdLevel { Baseline, Avx2, Avx512 };

// Whether the processor has the level (Baseline always).
bool SimdLevelSupported(TSimdLevel level);

// The level the dispatch uses now: the widest supported one, at most the cap.
TSimdLevel SimdLevel();

// For the tests and the benchmarks: caps the level (Avx512, the default, lifts the cap). Not for
// use while a kernel runs on another thread.
void SetSimdCap(TSimdLevel cap);
