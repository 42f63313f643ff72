// The kernels of srgb_lanes.h in pairs of SSE registers (x86-64-v2).
#include <algorithm>
#include <cstdint>

#include "metrics/srgb/lanes.h"
#include "metrics/srgb/srgb_kernels.h"
#include "metrics/srgb/srgb_pixel.h"
#include "simd/targets.h"

namespace srgb_baseline {
namespace {

using V = TSseLanes;
using M = TSseMask;

// Each pixel's table rows added (R + G) + B as (X, Y) and (Z, 0), then interleaved.
inline void LoadXyz(const TRGBPixel* p, const TXyzTable& table, V& X, V& Y, V& Z) {
  // Each table row is read as two 16-byte halves: (X, Y) at the row and (Z, 0) two doubles further
  // on. The aligned loads need each row to be 16-byte aligned.
  __m128d xy[8], z0[8];
  for (int k = 0; k < 8; ++k) {
    const double* r = table.R[p[k].R];
    const double* g = table.G[p[k].G];
    const double* b = table.B[p[k].B];
    xy[k] = _mm_add_pd(_mm_add_pd(_mm_load_pd(r), _mm_load_pd(g)), _mm_load_pd(b));
    z0[k] = _mm_add_pd(_mm_add_pd(_mm_load_pd(r + 2), _mm_load_pd(g + 2)), _mm_load_pd(b + 2));
  }
  // V is four SSE registers of two lanes each. Unpacklo of pixels 2m and 2m + 1 puts their X
  // values into register m, so X = {X0 X1, X2 X3, X4 X5, X6 X7}.
  X = {_mm_unpacklo_pd(xy[0], xy[1]), _mm_unpacklo_pd(xy[2], xy[3]), _mm_unpacklo_pd(xy[4], xy[5]),
       _mm_unpacklo_pd(xy[6], xy[7])};
  // Unpackhi of the same (X, Y) pairs collects Y in the same order.
  Y = {_mm_unpackhi_pd(xy[0], xy[1]), _mm_unpackhi_pd(xy[2], xy[3]), _mm_unpackhi_pd(xy[4], xy[5]),
       _mm_unpackhi_pd(xy[6], xy[7])};
  // Only the low lane of each (Z, 0) row is kept, so the zeros drop out.
  Z = {_mm_unpacklo_pd(z0[0], z0[1]), _mm_unpacklo_pd(z0[2], z0[3]), _mm_unpacklo_pd(z0[4], z0[5]),
       _mm_unpacklo_pd(z0[6], z0[7])};
}

#define SRGB_LANES_TARGET
#include "metrics/srgb/srgb_lanes.h"
#undef SRGB_LANES_TARGET

}  // namespace

// These entries only forward to the kernels compiled from the lanes header for this level.
void LabRun(const TRGBPixel* pixels, std::int32_t count, double* L, double* a, double* b) {
  LabRunAtLevel(pixels, count, L, a, b);
}

void DeltaE76Run(TLabRun first, TLabRun second, std::int32_t count, double* out) {
  DeltaE76RunAtLevel(first, second, count, out);
}

// Returns how many pair indices were written to undecided.
std::int32_t DeltaE2000Run(TLabRun first, TLabRun second, std::int32_t count, double* out,
                           std::int32_t* undecided) {
  return DeltaE2000RunAtLevel(first, second, count, out, undecided);
}

// Returns the first column the caller must still handle.
std::int32_t ZipperNeighbourRun(const TLabRun (&rows)[3], int missing, std::int32_t first,
                                std::int32_t end, double margin, std::uint8_t* neighbour,
                                double* distance, std::uint8_t* open) {
  return ZipperNeighbourRunAtLevel(rows, missing, first, end, margin, neighbour, distance, open);
}

}  // namespace srgb_baseline
