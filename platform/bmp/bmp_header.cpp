// The headers of a BMP file: file header, one of the information header forms (OS/2 core of
// 12 bytes, OS/2 2.x of 16..64 bytes, Windows of 40, 52, 56, 108 or 124 bytes), the bit masks
// that may follow a 40-byte header, and the colour table. Every size and offset is taken in 64
// bits, so no field of a crafted header can overflow the arithmetic.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/bmp/bmp_format.h"
#include "platform/errors.h"
#include "platform/file_io.h"

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kLargestHeader = 124;

// Compression codes of the information header.
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6;

enum class THeaderForm { kCore, kOs2, kWindows };

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t I32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(U32(p));
}

THeaderForm FormOfHeader(std::uint32_t header_size) {
  switch (header_size) {
    case 12:
      return THeaderForm::kCore;
    case 40:
    case 52:
    case 56:
    case 108:
    case 124:
      return THeaderForm::kWindows;
    default:
      if (header_size >= 16 && header_size <= 64) return THeaderForm::kOs2;
      throw EInvalidGraphic("No BMP has an information header of " + std::to_string(header_size) +
                            " bytes");
  }
}

// The fields that matter, whichever header form held them. A shortened OS/2 2.x header leaves
// the fields it lacks at 0.
struct TInfoFields {
  std::int64_t width = 0, height = 0;
  std::uint32_t planes = 0, bits = 0, compression = kRgb, colours_used = 0;
};

TInfoFields ReadInfoFields(const std::uint8_t* info, std::uint32_t header_size, THeaderForm form) {
  TInfoFields f;
  if (form == THeaderForm::kCore) {
    f.width = U16(info + 4);
    f.height = U16(info + 6);
    f.planes = U16(info + 8);
    f.bits = U16(info + 10);
    return f;
  }
  f.width = I32(info + 4);
  f.height = I32(info + 8);
  f.planes = U16(info + 12);
  f.bits = U16(info + 14);
  if (header_size >= 20) f.compression = U32(info + 16);
  if (header_size >= 36) f.colours_used = U32(info + 32);
  return f;
}

bool IsIndexDepth(std::uint32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// Uncompressed data of the given depth: indices, three-byte pixels or the default masks.
void SetUncompressed(TBmpLayout& layout) {
  const int bits = layout.bits_per_pixel;
  if (IsIndexDepth(static_cast<std::uint32_t>(bits))) {
    layout.encoding = TBmpEncoding::kIndexed;
  } else if (bits == 24) {
    layout.encoding = TBmpEncoding::kRgb24;
  } else if (bits == 16) {  // 5 bits each, the top bit unused
    layout.encoding = TBmpEncoding::kMasked;
    layout.channels = {MakeBmpChannel(0x7C00), MakeBmpChannel(0x03E0), MakeBmpChannel(0x001F)};
  } else if (bits == 32) {  // 8 bits each, the top byte unused
    layout.encoding = TBmpEncoding::kMasked;
    layout.channels = {MakeBmpChannel(0xFF0000), MakeBmpChannel(0xFF00), MakeBmpChannel(0xFF)};
  } else {
    throw EInvalidGraphic("No BMP has " + std::to_string(bits) + " bits a pixel");
  }
}

void SetMasks(TBmpLayout& layout, const std::uint8_t* masks) {
  const std::uint32_t used = layout.bits_per_pixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  for (int c = 0; c < 3; ++c)
    layout.channels[c] = MakeBmpChannel(U32(masks + 4 * c) & used);
}

std::string CompressionAndDepth(const char* compression, std::uint32_t bits) {
  return std::string(compression) + " compression with " + std::to_string(bits) +
         " bits a pixel is not valid";
}

// `count` bytes at `offset`, or EReadError when the data ends before them.
void ReadExactly(TByteSource& source, std::uint64_t offset, std::uint8_t* dst, std::size_t count) {
  if (source.ReadAt(offset, dst, count) != count) throw EReadError();
}

}  // namespace

TBmpChannel MakeBmpChannel(std::uint32_t mask) {
  TBmpChannel channel;
  if (mask == 0) return channel;
  channel.mask = mask;
  channel.shift = __builtin_ctz(mask);
  channel.maximum = mask >> channel.shift;
  return channel;
}

