/*
 * Holds the three working images (mosaic samples, original pixels and recovered pixels) in one
 * large block that begins with three row-pointer tables, and exposes them through globals.
 * AllocateWorkingImages sizes the block from ImageHeight and ImageWidth, so these must be set
 * before it is called; ReleaseWorkingImages drops the block and clears the pointers. The file also
 * widens BGR byte rows into pixels.
 */
#include "imaging/working_images.h"

#include <tmmintrin.h>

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

// Rounds up to a multiple of 64, so 100 gives 128 and 128 stays 128; each region after the tables
// therefore starts at a multiple of 64 bytes from the block's start.
std::uint64_t RoundUp(std::uint64_t bytes) {
  return (bytes + 63) / 64 * 64;
}

}  // namespace

void ReleaseWorkingImages() {
  // Assigning an empty block frees the old one, and the globals are cleared with it so none points
  // into freed memory.
  working_block = TLargeBlock();
  OriginalImage = nullptr;
  RecoveredImage = nullptr;
  CFAImage = nullptr;
}

void AllocateWorkingImages() {
  try {
    if (ImageHeight < 0 || ImageWidth < 0) throw EOutOfMemory();
    const auto h = static_cast<std::uint64_t>(ImageHeight);
    const auto w = static_cast<std::uint64_t>(ImageWidth);
    // The layout is three tables of h pointers (mosaic, original, recovered), then the mosaic
    // rows, then the two pixel images, with each region rounded up to 64 bytes.
    const std::uint64_t tables = RoundUp(CheckedBytes(h, 3 * sizeof(void*)));
    const std::uint64_t cfa = RoundUp(CheckedBytes(h, w, sizeof(TCFASample)));
    const std::uint64_t rgb = RoundUp(CheckedBytes(h, w, sizeof(TRGBPixel)));
    std::uint64_t total = 0;
    // Any overflow, or a total too large to add the extra 64 bytes within size_t, is reported as
    // out of memory.
    if (__builtin_add_overflow(tables, cfa, &total) || __builtin_add_overflow(total, rgb, &total) ||
        __builtin_add_overflow(total, rgb, &total) || total > SIZE_MAX - 64)
      throw EOutOfMemory();
    // Because of the 64 extra bytes, a 0 × 0 image still gets a 64-byte block.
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
    // Moving in the new block frees any previous one; the globals point into it only from here on.
    working_block = std::move(block);
    CFAImage = cfa_rows;
    OriginalImage = original_rows;
    RecoveredImage = recovered_rows;
  } catch (const EOutOfMemory&) {
    // A failure releases any previous images too, so BuffersAllocated false comes with null
    // pointers.
    ReleaseWorkingImages();
    BuffersAllocated = false;
    throw;
  }
  BuffersAllocated = true;
}

void CopyBgrRowToPixels(const std::uint8_t* bgr, TRGBPixel* out, std::int32_t width) {
  std::int32_t c = 0;
  // Four pixels a step, each byte widened to its channel by one shuffle per 16 output bytes;
  // the 16-byte load reads 4 bytes past the four pixels, so it runs while 6 or more are left.
  static_assert(sizeof(TRGBPixel) == 12, "R, G, B as three packed 32-bit channels");
  const __m128i first = _mm_setr_epi8(2, -1, -1, -1, 1, -1, -1, -1, 0, -1, -1, -1, 5, -1, -1, -1);
  const __m128i second = _mm_setr_epi8(4, -1, -1, -1, 3, -1, -1, -1, 8, -1, -1, -1, 7, -1, -1, -1);
  const __m128i third = _mm_setr_epi8(6, -1, -1, -1, 11, -1, -1, -1, 10, -1, -1, -1, 9, -1, -1, -1);
  // For width 7, one step converts pixels 0 to 3 by reading bytes 0 to 15 of the 21; at c = 4 the
  // test 4 + 6 <= 7 fails, so pixels 4 to 6 go through the byte loop.
  for (; c + 6 <= width; c += 4) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * c));
    __m128i* to = reinterpret_cast<__m128i*>(out + c);
    _mm_storeu_si128(to, _mm_shuffle_epi8(bytes, first));       // R0 G0 B0 R1
    _mm_storeu_si128(to + 1, _mm_shuffle_epi8(bytes, second));  // G1 B1 R2 G2
    _mm_storeu_si128(to + 2, _mm_shuffle_epi8(bytes, third));   // B2 R3 G3 B3
  }
  for (; c < width; ++c) {
    // Input bytes come in blue, green, red order and are widened into the pixel's 32-bit channels.
    out[c].B = bgr[3 * c];
    out[c].G = bgr[3 * c + 1];
    out[c].R = bgr[3 * c + 2];
  }
}

void CopyBitmapToImage(const TBitmap& bitmap, TRGBPixel** image, std::int32_t height,
                       std::int32_t width) {
  // Each scan line is read as 3 * width BGR bytes, so image needs at least height rows of width
  // pixels.
  for (std::int32_t r = 0; r < height; ++r)
    CopyBgrRowToPixels(bitmap.ScanLine(r), image[r], width);
}
