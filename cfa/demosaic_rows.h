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

class TBitmap;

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
// Writes an output row: even columns {missing, G, C}, odd columns {C, G, missing}; with a
// `view` row also its bytes (B, G, R of each pixel; the values must lie in 0..255). `stream`
// asks for stores that bypass the cache (large pictures).
using TMergeKernel = void (*)(const TCFASample* cfa, const std::int32_t* missingEven,
                              const std::int32_t* missingOdd, TRGBPixel* out, std::uint8_t* view,
                              std::int32_t width, bool stream);

// Paints a row of pixels: bytes B, G, R of each, the low 8 bits of every value.
using TPaintKernel = void (*)(const TRGBPixel* row, std::uint8_t* line, std::int32_t width);

struct TRowKernels {
  TSplitKernel split;
  TMergeKernel merge;
  TGradient5Kernel gradient5;
  TGradient3Kernel gradient3;
  TWeightKernel weights;
  TEstimateKernel estimate;
  TPaintKernel paint;
};

// The scalar split and merge, also the tails of the AVX2 ones.
std::int32_t SplitRow(const TCFASample* cfa, std::int32_t width, TSplitRows out);
void MergeRow(const TCFASample* cfa, const std::int32_t* missingEven,
              const std::int32_t* missingOdd, TRGBPixel* out, std::uint8_t* view,
              std::int32_t width, bool stream);

void PaintRow(const TRGBPixel* row, std::uint8_t* line, std::int32_t width);

// Baseline kernels (any x86-64) and AVX2 ones; the AVX2 kernels may compute up to fifteen lanes
// past `count` and store them (the rows are allocated with that slack).
extern const TRowKernels kBaselineRowKernels;
extern const TRowKernels kAvx2RowKernels;

// The kernels for this processor.
const TRowKernels& SelectRowKernels();

// The single-precision weight of every denominator below kWeightTableSize, by NeighbourWeight.
inline constexpr std::int32_t kWeightTableSize = 16384;
const float* WeightTable();

// The fast reconstruction with the given kernels; false (with `out` partly written) when a
// sample lies outside 0..255. Needs at least 3 rows and 3 columns.
// With a `view` the missing values are clamped to 0..255 and every row is painted as well: the
// result of DemosaicCFA, ClampRecovered and PaintRecovered in turn.
bool DemosaicRows(const TRowKernels& kernels, TCFASample** cfa, TRGBPixel** out,
                  std::int32_t height, std::int32_t width, TBitmap* view = nullptr);
