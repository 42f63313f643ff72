// The Delta E heat map: where, and how badly, a reconstruction misses the loaded picture.
#pragma once

#include <cstdint>

#include "imaging/working_images.h"
#include "report/heat_map.h"  // the scale: ViridisColour, kErrorMapTop, kErrorMapFrameGrey

class TBitmap;

// Paints `map` (sized height x width here, 24-bit) with the per-pixel CIELab Delta E of the two
// images: each pixel of the measured region (rows 3 to height - 4, columns 3 to width - 4) gets
// ViridisColour(DeltaE / kErrorMapTop), every other pixel the frame grey. Delta E is formed as
// the mean Delta E forms it: from the two RGBToLab planes, dL, da, db in double,
// sqrt(dL^2 + da^2 + db^2).
void PaintDeltaEMap(TRGBPixel** original, TRGBPixel** recovered, std::int32_t height,
                    std::int32_t width, TBitmap& map);