TBmpLayout ParseBmpHeaders(TByteSource& source) {
  std::uint8_t file_header[kFileHeaderSize];
  ReadExactly(source, 0, file_header, sizeof file_header);
  if (file_header[0] != 'B' || file_header[1] != 'M')
    throw EInvalidGraphic("The file does not begin with BM");
  const std::uint64_t pixel_offset_field = U32(file_header + 10);

  std::uint8_t info[kLargestHeader];
  ReadExactly(source, kFileHeaderSize, info, 4);
  const std::uint32_t header_size = U32(info);
  const THeaderForm form = FormOfHeader(header_size);  // at most kLargestHeader bytes
  const std::uint64_t header_end = kFileHeaderSize + header_size;
  ReadExactly(source, kFileHeaderSize, info, header_size);

  const TInfoFields f = ReadInfoFields(info, header_size, form);
  if (f.planes != 1)
    throw EInvalidGraphic("The header gives " + std::to_string(f.planes) + " planes, not 1");
  if (f.width <= 0 || f.height == 0 || f.height == std::numeric_limits<std::int32_t>::min())
    throw EInvalidGraphic("The header gives a size of " + std::to_string(f.width) + " x " +
                          std::to_string(f.height));

  TBmpLayout layout;
  layout.width = static_cast<std::int32_t>(f.width);
  layout.height = static_cast<std::int32_t>(f.height < 0 ? -f.height : f.height);
  layout.bottom_up = f.height > 0;
  layout.bits_per_pixel = static_cast<int>(std::min<std::uint32_t>(f.bits, 0xFFFF));

  // Where the colour table begins: after the header, or after the masks that follow it.
  std::uint64_t table_start = header_end;
  const bool windows = form == THeaderForm::kWindows;
  switch (f.compression) {
    case kRgb:
      SetUncompressed(layout);
      break;
    case kRle8:
      if (f.bits != 8) throw EInvalidGraphic(CompressionAndDepth("RLE8", f.bits));
      layout.encoding = TBmpEncoding::kRle8;
      break;
    case kRle4:
      if (f.bits != 4) throw EInvalidGraphic(CompressionAndDepth("RLE4", f.bits));
      layout.encoding = TBmpEncoding::kRle4;
      break;
    case kBitFields:
    case kAlphaBitFields:  // OS/2 uses 3 for Huffman 1D, which is not supported
      if (!windows) throw EInvalidGraphic("OS/2 bitmaps of compression 3 are not supported");
      if (f.bits != 16 && f.bits != 32)
        throw EInvalidGraphic(CompressionAndDepth("Bit-field", f.bits));
      layout.encoding = TBmpEncoding::kMasked;
      if (header_size >= 52) {
        SetMasks(layout, info + 40);
      } else {
        const std::size_t mask_bytes = f.compression == kAlphaBitFields ? 16 : 12;
        std::uint8_t masks[16];
        ReadExactly(source, header_end, masks, mask_bytes);
        table_start += mask_bytes;
        SetMasks(layout, masks);
      }
      break;
    default:  // JPEG or PNG inside, OS/2 RLE24, unknown codes
      throw EInvalidGraphic("Compression " + std::to_string(f.compression) + " is not supported");
  }

  // The colour table: the declared number of entries, the full table of the depth when none is
  // declared. A pixel offset inside the table ends it early (short OS/2 tables); an offset
  // before it means nothing, and the pixels follow the table.
  const std::uint64_t entry_size = form == THeaderForm::kCore ? 3 : 4;
  const bool indexed = IsIndexDepth(f.bits);
  std::uint64_t entries = f.colours_used;
  if (entries == 0 && indexed) entries = std::uint64_t{1} << f.bits;
  if (pixel_offset_field > table_start && pixel_offset_field < table_start + entries * entry_size)
    entries = (pixel_offset_field - table_start) / entry_size;
  const std::uint64_t table_end = table_start + entries * entry_size;
  std::uint8_t last = 0;  // the whole table must be there, even the entries no pixel can use
  if (table_end > table_start) ReadExactly(source, table_end - 1, &last, 1);

  if (indexed) {
    const std::uint64_t used = std::min<std::uint64_t>(entries, std::uint64_t{1} << f.bits);
    std::uint8_t table[256 * 4];
    ReadExactly(source, table_start, table, static_cast<std::size_t>(used * entry_size));
    for (std::uint64_t i = 0; i < used; ++i) {
      const std::uint8_t* entry = table + i * entry_size;
      layout.palette[i] = TBmpColor{entry[0], entry[1], entry[2]};
    }
  }
  layout.pixel_offset = pixel_offset_field > table_start ? pixel_offset_field : table_end;
  return layout;
}
