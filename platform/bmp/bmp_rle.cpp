// Run-length encoded BMP pixel data (RLE8 and RLE4). Codes come in byte pairs:
//   n > 0, v      a run of n pixels: index v (RLE8), or the two nibbles of v in turn (RLE4)
//   0, 0          end of the row;  0, 1  end of the picture
//   0, 2, dx, dy  move right by dx and up (forward in stored rows) by dy, pixels skipped
//   0, n >= 3     n indices follow literally (bytes or nibbles), padded to a 16-bit boundary
// Pixels that no code reaches stay as the caller cleared them (black). Runs and moves past the
// end of a row or of the picture are clipped; data that ends early ends the picture there.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/bmp/bmp_format.h"
#include "platform/file_io.h"

namespace {

// The position of the next pixel in stored order; x stops at the width.
class TRlePen {
 public:
  TRlePen(const TBmpLayout& layout, std::uint8_t* picture) : layout_(layout), picture_(picture) {}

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
    std::uint8_t* p = picture_ + (static_cast<std::uint64_t>(row) * layout_.width + x) * 3;
    p[0] = colour.blue;
    p[1] = colour.green;
    p[2] = colour.red;
  }
  void Advance(unsigned count) {
    x_ = std::min<std::uint64_t>(x_ + count, static_cast<std::uint64_t>(layout_.width));
  }

 private:
  const TBmpLayout& layout_;
  std::uint8_t* picture_;
  std::uint64_t x_ = 0, y_ = 0;
};

// The codes read a piece at a time, in order.
class TCodeStream {
 public:
  TCodeStream(TByteSource& source, std::uint64_t offset)
      : source_(source), offset_(offset), chunk_(std::size_t{1} << 16) {}

  // The next byte; false where the data ends.
  bool Next(std::uint8_t& byte) {
    if (at_ == got_) {
      if (ended_) return false;
      got_ = source_.ReadAt(offset_, chunk_.data(), chunk_.size());
      offset_ += got_;
      at_ = 0;
      if (got_ == 0) {
        ended_ = true;
        return false;
      }
    }
    byte = chunk_[at_++];
    return true;
  }

 private:
  TByteSource& source_;
  std::uint64_t offset_;
  std::vector<std::uint8_t> chunk_;
  std::size_t at_ = 0, got_ = 0;
  bool ended_ = false;
};

// The index of pixel i of a run or literal whose bytes begin with `byte` (RLE4: nibbles).
unsigned IndexOf(bool nibbles, std::uint8_t byte, unsigned i) {
  if (!nibbles) return byte;
  return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

}  // namespace

void DecodeBmpRle(const TBmpLayout& layout, TByteSource& source, std::uint8_t* picture) {
  const bool nibbles = layout.encoding == TBmpEncoding::kRle4;
  TRlePen pen(layout, picture);
  TCodeStream in(source, layout.pixel_offset);
  while (pen.InPicture()) {
    std::uint8_t count = 0, code = 0;
    if (!in.Next(count) || !in.Next(code)) return;
    if (count > 0) {  // a run
      for (unsigned i = 0; i < count; ++i)
        pen.Put(i, IndexOf(nibbles, code, i));
      pen.Advance(count);
    } else if (code == 0) {
      pen.NextRow();
    } else if (code == 1) {
      return;
    } else if (code == 2) {
      std::uint8_t dx = 0, dy = 0;
      if (!in.Next(dx) || !in.Next(dy)) return;
      pen.Move(dx, dy);
    } else {  // `code` literal indices, padded to a 16-bit boundary
      std::uint8_t byte = 0;
      for (unsigned i = 0; i < code; ++i) {
        if ((!nibbles || i % 2 == 0) && !in.Next(byte)) return;
        pen.Put(i, IndexOf(nibbles, byte, i));
      }
      pen.Advance(code);
      const unsigned bytes = nibbles ? (code + 1u) / 2 : code;
      if (bytes % 2 == 1 && !in.Next(byte)) return;
    }
  }
}
