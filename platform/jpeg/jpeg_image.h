// JPEG pictures over libjpeg: a file (or bytes) with a parsed header, decoded in full on demand
// (TBitmap::Assign) at full size to 8-bit RGB with the floating-point inverse DCT. The row
// reader underneath is OpenJpegReader (picture_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBitmap;
class TPictureReader;

// Progressive files with more scans than this are refused: each scan costs a pass over the
// whole picture, and a crafted file of thousands of tiny scans would otherwise hang the decoder.
inline constexpr int kMaxJpegScans = 1000;

class TJPEGImage {
 public:
  TJPEGImage();
  ~TJPEGImage();
  TJPEGImage(TJPEGImage&&) noexcept;
  TJPEGImage& operator=(TJPEGImage&&) noexcept;

  // Opens the file and parses its header; the rest of the file is read when decoded.
  // EFOpenError when the file cannot be opened (a folder or a named pipe too); EJPEG with the
  // library's code when the data is not JPEG (52: no start-of-image marker). An empty file is
  // accepted here and fails when decoded (EJPEG 41). On an error the object is as it was.
  void LoadFromFile(const std::string& path);
  // The same over a copy of `size` bytes at `data`.
  void LoadFromMemory(const std::uint8_t* data, std::size_t size);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

  // Decodes into `out` as 24-bit rows (grey and four-component pictures converted to RGB);
  // `out` is unchanged on error. The first decode after a load goes on with the load's reader,
  // a later one reads the file again. Errors: EJPEG with the library's code (41 for empty data,
  // 52 for data without a start-of-image marker); EOutOfMemory when the bitmap and the
  // library's own buffers would not fit in physical memory (checked before decoding starts);
  // Exception "JPEG file has more than 1000 scans" for a file beyond kMaxJpegScans.
  // Warnings (premature end of data, corrupt data) are not errors: the picture is what
  // libjpeg makes of the data, as its djpeg does.
  void DecodeTo(TBitmap& out) const;

 private:
  void Take(std::unique_ptr<TPictureReader> reader, std::string path,
            std::vector<std::uint8_t> bytes);

  std::string path_;                               // the file loaded, or empty
  std::vector<std::uint8_t> data_;                 // the bytes loaded from memory
  mutable std::unique_ptr<TPictureReader> fresh_;  // the load's reader, no row read yet
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
};
