// Uncompressed BMP pixel data: rows of indices, three-byte pixels or masked 16/32-bit pixels,
// each stored row padded to a multiple of 4 bytes. Pixels the data lacks are not written (the
// caller has made them black).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/bmp/bmp_format.h"

namespace {

// Indices are packed from the high bits of each byte down; count stops at the pixels whole in the
// available bytes, so 3 bytes at 4 bits give at most 6 pixels.
void IndexedRow(const TBmpLayout& layout, const std::uint8_t* src, std::uint64_t available,
                std::uint64_t pixels, std::uint8_t* dst) {
  const unsigned bits = static_cast<unsigned>(layout.bits_per_pixel);
  const unsigned index_mask = (1u << bits) - 1;
  const std::uint64_t count = std::min<std::uint64_t>(pixels, available * 8 / bits);
  for (std::uint64_t x = 0; x < count; ++x) {
    const std::uint64_t bit = x * bits;
    // For 4 bits pixel 0 shifts by 4 (the high nibble) and pixel 1 by 0; for 1 bit pixel 3 shifts
    // by 4.
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    const TBmpColor& colour = layout.palette[(src[bit / 8] >> shift) & index_mask];
    dst[3 * x] = colour.blue;
    dst[3 * x + 1] = colour.green;
    dst[3 * x + 2] = colour.red;
  }
}

void Rgb24Row(const TBmpLayout&, const std::uint8_t* src, std::uint64_t available,
              std::uint64_t pixels, std::uint8_t* dst) {
  // Stored bytes are already blue, green, red, so they are copied as they are; 7 available bytes
  // give 2 pixels, and the partial third one stays black.
  const std::uint64_t count = std::min<std::uint64_t>(pixels, available / 3);
  std::memcpy(dst, src, static_cast<std::size_t>(count * 3));
}

void MaskedRow(const TBmpLayout& layout, const std::uint8_t* src, std::uint64_t available,
               std::uint64_t pixels, std::uint8_t* dst) {
  const unsigned bytes = static_cast<unsigned>(layout.bits_per_pixel) / 8;  // 2 or 4
  const std::uint64_t count = std::min<std::uint64_t>(pixels, available / bytes);
  const TBmpChannel& red = layout.channels[0];
  const TBmpChannel& green = layout.channels[1];
  const TBmpChannel& blue = layout.channels[2];
  for (std::uint64_t x = 0; x < count; ++x) {
    const std::uint8_t* p = src + x * bytes;
    // Pixels are little-endian; a 16-bit pixel reads only its two bytes, and each channel is
    // turned into one byte by ScaleBmpChannel.
    std::uint32_t pixel = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
    if (bytes == 4)
      pixel |= static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    dst[3 * x] = ScaleBmpChannel(blue, pixel);
    dst[3 * x + 1] = ScaleBmpChannel(green, pixel);
    dst[3 * x + 2] = ScaleBmpChannel(red, pixel);
  }
}

}  // namespace

// Every encoding other than kRgb24 and kMasked gets IndexedRow.
TBmpRowDecoder BmpRowDecoder(const TBmpLayout& layout) {
  if (layout.encoding == TBmpEncoding::kRgb24) return Rgb24Row;
  if (layout.encoding == TBmpEncoding::kMasked) return MaskedRow;
  return IndexedRow;
}
