// Row kernels of the fast reconstruction. They work on split rows: the even columns of an image
// row (element k is column 2k) and its odd columns (element k is column 2k + 1) held apart, so
// that every estimator and every neighbour of one column parity is a unit-stride neighbour.
// Each split row carries mirrored copies of its border elements on both sides, so the kernels
// read k - 1 .. k + 1 without a bounds test.
//
// Names as in the interpolation: c the gradient at the pixel, n at the neighbour, f one step
// beyond it; the "centre" field rows hold the gradients on the pixels' own column parity, the
// "near" rows those on the other parity; D the colour-difference rows of the other parity.
#pragma once

#include <cstdint>

// Gradient triples of one image row in three component rows.
struct TGradientRow {
  std::int32_t* horizontal;
  std::int32_t* antiDiagonal;
  std::int32_t* diagonal;
};

// The rows one interpolated row needs; [0..4] are image rows i - 2 .. i + 2 (only the used ones
// are set), [0..2] of `d` rows i - 1 .. i + 1. `nearH`, `nearA`, `nearD` and `d` are shifted so
// that element k is the left neighbour of pixel k and k + 1 the right one.
struct TInterpolationRows {
  const std::int32_t* centreH;     // row i
  const std::int32_t* centreA[5];  // rows i - 2, i, i + 2
  const std::int32_t* centreD[5];
  const std::int32_t* nearH;     // row i
  const std::int32_t* nearA[5];  // rows i - 1, i + 1
  const std::int32_t* nearD[5];
  const std::int32_t* d[3];  // rows i - 1, i, i + 1
  const std::int32_t* g;     // the pixels' own G, row i
};

// 5 x 5 estimators on the split rows up, mid, down (image rows r - 1, r, r + 1): element k reads
// k - 1, k, k + 1 (columns c - 2, c, c + 2).
using TGradient5Kernel = void (*)(const std::int32_t* up, const std::int32_t* mid,
                                  const std::int32_t* down, TGradientRow out, std::int32_t count);
// 3 x 3 estimators: element k reads k (column c - 1) and k + 1 (column c + 1) of the shifted rows.
using TGradient3Kernel = void (*)(const std::int32_t* up, const std::int32_t* mid,
                                  const std::int32_t* down, TGradientRow out, std::int32_t count);
// The missing value of every pixel k of the row.
using TInterpolationKernel = void (*)(const TInterpolationRows& rows, std::int32_t* missing,
                                      std::int32_t count);

struct TRowKernels {
  TGradient5Kernel gradient5;
  TGradient3Kernel gradient3;
  TInterpolationKernel interpolate;
};

// Baseline kernels (any x86-64) and AVX2 ones; the AVX2 kernels may compute up to seven lanes
// past `count` and store them (the rows are allocated with that slack).
extern const TRowKernels kBaselineRowKernels;
extern const TRowKernels kAvx2RowKernels;

// The kernels for this processor.
const TRowKernels& SelectRowKernels();

// The single-precision weight of every denominator below kWeightTableSize, by NeighbourWeight.
inline constexpr std::int32_t kWeightTableSize = 16384;
const float* WeightTable();

struct TCFASample;
struct TRGBPixel;

// The fast reconstruction with the given kernels; false (with `out` partly written) when a
// sample lies outside 0..255. Needs at least 3 rows and 3 columns.
bool DemosaicRows(const TRowKernels& kernels, TCFASample** cfa, TRGBPixel** out,
                  std::int32_t height, std::int32_t width);
