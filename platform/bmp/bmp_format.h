// Inside the BMP reader: what the headers of a file say, in the form the pixel decoders use.
// Not part of the reader's interface (bmp_reader.h); shared by its source files and its tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// One colour of a colour table, in the byte order of a 24-bit bitmap row.
struct TBmpColor {
  std::uint8_t blue = 0, green = 0, red = 0;
};

// How the stored pixels are to be read.
enum class TBmpEncoding {
  kIndexed,  // 1, 2, 4 or 8 bits a pixel, an index into the colour table
  kRgb24,    // three bytes a pixel: blue, green, red
  kMasked,   // 16 or 32 bits a pixel, channels picked by bit masks
  kRle8,     // run-length encoded 8-bit indices
  kRle4,     // run-length encoded 4-bit indices
};

// One channel of a masked pixel: (pixel & mask) >> shift, scaled from 0..maximum to 0..255.
struct TBmpChannel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t maximum = 0;  // mask >> shift; 0 for an absent channel (always 0)
};

struct TBmpLayout {
  std::int32_t width = 0;   // > 0
  std::int32_t height = 0;  // > 0, rows counted from the first stored row
  bool bottom_up = true;    // the first stored row is the bottom row of the picture
  int bits_per_pixel = 0;
  TBmpEncoding encoding = TBmpEncoding::kIndexed;
  std::array<TBmpColor, 256> palette{};   // entries the file lacks are black
  std::array<TBmpChannel, 3> channels{};  // red, green, blue of kMasked
  std::uint64_t pixel_offset = 0;         // where the pixel data starts; may lie past the end
};

// Reads the file header, the information header, the bit masks and the colour table (only as
// much of a long table as the pixels can use; the rest must exist, and is not read).
// EReadError when the data ends inside them (or is shorter than the 14-byte file header),
// EInvalidGraphic when they do not describe a bitmap. The data must not be empty.
class TByteSource;
TBmpLayout ParseBmpHeaders(TByteSource& source);

// A channel for a bit mask of any width and position (contiguous or not).
TBmpChannel MakeBmpChannel(std::uint32_t mask);

// The channel's value of `pixel` widened or narrowed to 8 bits, rounded to nearest.
inline std::uint8_t ScaleBmpChannel(const TBmpChannel& channel, std::uint32_t pixel) {
  if (channel.maximum == 0) return 0;
  const std::uint64_t value = (pixel & channel.mask) >> channel.shift;
  return static_cast<std::uint8_t>((value * 255 + channel.maximum / 2) / channel.maximum);
}

// Bytes of one stored row of uncompressed pixels: padded to a multiple of 4.
inline std::uint64_t BmpStoredRowBytes(const TBmpLayout& layout) {
  return (static_cast<std::uint64_t>(layout.width) * layout.bits_per_pixel + 31) / 32 * 4;
}

// Decodes up to `pixels` pixels of uncompressed data (`available` bytes at `src`, beginning at a
// pixel's first byte) into `dst`, 3 bytes a pixel, blue, green, red; pixels the bytes lack are
// not written.
using TBmpRowDecoder = void (*)(const TBmpLayout& layout, const std::uint8_t* src,
                                std::uint64_t available, std::uint64_t pixels, std::uint8_t* dst);
TBmpRowDecoder BmpRowDecoder(const TBmpLayout& layout);

// Decodes the RLE8 or RLE4 data that begins at layout.pixel_offset into `picture` (height rows
// of 3 * width bytes, row 0 = top, already black), reading it a piece at a time.
void DecodeBmpRle(const TBmpLayout& layout, TByteSource& source, std::uint8_t* picture);
