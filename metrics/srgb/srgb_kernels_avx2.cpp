// The kernels of srgb_lanes.h in AVX2 registers.
#include <algorithm>
#include <cstdint>

#include "metrics/srgb/lanes.h"
#include "metrics/srgb/srgb_kernels.h"
#include "metrics/srgb/srgb_pixel.h"
#include "simd/targets.h"

namespace srgb_avx2 {
namespace {

using V = TAvx2Lanes;
using M = TAvx2Mask;

// Each pixel's three table rows added (R + G) + B in one register, then four such registers
// transposed into X, Y, Z of four pixels.
MOSAICLAB_AVX2 inline void LoadXyzOfFour(const TRGBPixel* p, const TXyzTable& table, __m256d& X,
                                         __m256d& Y, __m256d& Z) {
  // Each q[k] holds one pixel's (R + G) + B table rows. The aligned 256-bit loads need each row to
  // be 32-byte aligned and to hold four doubles (X, Y, Z and a zero, per the lane notes below).
  __m256d q[4];
  for (int k = 0; k < 4; ++k) {
    q[k] = _mm256_add_pd(
        _mm256_add_pd(_mm256_load_pd(table.R[p[k].R]), _mm256_load_pd(table.G[p[k].G])),
        _mm256_load_pd(table.B[p[k].B]));
  }
  // Within each 128-bit half, unpacklo takes element 0 of each source and unpackhi takes element
  // 1. So pairing pixels 0 and 1 gives X and Z in one register and Y with the zeros in the other.
  const __m256d xz01 = _mm256_unpacklo_pd(q[0], q[1]);  // X0 X1 Z0 Z1
  const __m256d y01 = _mm256_unpackhi_pd(q[0], q[1]);   // Y0 Y1 0 0
  const __m256d xz23 = _mm256_unpacklo_pd(q[2], q[3]);
  const __m256d y23 = _mm256_unpackhi_pd(q[2], q[3]);
  // Control 0x20 joins the low halves of both sources, giving X0 X1 X2 X3. Control 0x31 joins the
  // high halves, giving Z0 Z1 Z2 Z3. Y comes from the low halves of the Y registers.
  X = _mm256_permute2f128_pd(xz01, xz23, 0x20);
  Z = _mm256_permute2f128_pd(xz01, xz23, 0x31);
  Y = _mm256_permute2f128_pd(y01, y23, 0x20);
}

// Pixels 0 to 3 fill the lo half of each eight-lane value and pixels 4 to 7 the hi half. So p must
// point to eight readable pixels; the run pads a partial group to meet this.
MOSAICLAB_AVX2 inline void LoadXyz(const TRGBPixel* p, const TXyzTable& table, V& X, V& Y, V& Z) {
  LoadXyzOfFour(p, table, X.lo, Y.lo, Z.lo);
  LoadXyzOfFour(p + 4, table, X.hi, Y.hi, Z.hi);
}

// The lanes header is included inside this anonymous namespace after V, M and LoadXyz. Its kernels
// thus see these names and compile with the AVX2 attribute.
#define SRGB_LANES_TARGET MOSAICLAB_AVX2
#include "metrics/srgb/srgb_lanes.h"
#undef SRGB_LANES_TARGET

}  // namespace

// The exported entries only forward to this level's kernels.
void LabRun(const TRGBPixel* pixels, std::int32_t count, double* L, double* a, double* b) {
  LabRunAtLevel(pixels, count, L, a, b);
}

void DeltaE76Run(TLabRun first, TLabRun second, std::int32_t count, double* out) {
  DeltaE76RunAtLevel(first, second, count, out);
}

// Returns how many indices were written to undecided.
std::int32_t DeltaE2000Run(TLabRun first, TLabRun second, std::int32_t count, double* out,
                           std::int32_t* undecided) {
  return DeltaE2000RunAtLevel(first, second, count, out, undecided);
}

// Returns the first column left for the caller to handle.
std::int32_t ZipperNeighbourRun(const TLabRun (&rows)[3], int missing, std::int32_t first,
                                std::int32_t end, double margin, std::uint8_t* neighbour,
                                double* distance, std::uint8_t* open) {
  return ZipperNeighbourRunAtLevel(rows, missing, first, end, margin, neighbour, distance, open);
}

}  // namespace srgb_avx2
