// Writing a picture as an uncompressed 24-bit BMP file: a 14-byte file header, a 40-byte
// information header, no colour table, the rows bottom row first.
#include "platform/bmp/bmp_writer.h"

#include <new>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_encoding.h"
#include "platform/errors.h"

namespace {

// Values are stored little-endian, lowest byte first, as BMP headers require.
void Put16(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t value) {
  Put16(p, value);
  Put16(p + 2, value >> 16);
}

}  // namespace

std::array<std::uint8_t, kBmpHeadersSize> BmpFileHeaders(std::int32_t width, std::int32_t height) {
  const std::uint64_t image_size = BmpStoredRow(width) * static_cast<std::uint64_t>(height);
  // The file size field is 32 bits, so the headers plus the rows must fit in it; TBmpFileWriter
  // builds the headers before it creates any file, so this fails first.
  if (image_size > 0xFFFFFFFFu - kBmpHeadersSize) throw EWriteError();

  std::array<std::uint8_t, kBmpHeadersSize> headers{};  // every field not set below is 0
  headers[0] = 'B';
  headers[1] = 'M';
  // For example, 54 header bytes and two 12-byte stored rows give 78 here and 24 at offset 34.
  Put32(&headers[2], static_cast<std::uint32_t>(kBmpHeadersSize + image_size));
  Put32(&headers[10], kBmpHeadersSize);
  Put32(&headers[14], 40);
  Put32(&headers[18], static_cast<std::uint32_t>(width));
  Put32(&headers[22], static_cast<std::uint32_t>(height));  // positive: bottom row first
  Put16(&headers[26], 1);
  Put16(&headers[28], 24);
  Put32(&headers[34], static_cast<std::uint32_t>(image_size));
  return headers;
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap) {
  std::vector<std::uint8_t> file;
  if (bitmap.Empty()) return file;
  const auto headers = BmpFileHeaders(bitmap.Width(), bitmap.Height());
  const std::uint64_t stored_row = BmpStoredRow(bitmap.Width());
  try {
    // Reserving the whole size up front makes an impossible size fail once, as EOutOfMemory,
    // rather than during the inserts.
    file.reserve(static_cast<std::size_t>(kBmpHeadersSize + stored_row * bitmap.Height()));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  file.insert(file.end(), headers.begin(), headers.end());
  const std::size_t pixels = static_cast<std::size_t>(3 * bitmap.Width());
  // The positive height in the header means the bottom row goes first.
  for (std::int32_t row = bitmap.Height() - 1; row >= 0; --row) {
    file.insert(file.end(), bitmap.ScanLine(row), bitmap.ScanLine(row) + pixels);
    // Zeros pad each row from 3 * width bytes up to its stored length.
    file.resize(file.size() + static_cast<std::size_t>(stored_row) - pixels, 0);
  }
  return file;
}
