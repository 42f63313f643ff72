// The fast kernels of the sRGB-decoded measures at each level (srgb_kernels_baseline.cpp,
// srgb_kernels_avx2.cpp; the AVX-512 level runs the AVX2 ones), over runs of pixels. Both levels
// give the same bits (srgb_lanes.h). For srgb_rows.cpp, which chooses the level and settles
// what they leave undecided.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// A run of pixels' Lab, component by component.
struct TLabRun {
  const double* L;
  const double* a;
  const double* b;
};

// X, Y, Z of one channel's 256 values: the definition's products of the decoded value and the
// channel's column of the matrix (X, Y, Z, 0), so that a pixel's X, Y, Z are three rows added
// as the definition adds them.
struct TXyzTable {
  alignas(32) double R[256][4];
  alignas(32) double G[256][4];
  alignas(32) double B[256][4];
};

const TXyzTable& XyzTable();

// Lab of each pixel (channels outside 0..255 by the definition), within 1e-12 (absolute) of
// the definition's L, a and b.
// DeltaE76Run: each pair's CIE76 difference from their Lab.
// DeltaE2000Run: each pair's CIEDE2000 difference from their Lab into out, and the places of
// the pairs it leaves undecided (their out values are to be replaced by the definition's) into
// undecided; returns how many.
#define MOSAICLAB_SRGB_KERNELS                                                               \
  void LabRun(const TRGBPixel* pixels, std::int32_t count, double* L, double* a, double* b); \
  void DeltaE76Run(TLabRun first, TLabRun second, std::int32_t count, double* out);          \
  std::int32_t DeltaE2000Run(TLabRun first, TLabRun second, std::int32_t count, double* out, \
                             std::int32_t* undecided);                                       \
  std::int32_t ZipperNeighbourRun(const TLabRun(&rows)[3], int missing, std::int32_t first,  \
                                  std::int32_t end, double margin, std::uint8_t* neighbour,  \
                                  double* distance, std::uint8_t* open);

namespace srgb_baseline {
MOSAICLAB_SRGB_KERNELS
}  // namespace srgb_baseline

namespace srgb_avx2 {
MOSAICLAB_SRGB_KERNELS
}  // namespace srgb_avx2

#undef MOSAICLAB_SRGB_KERNELS
