// Row kernels of the streamed Bayer methods (cfa/malvar_fast.cpp, cfa/menon_fast.cpp), in 16-bit
// integers, written once (cfa/bayer_rows.inc) for the baseline and for AVX2.
//
// A row of a plane is padded: the kernels read a few elements before its first and after its
// last (the callers keep mirrored copies there) and may compute and store up to 15 elements past
// `count` (the rows have that slack; what lands there is garbage the callers overwrite or never
// read). Byte rows and pixel rows are not read or written past `width`, except the byte rows the
// kernels write, which have the same slack.
//
// Menon's planes are split rows: of an image row, the elements at its own chroma's sites (element
// k at column 2k + p, p the parity of those columns) or at its G sites (element k at column
// 2k + 1 - p). The G sites of rows y - 1 and y + 1 lie on the columns of row y's chroma sites,
// element for element, and the chroma sites of rows y - 1 and y + 1 on those of row y's G sites.
// Row y's horizontal neighbours of chroma element k are its G elements k + p - 1 and k + p; of
// G element k its chroma elements k - p and k - p + 1. The callers pass every neighbour row
// already shifted so that element k of the pointer is the neighbour of element k. Values are in
// the scale each kernel states (the planes in 4ths, 8ths, 16ths, 24ths and 48ths of a sample) and
// lie within 16 bits for every mosaic of 8-bit samples: |C| <= 1020, D <= 2040, each classifier
// sum <= 24480, |dX8|, |dY8| <= 2040 (8ths), |dY16| <= 8160, |dG24| <= 6120, |dX48|, |dY48| <=
// 12240 (48ths); the last sum, in 144ths, is taken in 32 bits.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"

// Rows y - 2 .. y + 2 of the mosaic widened to 16 bits, column x at element x (two mirrored
// columns on each side), and the three byte rows of the output row y.
struct TMalvarRows {
  const std::int16_t* mosaic[5];
  std::int32_t chroma_parity;  // of row y
  bool red_row;
  std::uint8_t* r;
  std::uint8_t* g;
  std::uint8_t* b;
};

// Step 1 at the chroma sites of row y, in 4ths: ch = 4 (sample - G_H) = 2 x - 2 (left + right) +
// far_left + far_right, cv the same along the column.
struct TMenonDirectionalRows {
  const std::int16_t* x;          // row y's chroma samples
  const std::int16_t* far_left;   // x, one element to the left: column - 2
  const std::int16_t* far_right;  // column + 2
  const std::int16_t* left;       // row y's G samples at column - 1
  const std::int16_t* right;      // column + 1
  const std::int16_t* up;         // row y - 1's G samples
  const std::int16_t* down;       // row y + 1's G samples
  const std::int16_t* far_up;     // row y - 2's chroma samples
  const std::int16_t* far_down;   // row y + 2's chroma samples
  std::int16_t* ch;
  std::int16_t* cv;
};

// Step 3 at the chroma sites of row y: the two sums of the gradients and the choice.
struct TMenonClassifierRows {
  const std::int16_t* dh[5];  // D_H of rows y - 2 .. y + 2, rows y +- 1 at column - 1
  const std::int16_t* dv[3];  // D_V of rows y - 2 .. y, row y - 1 at column - 1
  const std::int16_t* ch;
  const std::int16_t* cv;
  std::int16_t* horizontal;  // all bits set where horizontal, 0 elsewhere
  std::int16_t* c;           // the chosen colour difference, 4 (sample - G)
};

// Steps 4 and 5a at the chroma sites of row y, from the colour differences at its neighbours:
// dX8 = 8 (X - G) and dY8 = 8 (Y - G) at G sites, X the chroma of their row, Y the other. In
// 16ths dY16 = 16 (Y - sample) (step 4's other chroma), in 24ths dG24 = 24 (sample - G) (step
// 5a's G).
struct TMenonRefineRows {
  const std::int16_t* dx8_left;  // row y's G sites at column - 1
  const std::int16_t* dx8_right;
  const std::int16_t* dy8_left;
  const std::int16_t* dy8_right;
  const std::int16_t* dx8_up;  // rows y - 1 and y + 1's G sites
  const std::int16_t* dx8_down;
  const std::int16_t* dy8_up;
  const std::int16_t* dy8_down;
  const std::int16_t* c;
  const std::int16_t* horizontal;
  std::int16_t* dy16;
  std::int16_t* dg24;
};

// Step 5c and the output row y: the chroma sites' X (the sample), G (from dG24) and Y (from dY16
// and the 48ths of their neighbours), the G sites' X and Y (48 (X - G) and 48 (Y - G), step 5b);
// R, G and B bytes in column order.
struct TMenonFinalRows {
  const std::int16_t* x;  // row y's chroma samples
  const std::int16_t* dg24;
  const std::int16_t* dy16;
  const std::int16_t* horizontal;
  const std::int16_t* dx48_left;  // row y's G sites at column - 1
  const std::int16_t* dx48_right;
  const std::int16_t* dy48_left;
  const std::int16_t* dy48_right;
  const std::int16_t* dx48_up;  // rows y - 1 and y + 1's G sites
  const std::int16_t* dx48_down;
  const std::int16_t* dy48_up;
  const std::int16_t* dy48_down;
  const std::int16_t* green;  // row y's G samples
  const std::int16_t* dx48;   // row y's G sites
  const std::int16_t* dy48;
  std::int32_t chroma_parity;
  bool red_row;
  std::uint8_t* r;
  std::uint8_t* g;
  std::uint8_t* b;
};

struct TBayerKernels {
  // out[x] = in[x] for the width samples of a mosaic row.
  void (*widen)(const std::uint8_t* in, std::int16_t* out, std::int32_t width);
  // even[k] = in[2k], odd[k] = in[2k + 1] for the width samples of a mosaic row.
  void (*split)(const std::uint8_t* in, std::int16_t* even, std::int16_t* odd, std::int32_t width);
  // Output row y's bytes, every column 0 .. width - 1.
  void (*malvar)(const TMalvarRows& rows, std::int32_t width);
  void (*menon_directional)(const TMenonDirectionalRows& rows, std::int32_t count);
  // out[k] = |a[k] - b[k]|.
  void (*abs_difference)(const std::int16_t* a, const std::int16_t* b, std::int16_t* out,
                         std::int32_t count);
  // out[k] = a[k] + b[k].
  void (*sum)(const std::int16_t* a, const std::int16_t* b, std::int16_t* out, std::int32_t count);
  void (*menon_classify)(const TMenonClassifierRows& rows, std::int32_t count);
  void (*menon_refine)(const TMenonRefineRows& rows, std::int32_t count);
  // Elements 0 .. count - 1 of the chroma sites and of the G sites: columns 0 .. 2 count - 1.
  void (*menon_final)(const TMenonFinalRows& rows, std::int32_t count);
  // out[x] = {r[x], g[x], b[x]} for x in 0 .. width - 1.
  void (*pixels)(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                 TRGBPixel* out, std::int32_t width);
};

extern const TBayerKernels kBayerBaselineKernels;
extern const TBayerKernels kBayerAvx2Kernels;

// The kernels of the current SIMD level (the AVX2 ones from Avx2 up).
const TBayerKernels& SelectBayerKernels();

// A bound on what a TRowTable of `rows` rows of `row_bytes` bytes allocates: every row and the
// table are one allocation each, with the allocator's own bytes.
inline std::uint64_t RowTableBytes(std::uint64_t rows, std::uint64_t row_bytes) {
  return rows * (row_bytes + sizeof(void*) + 32) + 32;
}
