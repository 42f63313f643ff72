// The plain row kernels of the streamed bilinear reconstruction.
#include "cfa/bilinear_rows.h"

#include "cfa/bilinear_tent.h"

// Shares its loop body with TentSumsAvx2; this copy is compiled for the baseline target, so both
// give the same sums.
void TentSumsPlain(const std::uint8_t* const* rows, std::int32_t r, std::int32_t* vertical,
                   std::int32_t* sums, std::int32_t first, std::int32_t end) {
  bilinear_tent::TentSums(rows, r, vertical, sums, first, end);
}

void TileMeansPlain(const TMeanRows& rows, const TMeanGroup* groups, std::int32_t group_count,
                    TRGBPixel* out, std::int32_t first, std::int32_t from, std::int32_t end) {
  for (std::int32_t x = from; x < end; ++x) {
    // Group and lane count from first, not from 0: with first = 10 and x = 27, the pixel is lane 1
    // of group 2 % group_count.
    const TMeanGroup& group = groups[(x - first) / 8 % group_count];
    const std::int32_t lane = (x - first) % 8;
    std::int32_t v[3];
    for (std::int32_t c = 0; c < 3; ++c) {
      std::int32_t s = 0;
      // The highest source whose mask is set wins, as in the AVX2 form where later sources blend
      // over earlier ones; with none set, source 0 is used.
      for (std::int32_t k = 1; k < rows.count[c]; ++k)
        if (group.masks[c][k][lane] != 0) s = k;
      // 64 bits so that the product with a 32-bit multiplier cannot overflow before the shift.
      const std::uint64_t n = 2 * static_cast<std::uint64_t>(rows.source[c][s][x]) +
                              static_cast<std::uint64_t>(group.weights[c][lane]);
      v[c] = static_cast<std::int32_t>((n * group.multipliers[c][lane]) >> kMeanShift);
    }
    out[x] = {v[0], v[1], v[2]};
  }
}

void BayerPixelsPlain(const std::uint8_t* up, const std::uint8_t* at, const std::uint8_t* down,
                      bool green_even, bool red_own, TRGBPixel* out, std::int32_t first,
                      std::int32_t end) {
  for (std::int32_t x = first; x < end; ++x) {
    const std::int32_t left = at[x - 1], right = at[x + 1], above = up[x], below = down[x];
    std::int32_t own, green, other;
    // True on the pixels keeping G: with green_even and x = 4, own is the mean beside and other
    // the mean above and below.
    if (((x & 1) == 0) == green_even) {
      own = (left + right + 1) >> 1;
      green = at[x];
      other = (above + below + 1) >> 1;
    } else {
      own = at[x];
      green = (left + right + above + below + 2) >> 2;
      other = (up[x - 1] + up[x + 1] + down[x - 1] + down[x + 1] + 2) >> 2;
    }
    out[x] = red_own ? TRGBPixel{own, green, other} : TRGBPixel{other, green, own};
  }
}
