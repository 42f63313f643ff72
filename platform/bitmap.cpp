/*
 * Keeps 24-bit pixels in one large block, 3 * width bytes a row with no padding. Resizing and
 * copying build the new block completely before any field changes, so a throw leaves the bitmap as
 * it was.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "platform/errors.h"
#include "platform/memory.h"

void TBitmap::SetPixelFormat(TPixelFormat format) {
  pixel_format_ = format;
}

void TBitmap::SetSize(std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;

  // The size is worked out in 64 bits from width * 3 * height before anything is touched.
  const std::uint64_t bytes =
      CheckedBytes(static_cast<std::uint64_t>(width), 3, static_cast<std::uint64_t>(height));
  TLargeBlock resized(static_cast<std::size_t>(bytes));  // checks it fits
  // Filling with 0xFF makes the new area white. For example, growing 2x2 to 3x2 copies 6 bytes
  // into each 9-byte row, and the third pixel stays white.
  if (resized.Size() > 0) std::memset(resized.Data(), 0xFF, resized.Size());
  const std::size_t new_stride = static_cast<std::size_t>(width) * 3;
  const std::size_t keep = std::min(new_stride, Stride());
  const std::int32_t rows = std::min(height, height_);
  // The keep > 0 test skips the copy when either width is 0.
  for (std::int32_t r = 0; r < rows && keep > 0; ++r)
    std::memcpy(static_cast<std::uint8_t*>(resized.Data()) + new_stride * r, ScanLine(r), keep);

  // Fields change only here, after every step that can throw.
  pixels_ = std::move(resized);
  width_ = width;
  height_ = height;
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  // The copy is made before any field is overwritten, which is what keeps a failed Assign from
  // changing anything.
  TLargeBlock copy(source.pixels_.Size());
  if (copy.Size() > 0) std::memcpy(copy.Data(), source.pixels_.Data(), copy.Size());
  pixels_ = std::move(copy);
  width_ = source.width_;
  height_ = source.height_;
  pixel_format_ = source.pixel_format_;
}

void TBitmap::Swap(TBitmap& other) noexcept {
  std::swap(pixel_format_, other.pixel_format_);
  std::swap(width_, other.width_);
  std::swap(height_, other.height_);
  std::swap(pixels_, other.pixels_);
}
