#include "imaging/working_images.h"

#include <cstdint>

#include "platform/bitmap.h"
#include "platform/large_block.h"

std::int32_t ImageWidth = 0;
std::int32_t ImageHeight = 0;
TRGBPixel** OriginalImage = nullptr;
TCFASample** CFAImage = nullptr;
TRGBPixel** RecoveredImage = nullptr;
bool BuffersAllocated = false;

namespace {

// The three images' row tables and rows, all in one block; released with it.
TLargeBlock working_block;

std::uint64_t RoundUp(std::uint64_t bytes) {
  return (bytes + 63) / 64 * 64;
}

}  // namespace

void ReleaseWorkingImages() {
  working_block = TLargeBlock();
  OriginalImage = nullptr;
  RecoveredImage = nullptr;
  CFAImage = nullptr;
}

void AllocateWorkingImages() {
  try {
    const std::uint64_t h = ImageHeight < 0 ? 0 : static_cast<std::uint64_t>(ImageHeight);
    const std::uint64_t w = ImageWidth < 0 ? 0 : static_cast<std::uint64_t>(ImageWidth);
    if (ImageHeight < 0 || ImageWidth < 0) throw EOutOfMemory();
    const std::uint64_t tables = RoundUp(CheckedBytes(h, 3 * sizeof(void*)));
    const std::uint64_t cfa = RoundUp(CheckedBytes(h, w, sizeof(TCFASample)));
    const std::uint64_t rgb = RoundUp(CheckedBytes(h, w, sizeof(TRGBPixel)));
    std::uint64_t total = 0;
    if (__builtin_add_overflow(tables, cfa, &total) || __builtin_add_overflow(total, rgb, &total) ||
        __builtin_add_overflow(total, rgb, &total) || total > SIZE_MAX - 64)
      throw EOutOfMemory();
    TLargeBlock block(static_cast<std::size_t>(total) + 64);  // never empty: tables exist
    auto* base = static_cast<std::uint8_t*>(block.Data());
    auto** cfa_rows = reinterpret_cast<TCFASample**>(base);
    auto** original_rows = reinterpret_cast<TRGBPixel**>(base + h * sizeof(void*));
    auto** recovered_rows = reinterpret_cast<TRGBPixel**>(base + 2 * h * sizeof(void*));
    auto* cfa_pixels = reinterpret_cast<TCFASample*>(base + tables);
    auto* original_pixels = reinterpret_cast<TRGBPixel*>(base + tables + cfa);
    auto* recovered_pixels = reinterpret_cast<TRGBPixel*>(base + tables + cfa + rgb);
    for (std::uint64_t r = 0; r < h; ++r) {
      cfa_rows[r] = cfa_pixels + r * w;
      original_rows[r] = original_pixels + r * w;
      recovered_rows[r] = recovered_pixels + r * w;
    }
    working_block = std::move(block);
    CFAImage = cfa_rows;
    OriginalImage = original_rows;
    RecoveredImage = recovered_rows;
  } catch (const EOutOfMemory&) {
    ReleaseWorkingImages();
    BuffersAllocated = false;
    throw;
  }
  BuffersAllocated = true;
}

void CopyBitmapToImage(const TBitmap& bitmap, TRGBPixel** image, std::int32_t height,
                       std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r) {
    const std::uint8_t* line = bitmap.ScanLine(r);
    TRGBPixel* out = image[r];
    for (std::int32_t c = 0; c < width; ++c) {
      out[c].B = line[3 * c];
      out[c].G = line[3 * c + 1];
      out[c].R = line[3 * c + 2];
    }
  }
}
