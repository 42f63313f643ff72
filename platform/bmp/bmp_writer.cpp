// Writing a picture as an uncompressed 24-bit BMP file: a 14-byte file header, a 40-byte
// information header, no colour table, the rows bottom row first.
#include "platform/bmp/bmp_writer.h"

#include <array>
#include <new>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_encoding.h"
#include "platform/errors.h"

namespace {

constexpr std::uint32_t kHeadersSize = 54;

void Put16(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t value) {
  Put16(p, value);
  Put16(p + 2, value >> 16);
}

}  // namespace

void WriteBmpPieces(const TBitmap& bitmap, const TBmpSink& sink) {
  if (bitmap.Empty()) return;
  const std::uint64_t width = static_cast<std::uint64_t>(bitmap.Width());
  const std::uint64_t height = static_cast<std::uint64_t>(bitmap.Height());
  const std::uint64_t stored_row = (3 * width + 3) / 4 * 4;
  const std::uint64_t image_size = stored_row * height;
  if (image_size > 0xFFFFFFFFu - kHeadersSize) throw EWriteError();

  std::array<std::uint8_t, kHeadersSize> headers{};  // every field not set below is 0
  headers[0] = 'B';
  headers[1] = 'M';
  Put32(&headers[2], static_cast<std::uint32_t>(kHeadersSize + image_size));
  Put32(&headers[10], kHeadersSize);
  Put32(&headers[14], 40);
  Put32(&headers[18], static_cast<std::uint32_t>(width));
  Put32(&headers[22], static_cast<std::uint32_t>(height));  // positive: bottom row first
  Put16(&headers[26], 1);
  Put16(&headers[28], 24);
  Put32(&headers[34], static_cast<std::uint32_t>(image_size));
  sink(headers.data(), headers.size());

  const std::size_t pixels = static_cast<std::size_t>(3 * width);
  const std::uint8_t padding[4] = {0, 0, 0, 0};
  for (std::int32_t row = bitmap.Height() - 1; row >= 0; --row) {
    sink(bitmap.ScanLine(row), pixels);
    if (stored_row > pixels) sink(padding, static_cast<std::size_t>(stored_row - pixels));
  }
}

std::vector<std::uint8_t> EncodeBmp(const TBitmap& bitmap) {
  std::vector<std::uint8_t> file;
  if (!bitmap.Empty()) {
    const std::uint64_t stored_row = (3 * static_cast<std::uint64_t>(bitmap.Width()) + 3) / 4 * 4;
    const std::uint64_t bytes = kHeadersSize + stored_row * bitmap.Height();
    try {
      if (bytes <= 0xFFFFFFFFu) file.reserve(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
  }
  WriteBmpPieces(bitmap, [&file](const std::uint8_t* bytes, std::size_t count) {
    file.insert(file.end(), bytes, bytes + count);
  });
  return file;
}
