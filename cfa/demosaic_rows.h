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

#include "imaging/working_images.h"

// Gradient triples of one image row in three component rows. For mosaics of 8-bit samples
// |D| <= 255 and every gradient, partial sum and denominator 1 + c + 2n + f stays below 16384,
// so 16 bits hold them exactly (and twice as many fit in a vector).
struct TGradientRow {
  std::int16_t* horizontal;
  std::int16_t* antiDiagonal;
  std::int16_t* diagonal;
};

// The rows one estimated row needs: the six neighbour weights of every pixel k (element k of
// each weight row belongs to pixel k), and D of rows i - 1, i, i + 1 shifted so that element k is
// the left neighbour of pixel k and k + 1 the right one.
struct TEstimateRows {
  const float* upperLeft;
  const float* left;
  const float* lowerLeft;
  const float* upperRight;
  const float* right;
  const float* lowerRight;
  const float* d[3];  // exact: integers below 2^24
  const float* g;     // the pixels' own G
};

// 5 x 5 estimators on the split rows up, mid, down (image rows r - 1, r, r + 1): element k reads
// k - 1, k, k + 1 (columns c - 2, c, c + 2).
using TGradient5Kernel = void (*)(const std::int16_t* up, const std::int16_t* mid,
                                  const std::int16_t* down, TGradientRow out, std::int32_t count);
// 3 x 3 estimators: element k reads k (column c - 1) and k + 1 (column c + 1) of the shifted rows.
using TGradient3Kernel = void (*)(const std::int16_t* up, const std::int16_t* mid,
                                  const std::int16_t* down, TGradientRow out, std::int32_t count);
// Neighbour weights: out[k] = the single nearest to 1 / (1 + c[k] + 2 n[k] + f[k]).
using TWeightKernel = void (*)(const std::int16_t* c, const std::int16_t* n, const std::int16_t* f,
                               float* out, std::int32_t count);
// The missing value of every pixel k of the row.
using TEstimateKernel = void (*)(const TEstimateRows& rows, std::int32_t* missing,
                                 std::int32_t count);

// Splits a mosaic row: D = G - C and G of the even columns and of the odd columns, D also in
// 16 bits; returns the bitwise or of every G and C (outside 0..255 exactly when a bit above the
// eighth is set; the 16-bit D is then meaningless).
struct TSplitRows {
  float* dEven;
  float* dOdd;
  float* gEven;
  float* gOdd;
  std::int16_t* dEven16;
  std::int16_t* dOdd16;
};
using TSplitKernel = std::int32_t (*)(const TCFASample* cfa, std::int32_t width, TSplitRows out);

// What an output row is made of: the split rows of its image row (G and D, so C = G - D, all
// exact integers) and the estimated missing values.
struct TMergeRows {
  const float* dEven;
  const float* dOdd;
  const float* gEven;
  const float* gOdd;
  const std::int32_t* missingEven;
  const std::int32_t* missingOdd;
};
// Writes an output row: even columns {missing, G, C}, odd columns {C, G, missing}. `stream`
// asks for stores that bypass the cache (rows of a large image read again only much later).
using TMergeKernel = void (*)(const TMergeRows& in, TRGBPixel* out, std::int32_t width,
                              bool stream);

struct TRowKernels {
  TSplitKernel split;
  TMergeKernel merge;
  TGradient5Kernel gradient5;
  TGradient3Kernel gradient3;
  TWeightKernel weights;
  TEstimateKernel estimate;
};

// The scalar split and merge, also the tails of the AVX2 ones.
std::int32_t SplitRow(const TCFASample* cfa, std::int32_t width, TSplitRows out);
void MergeRow(const TMergeRows& in, TRGBPixel* out, std::int32_t width, bool stream);

// Baseline kernels (any x86-64) and AVX2 ones; the AVX2 kernels may compute up to fifteen lanes
// past `count` and store them (the rows are allocated with that slack).
extern const TRowKernels kBaselineRowKernels;
extern const TRowKernels kAvx2RowKernels;

// The kernels of the current SIMD level (the AVX2 ones from Avx2 up).
const TRowKernels& SelectRowKernels();

// The single-precision weight of every denominator below kWeightTableSize, by NeighbourWeight.
inline constexpr std::int32_t kWeightTableSize = 16384;
const float* WeightTable();
