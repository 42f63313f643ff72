// Reading a BMP file into 24-bit rows: headers first, the size checked against the machine
// before anything is allocated, then the pixels into a fresh bitmap that replaces `out` only
// when decoding is complete.
#include "platform/bmp/bmp_reader.h"

#include <cstring>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_format.h"
#include "platform/file_io.h"
#include "platform/memory.h"

void ReadBmp(const std::uint8_t* data, std::size_t size, TBitmap& out) {
  TBitmap picture;
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  if (size == 0) {  // an empty file is an empty picture
    out.Swap(picture);
    return;
  }
  const TBmpLayout layout = ParseBmpHeaders(data, size);
  // The whole loaded picture must fit, not only this bitmap: a small file may claim any size.
  EnsurePictureFitsInMemory(static_cast<std::uint64_t>(layout.width),
                            static_cast<std::uint64_t>(layout.height));
  picture.SetSize(layout.width, layout.height);
  for (std::int32_t row = 0; row < layout.height; ++row)  // black where the data lacks pixels
    std::memset(picture.ScanLine(row), 0, static_cast<std::size_t>(layout.width) * 3);

  if (layout.encoding == TBmpEncoding::kRle8 || layout.encoding == TBmpEncoding::kRle4)
    DecodeBmpRle(layout, data, size, picture);
  else
    DecodeBmpUncompressed(layout, data, size, picture);
  out.Swap(picture);
}

void LoadBmpFile(const std::string& path, TBitmap& out) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
  ReadBmp(bytes.data(), bytes.size(), out);
}
