// Run-length encoded BMP pixel data (RLE8 and RLE4). Codes come in byte pairs:
//   n > 0, v      a run of n pixels: index v (RLE8), or the two nibbles of v in turn (RLE4)
//   0, 0          end of the row;  0, 1  end of the picture
//   0, 2, dx, dy  move right by dx and up (forward in stored rows) by dy, pixels skipped
//   0, n >= 3     n indices follow literally (bytes or nibbles), padded to a 16-bit boundary
// Pixels that no code reaches stay as the caller cleared them (black). Runs and moves past the
// end of a row or of the picture are clipped; data that ends early ends the picture there.
#include <algorithm>
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_format.h"

namespace {

// The position of the next pixel in stored order; x stops at the width.
class TRlePen {
 public:
  TRlePen(const TBmpLayout& layout, TBitmap& rows) : layout_(layout), rows_(rows) {}

  bool InPicture() const { return y_ < static_cast<std::uint64_t>(layout_.height); }
  void NextRow() {
    x_ = 0;
    ++y_;
  }
  void Move(unsigned dx, unsigned dy) {
    Advance(dx);
    y_ += dy;
  }
  // Puts the pixel `offset` places after the pen (clipped at the row's end).
  void Put(unsigned offset, unsigned index) {
    const std::uint64_t x = x_ + offset;
    if (x >= static_cast<std::uint64_t>(layout_.width) || !InPicture()) return;
    const std::int32_t y = static_cast<std::int32_t>(y_);
    const std::int32_t row = layout_.bottom_up ? layout_.height - 1 - y : y;
    const TBmpColor& colour = layout_.palette[index];
    std::uint8_t* p = rows_.ScanLine(row) + 3 * x;
    p[0] = colour.blue;
    p[1] = colour.green;
    p[2] = colour.red;
  }
  void Advance(unsigned count) {
    x_ = std::min<std::uint64_t>(x_ + count, static_cast<std::uint64_t>(layout_.width));
  }

 private:
  const TBmpLayout& layout_;
  TBitmap& rows_;
  std::uint64_t x_ = 0, y_ = 0;
};

// The index of pixel i of a run or literal whose bytes begin with `byte` (RLE4: nibbles).
unsigned IndexOf(bool nibbles, std::uint8_t byte, unsigned i) {
  if (!nibbles) return byte;
  return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

}  // namespace

void DecodeBmpRle(const TBmpLayout& layout, const std::uint8_t* data, std::size_t size,
                  TBitmap& rows) {
  const bool nibbles = layout.encoding == TBmpEncoding::kRle4;
  TRlePen pen(layout, rows);
  std::uint64_t pos = layout.pixel_offset;
  while (pen.InPicture() && pos < size && size - pos >= 2) {
    const unsigned count = data[pos], code = data[pos + 1];
    pos += 2;
    if (count > 0) {  // a run
      for (unsigned i = 0; i < count; ++i)
        pen.Put(i, IndexOf(nibbles, code, i));
      pen.Advance(count);
    } else if (code == 0) {
      pen.NextRow();
    } else if (code == 1) {
      return;
    } else if (code == 2) {
      if (size - pos < 2) return;
      pen.Move(data[pos], data[pos + 1]);
      pos += 2;
    } else {  // `code` literal indices
      const std::uint64_t bytes = nibbles ? (code + 1) / 2 : code;
      for (unsigned i = 0; i < code; ++i) {
        const std::uint64_t at = pos + (nibbles ? i / 2 : i);
        if (at >= size) return;
        pen.Put(i, IndexOf(nibbles, data[at], i));
      }
      pen.Advance(code);
      pos += bytes + (bytes & 1);
    }
  }
}
