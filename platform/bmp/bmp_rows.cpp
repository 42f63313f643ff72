// Uncompressed BMP pixel data: rows of indices, three-byte pixels or masked 16/32-bit pixels,
// each stored row padded to a multiple of 4 bytes. A row that the data lacks, or the end of a
// row cut off by the end of the data, is left as the caller cleared it (black).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_format.h"

namespace {

void IndexedRow(const TBmpLayout& layout, const std::uint8_t* src, std::uint64_t available,
                std::uint8_t* dst) {
  const unsigned bits = static_cast<unsigned>(layout.bits_per_pixel);
  const unsigned index_mask = (1u << bits) - 1;
  const std::uint64_t count = std::min<std::uint64_t>(layout.width, available * 8 / bits);
  for (std::uint64_t x = 0; x < count; ++x) {
    const std::uint64_t bit = x * bits;
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    const TBmpColor& colour = layout.palette[(src[bit / 8] >> shift) & index_mask];
    dst[3 * x] = colour.blue;
    dst[3 * x + 1] = colour.green;
    dst[3 * x + 2] = colour.red;
  }
}

void Rgb24Row(const TBmpLayout& layout, const std::uint8_t* src, std::uint64_t available,
              std::uint8_t* dst) {
  const std::uint64_t count = std::min<std::uint64_t>(layout.width, available / 3);
  std::memcpy(dst, src, static_cast<std::size_t>(count * 3));
}

void MaskedRow(const TBmpLayout& layout, const std::uint8_t* src, std::uint64_t available,
               std::uint8_t* dst) {
  const unsigned bytes = static_cast<unsigned>(layout.bits_per_pixel) / 8;  // 2 or 4
  const std::uint64_t count = std::min<std::uint64_t>(layout.width, available / bytes);
  const TBmpChannel& red = layout.channels[0];
  const TBmpChannel& green = layout.channels[1];
  const TBmpChannel& blue = layout.channels[2];
  for (std::uint64_t x = 0; x < count; ++x) {
    const std::uint8_t* p = src + x * bytes;
    std::uint32_t pixel = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
    if (bytes == 4)
      pixel |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    dst[3 * x] = ScaleBmpChannel(blue, pixel);
    dst[3 * x + 1] = ScaleBmpChannel(green, pixel);
    dst[3 * x + 2] = ScaleBmpChannel(red, pixel);
  }
}

}  // namespace

void DecodeBmpUncompressed(const TBmpLayout& layout, const std::uint8_t* data, std::size_t size,
                           TBitmap& rows) {
  using TRowDecoder =
      void (*)(const TBmpLayout&, const std::uint8_t*, std::uint64_t, std::uint8_t*);
  TRowDecoder decode = IndexedRow;
  if (layout.encoding == TBmpEncoding::kRgb24) decode = Rgb24Row;
  if (layout.encoding == TBmpEncoding::kMasked) decode = MaskedRow;

  const std::uint64_t stride =
      (static_cast<std::uint64_t>(layout.width) * layout.bits_per_pixel + 31) / 32 * 4;
  std::uint64_t row_start = layout.pixel_offset;
  for (std::int32_t y = 0; y < layout.height && row_start < size; ++y, row_start += stride) {
    const std::uint64_t available = std::min<std::uint64_t>(stride, size - row_start);
    const std::int32_t row = layout.bottom_up ? layout.height - 1 - y : y;
    decode(layout, data + row_start, available, rows.ScanLine(row));
  }
}
