// The pictures the benchmarks run on: 768 x 512 and 6000 x 4000, from the shared corpus when it
// is there (kodak/kodim01.bmp, big/kodak-tiled-6000x4000.jpg), otherwise synthesised from a
// picture-like pattern of the same size. Loaded once and kept for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/working_images.h"
#include "platform/bitmap.h"

struct TBenchPicture {
  std::string source;              // the file it came from, or "synthetic"
  TBitmap bitmap;                  // the decoded 24-bit picture
  TRGBPixel** original = nullptr;  // the picture as OriginalImage would hold it
  TCFASample** cfa = nullptr;      // its mosaic
  std::int32_t height = 0;
  std::int32_t width = 0;
};

// width x height is 768 x 512 or 6000 x 4000.
const TBenchPicture& BenchPicture(std::int32_t width, std::int32_t height);

// The picture's single-sample mosaic for a pattern (rggb, xtrans, a tile: TCfaPattern::Parse),
// sampled with SamplePatternRow once and kept for the whole run.
std::uint8_t** BenchPatternMosaic(std::int32_t width, std::int32_t height,
                                  const std::string& pattern);
