// The views of a mosaic: the false-colour mosaic painted into imgShow's 24-bit bitmap after
// mosaic, the low 8 bits of every value, and a row of any pattern's view (the reconstruction's
// view is painted a row at a time as it is made: PaintRecoveredRow, cfa/view_rows.h).
#pragma once

#include <cstdint>

#include "cfa/method.h"
#include "imaging/working_images.h"

class TBitmap;

// Even columns blue = C, green = G, red = 0; odd columns blue = 0, green = G, red = C.
void PaintMosaicView(TBitmap& bitmap, TCFASample** cfa, std::int32_t height, std::int32_t width);

// Picture row `row` of the pattern's mosaic view, 3 * width bytes of blue, green, red: the
// stripe's as above, any other pattern's each sample in its own channel, the other two 0.
void PaintMosaicViewRow(const TCfaPattern& pattern, std::int32_t row, const TMosaicRow& mosaic,
                        std::uint8_t* line, std::int32_t width);
