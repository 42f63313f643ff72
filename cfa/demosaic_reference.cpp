/*
 * Reconstructs the picture with full-size tables: D = G - C at every pixel, the R and B gradient
 * fields from D, then the R pass and the B pass writing into out.
 */
#include "cfa/demosaic.h"
#include "cfa/gradients.h"
#include "cfa/interpolate.h"

void DemosaicCFAReference(TCFASample** cfa, TRGBPixel** out, std::int32_t height,
                          std::int32_t width) {
  TRowTable<std::int32_t> plane(height, width);
  TRowTable<TGradients> redField(height, width);
  TRowTable<TGradients> blueField(height, width);
  // For samples in 0..255, D lies in -255..255, so it can be negative.
  for (std::int32_t i = 0; i < height; ++i) {
    for (std::int32_t j = 0; j < width; ++j)
      plane[i][j] = cfa[i][j].G - cfa[i][j].C;
  }
  ComputeGradientField(plane.Rows(), redField.Rows(), height, width, true);
  ComputeGradientField(plane.Rows(), blueField.Rows(), height, width, false);
  InterpolateMissingColor(cfa, out, plane.Rows(), redField.Rows(), height, width, true);
  InterpolateMissingColor(cfa, out, plane.Rows(), blueField.Rows(), height, width, false);
}
