// JPEG pictures over libjpeg: the file's bytes with a parsed header, decoded in full on demand
// (TBitmap::Assign) at full size to 8-bit RGB with the floating-point inverse DCT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TBitmap;

class TJPEGImage {
 public:
  // Reads the whole file and parses its header. EFOpenError when the file cannot be opened;
  // EJPEG with the library's code when the data is not JPEG (52: no start-of-image marker).
  // An empty file is accepted here and fails when decoded (EJPEG 41).
  void LoadFromFile(const std::string& path);
  void LoadFromMemory(const std::uint8_t* data, std::size_t size);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

  // Decodes into `out` as 24-bit rows (grey and four-component pictures converted to RGB);
  // `out` is unchanged on error.
  void DecodeTo(TBitmap& out) const;

 private:
  std::vector<std::uint8_t> data_;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};
