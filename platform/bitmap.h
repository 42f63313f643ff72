// A bitmap with rows reached one at a time (ScanLine). Every decoder delivers 24-bit rows:
// three bytes per pixel, blue, green, red, row 0 the top row of the picture.
#pragma once

#include <cstdint>

#include "platform/large_block.h"

enum class TPixelFormat { pfDevice, pf24bit };

class TJPEGImage;

class TBitmap {
 public:
  TBitmap() = default;
  // Copies (EOutOfMemory when the copy does not fit).
  TBitmap(const TBitmap& other) { Assign(other); }
  TBitmap& operator=(const TBitmap& other) {
    Assign(other);
    return *this;
  }
  TBitmap(TBitmap&& other) noexcept { Swap(other); }
  TBitmap& operator=(TBitmap&& other) noexcept {
    TBitmap gone;
    gone.Swap(other);
    Swap(gone);
    return *this;
  }

  TPixelFormat PixelFormat() const { return pixel_format_; }
  void SetPixelFormat(TPixelFormat format);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Resizing keeps the overlapping top-left content; new area is white. Negative sizes count
  // as 0. A size the machine cannot hold raises EOutOfMemory and leaves the bitmap as it was.
  void SetWidth(std::int32_t width) { SetSize(width, height_); }
  void SetHeight(std::int32_t height) { SetSize(width_, height); }
  void SetSize(std::int32_t width, std::int32_t height);

  // Row `row` (0 = top) as 3 * Width() bytes, blue, green, red.
  std::uint8_t* ScanLine(std::int32_t row) { return Pixels() + Stride() * row; }
  const std::uint8_t* ScanLine(std::int32_t row) const { return Pixels() + Stride() * row; }

  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Takes over size, format and pixels of another bitmap, or the full decode of a JPEG picture
  // (defined with the JPEG decoder); on an error nothing changes.
  void Assign(const TBitmap& source);
  void Assign(const TJPEGImage& source);

  // Exchanges the contents of two bitmaps (no allocation).
  void Swap(TBitmap& other) noexcept;

 private:
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * 3; }
  std::uint8_t* Pixels() const { return static_cast<std::uint8_t*>(pixels_.Data()); }

  TPixelFormat pixel_format_ = TPixelFormat::pfDevice;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  TLargeBlock pixels_;  // a large picture's rows on huge pages: its first touch is cheap
};
