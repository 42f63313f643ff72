// The one place that decides which vector kernels the measures run: the widest level the
// processor has, capped by the tests so that every narrower path is exercised on a wide
// machine too. Every level gives the same bits.
#pragma once

enum class TSimdLevel { Baseline, Avx2, Avx512 };  // Avx512 means AVX-512F with FMA

// Whether the processor has the level (Baseline always).
bool SimdLevelSupported(TSimdLevel level);

// The level the measures' dispatch uses now: the widest supported one, at most the cap.
TSimdLevel MetricsSimdLevel();

// For the tests: caps the level (Avx512, the default, lifts the cap). Not for use while a
// measure runs on another thread.
void SetMetricsSimdCap(TSimdLevel cap);
