/*
 * Makes the benchmark pictures and their mosaics, each once, and keeps them in function-local
 * caches that are never freed, so returned references and row pointers stay valid for the whole
 * run. BenchPicture asks MakePicture for each size it has not seen yet. MakePicture decodes the
 * corpus file, or else synthesises the 768 x 512 picture or tiles the 768 x 512 one up to any
 * other size. It then copies the bitmap into pixel rows and samples their mosaic.
 * BenchPatternMosaic builds, for each size and pattern, a single-sample mosaic from the cached
 * picture's original rows.
 */
#include "bench/bench_pictures.h"

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "cfa/mosaic.h"
#include "cfa/pattern.h"
#include "command/load_picture.h"
#include "platform/errors.h"

namespace {

// Decodes a file of the shared corpus; false when it is absent, broken or of another size.
bool DecodeShared(const std::string& relative, std::int32_t width, std::int32_t height,
                  TBitmap& out) {
  const std::string path = std::string(MOSAICLAB_SHARED_IMAGES) + "/" + relative;
  try {
    TBitmap decoded;
    DecodePicture(path, decoded);
    // Callers index rows by the requested size, so a file of another size is rejected rather than
    // used.
    if (decoded.Width() != width || decoded.Height() != height) return false;
    // Swapping only after the checks leaves `out` untouched on every failure.
    out.Swap(decoded);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// A picture-like pattern: smooth shading, hard-edged blocks and a little deterministic noise,
// so that the gradients of the reconstruction vary as in a photograph.
void Synthesise(std::int32_t width, std::int32_t height, TBitmap& out) {
  out.SetPixelFormat(TPixelFormat::pf24bit);
  out.SetSize(width, height);
  // A fixed seed makes every run synthesise the same picture.
  std::uint32_t noise = 12345;
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* line = out.ScanLine(r);
    for (std::int32_t c = 0; c < width; ++c) {
      noise = noise * 1664525u + 1013904223u;
      // The top four bits (0 to 15) minus 8 give a jitter from -8 to 7.
      const int jitter = static_cast<int>(noise >> 28) - 8;
      // Blocks are 37 rows by 53 columns, and every third diagonal band of them is inverted.
      const bool block = ((r / 37) + (c / 53)) % 3 == 0;
      // Since sin lies in [-1, 1], shade lies in 28..228; at r = c = 0 it is 128.
      const int shade = static_cast<int>(128 + 100 * std::sin(0.013 * c + 0.021 * r));
      const int base = block ? 255 - shade : shade;
      // The offsets can push a channel out of range: base 228 with jitter 7 gives 161, 235 and
      // 198, while base 28 with jitter -8 keeps the second channel at 20, so each channel is
      // clamped below.
      const int channel[3] = {base / 2 + jitter + 40, base + jitter, (base * 3) / 4 + jitter + 20};
      for (int k = 0; k < 3; ++k) {
        const int v = channel[k] < 0 ? 0 : (channel[k] > 255 ? 255 : channel[k]);
        line[3 * c + k] = static_cast<std::uint8_t>(v);
      }
    }
  }
}

// Repeats `tile` over a width x height picture.
void Tile(const TBitmap& tile, std::int32_t width, std::int32_t height, TBitmap& out) {
  out.SetPixelFormat(TPixelFormat::pf24bit);
  out.SetSize(width, height);
  for (std::int32_t r = 0; r < height; ++r) {
    // Rows and columns wrap; row 600 reads tile row 88 of a 512-row tile.
    const std::uint8_t* from = tile.ScanLine(r % tile.Height());
    std::uint8_t* to = out.ScanLine(r);
    for (std::int32_t c = 0; c < width; ++c) {
      const std::int32_t t = c % tile.Width();
      for (int k = 0; k < 3; ++k)
        to[3 * c + k] = from[3 * t + k];
    }
  }
}

std::unique_ptr<TBenchPicture> MakePicture(std::int32_t width, std::int32_t height) {
  auto picture = std::make_unique<TBenchPicture>();
  // Only this size is synthesised; any other size that fails to decode is tiled from it.
  if (width == 768 && height == 512) {
    picture->source = "kodak/kodim01.bmp";
    if (!DecodeShared(picture->source, width, height, picture->bitmap)) {
      picture->source = "synthetic";
      Synthesise(width, height, picture->bitmap);
    }
  } else {
    picture->source = "big/kodak-tiled-6000x4000.jpg";
    if (!DecodeShared(picture->source, width, height, picture->bitmap)) {
      // This nested call may insert the 768 x 512 entry while the caller holds its own slot;
      // std::map keeps references valid across insertion.
      const TBenchPicture& small = BenchPicture(768, 512);
      picture->source = "tiled " + small.source;
      Tile(small.bitmap, width, height, picture->bitmap);
    }
  }
  picture->width = width;
  picture->height = height;
  picture->original = AllocateRows<TRGBPixel>(height, width);
  picture->cfa = AllocateRows<TCFASample>(height, width);
  CopyBitmapToImage(picture->bitmap, picture->original, height, width);
  SampleMosaic(picture->original, picture->cfa, height, width);
  return picture;
}

}  // namespace

const TBenchPicture& BenchPicture(std::int32_t width, std::int32_t height) {
  // Kept for the whole run; the row tables are never released.
  static std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<TBenchPicture>> cache;
  // operator[] inserts an empty slot on the first request for a size.
  auto& slot = cache[{width, height}];
  if (!slot) slot = MakePicture(width, height);
  return *slot;
}

std::uint8_t** BenchPatternMosaic(std::int32_t width, std::int32_t height,
                                  const std::string& pattern) {
  static std::map<std::pair<std::pair<std::int32_t, std::int32_t>, std::string>, std::uint8_t**>
      cache;
  // A reference into the map, so assigning the new rows stores them in the cache.
  std::uint8_t**& mosaic = cache[{{width, height}, pattern}];
  if (mosaic == nullptr) {
    const TBenchPicture& picture = BenchPicture(width, height);
    const TCfaPattern parsed = TCfaPattern::Parse(pattern);
    mosaic = AllocateRows<std::uint8_t>(height, width);
    for (std::int32_t r = 0; r < height; ++r)
      SamplePatternRow(parsed, r, picture.original[r], mosaic[r], width);
  }
  return mosaic;
}
