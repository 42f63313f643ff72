#include "cli/error_map.h"

#include <cmath>

#include "metrics/cielab.h"
#include "platform/bitmap.h"

void PaintDeltaEMap(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                    std::int32_t width, TBitmap& map) {
  map.SetPixelFormat(TPixelFormat::pf24bit);
  map.SetSize(width, height);
  TRowTable<TLabPixel> first(height, width);
  TRowTable<TLabPixel> second(height, width);
  RGBToLab(original, first.Rows(), height, width);
  RGBToLab(recovered, second.Rows(), height, width);
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* line = map.ScanLine(r);
    const bool region_row = r >= 3 && r <= height - 4;
    for (std::int32_t c = 0; c < width; ++c) {
      TMapColour colour = {kErrorMapFrameGrey, kErrorMapFrameGrey, kErrorMapFrameGrey};
      if (region_row && c >= 3 && c <= width - 4) {
        const double dL = static_cast<double>(first[r][c].L) - second[r][c].L;
        const double da = static_cast<double>(first[r][c].a) - second[r][c].a;
        const double db = static_cast<double>(first[r][c].b) - second[r][c].b;
        colour = ViridisColour(std::sqrt(dL * dL + da * da + db * db) / kErrorMapTop);
      }
      line[3 * c] = colour.b;
      line[3 * c + 1] = colour.g;
      line[3 * c + 2] = colour.r;
    }
  }
}
