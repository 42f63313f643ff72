/*
 * Estimates one missing colour for each pixel of one column parity. From the pixel's 3 x 3
 * colour-difference window and six gradient-derived neighbour weights, it subtracts the weighted
 * mean of the neighbours' differences from the pixel's G.
 */
#include "cfa/interpolate.h"

#include "cfa/neighbourhood.h"

namespace {

float Weight(std::int32_t c, std::int32_t n, std::int32_t f) {
  return NeighbourWeight(1 + c + 2 * n + f);
}

}  // namespace

void InterpolateMissingColor(TCFASample** cfa, TRGBPixel** out, std::int32_t** plane,
                             TGradients** field, std::int32_t height, std::int32_t width,
                             bool forRed) {
  std::int32_t cells[3][3];
  std::int32_t* window[3] = {cells[0], cells[1], cells[2]};
  TGradients line[5];
  for (std::int32_t i = 0; i < height; ++i) {
    // Stepping by 2 from column 0 or 1 visits only the parity being filled.
    for (std::int32_t j = forRed ? 0 : 1; j < width; j += 2) {
      ExtractWindow(plane, window, i, j, 3, height, width);

      SampleRow(field, line, i, j, 5, width);
      // line[2] is the pixel's own gradient in every call. With c = 2, n = 3 and f = 1 the
      // denominator is 10, and the weight is the float nearest 0.1.
      const float wLeft = Weight(line[2].horizontal, line[1].horizontal, line[0].horizontal);
      const float wRight = Weight(line[2].horizontal, line[3].horizontal, line[4].horizontal);
      SampleAntiDiagonal(field, line, i, j, 5, height, width);
      const float wLowerLeft =
          Weight(line[2].antiDiagonal, line[1].antiDiagonal, line[0].antiDiagonal);
      const float wUpperRight =
          Weight(line[2].antiDiagonal, line[3].antiDiagonal, line[4].antiDiagonal);
      SampleDiagonal(field, line, i, j, 5, height, width);
      const float wLowerRight = Weight(line[2].diagonal, line[3].diagonal, line[4].diagonal);
      const float wUpperLeft = Weight(line[2].diagonal, line[1].diagonal, line[0].diagonal);

      using L = long double;
      // Window column 0 is column j - 1 and column 2 is j + 1; rows 0 and 2 are i - 1 and i + 1.
      L N = L(window[0][0]) * L(wUpperLeft);
      N += L(window[1][0]) * L(wLeft);
      N += L(window[2][0]) * L(wLowerLeft);
      N += L(window[0][2]) * L(wUpperRight);
      N += L(window[1][2]) * L(wRight);
      N += L(window[2][2]) * L(wLowerRight);
      L S = L(wUpperLeft);
      S += L(wLeft);
      S += L(wLowerLeft);
      S += L(wUpperRight);
      S += L(wRight);
      S += L(wLowerRight);
      const L e = N / S;

      const TCFASample sample = cfa[i][j];
      // Truncating toward zero after adding 0.5 rounds halves up for x >= 0. For example, G = 100
      // and e = 37.6 give 62.9, which is stored as 62.
      const L x = (L(sample.G) - e) + 0.5L;
      const std::int32_t missing = static_cast<std::int32_t>(x);
      TRGBPixel& pixel = out[i][j];
      pixel.G = sample.G;
      if (forRed) {
        pixel.R = missing;
        pixel.B = sample.C;
      } else {
        pixel.R = sample.C;
        pixel.B = missing;
      }
    }
  }
}
