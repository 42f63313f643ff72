// Reading a BMP file a row at a time: the headers and the colour table when it is opened, then
// the rows in display order. Uncompressed rows are read where the file stores them, a block of
// neighbouring rows (or a piece of one long row) at a time; RLE data is decoded whole into a
// picture of the reader's own at the first rows asked for.
#include "platform/bmp/bmp_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/bmp/bmp_format.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/picture_reader.h"

namespace {

// Bytes read at once from uncompressed pixel data: whole pixels of every depth.
constexpr std::size_t kBlockBytes = 3 << 16;
// What the RLE decoder reads at once (see TCodeStream).
constexpr std::size_t kRleChunkBytes = 1 << 16;

std::vector<std::uint8_t> Allocate(std::uint64_t bytes, std::uint8_t value) {
  EnsureFitsInMemory(bytes);
  try {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes), value);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
}

class TBmpReader : public TPictureReader {
 public:
  explicit TBmpReader(std::unique_ptr<TByteSource> source) : source_(std::move(source)) {
    std::uint8_t first = 0;
    if (source_->ReadAt(0, &first, 1) == 0) return;  // an empty file is an empty picture
    layout_ = ParseBmpHeaders(*source_);
    width_ = layout_.width;
    height_ = layout_.height;
    rle_ = layout_.encoding == TBmpEncoding::kRle8 || layout_.encoding == TBmpEncoding::kRle4;
    stride_ = BmpStoredRowBytes(layout_);
    decode_ = BmpRowDecoder(layout_);
  }

  std::uint64_t DecoderBytes() const override {
    if (height_ == 0) return 0;
    if (rle_) return RowBytes() * static_cast<std::uint64_t>(height_) + kRleChunkBytes;
    return BlockBytes();
  }

  void ReadRows(std::uint8_t* const* rows, std::int32_t count) override {
    if (rle_ && picture_.empty()) {
      std::vector<std::uint8_t> picture = Allocate(DecoderBytes() - kRleChunkBytes, 0);
      DecodeBmpRle(layout_, *source_, picture.data());
      picture_ = std::move(picture);
    }
    for (std::int32_t i = 0; i < count; ++i, ++next_row_) {
      if (rle_) {
        std::memcpy(rows[i], picture_.data() + RowBytes() * static_cast<std::uint64_t>(next_row_),
                    static_cast<std::size_t>(RowBytes()));
      } else {
        std::memset(rows[i], 0, static_cast<std::size_t>(RowBytes()));  // black where data lacks
        ReadStoredRow(layout_.bottom_up ? height_ - 1 - next_row_ : next_row_, rows[i]);
      }
    }
  }

 private:
  std::uint64_t RowBytes() const { return 3 * static_cast<std::uint64_t>(width_); }
  // The block of uncompressed rows: no larger than all the stored rows.
  std::uint64_t BlockBytes() const {
    return stride_ >= kBlockBytes ? kBlockBytes
                                  : std::min<std::uint64_t>(kBlockBytes, stride_ * height_);
  }

  // Where stored row y begins (saturated: past any data).
  std::uint64_t RowStart(std::int64_t y) const {
    std::uint64_t offset = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(y), stride_, &offset) ||
        __builtin_add_overflow(offset, layout_.pixel_offset, &offset))
      return UINT64_MAX;
    return offset;
  }

  void ReadStoredRow(std::int32_t y, std::uint8_t* dst) {
    if (block_.empty()) block_ = Allocate(BlockBytes(), 0);
    if (stride_ > kBlockBytes) {  // one long row, a piece at a time
      const unsigned bits = static_cast<unsigned>(layout_.bits_per_pixel);
      for (std::uint64_t at = 0; at < stride_; at += kBlockBytes) {
        const std::uint64_t first_pixel = at * 8 / bits;
        if (first_pixel >= static_cast<std::uint64_t>(width_)) return;
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlockBytes, stride_ - at));
        const std::uint64_t start = RowStart(y);
        const std::size_t got =
            start > UINT64_MAX - at ? 0 : source_->ReadAt(start + at, block_.data(), wanted);
        decode_(layout_, block_.data(), got, width_ - first_pixel, dst + 3 * first_pixel);
        if (got < wanted) return;
      }
      return;
    }
    if (y < block_first_ || y >= block_first_ + block_rows_) {
      // The rows that come next in display order: downwards in the file for bottom-up data.
      const std::int64_t fit = static_cast<std::int64_t>(block_.size() / stride_);
      const std::int64_t first = layout_.bottom_up ? std::max<std::int64_t>(0, y - fit + 1) : y;
      const std::int64_t last =
          layout_.bottom_up ? y : std::min<std::int64_t>(height_ - 1, y + fit - 1);
      block_rows_ = 0;  // nothing held until the read has succeeded
      block_got_ = source_->ReadAt(RowStart(first), block_.data(),
                                   static_cast<std::size_t>((last - first + 1) * stride_));
      block_first_ = first;
      block_rows_ = last - first + 1;
    }
    const std::uint64_t from = static_cast<std::uint64_t>(y - block_first_) * stride_;
    if (from >= block_got_) return;
    decode_(layout_, block_.data() + from, std::min<std::uint64_t>(stride_, block_got_ - from),
            static_cast<std::uint64_t>(width_), dst);
  }

  std::unique_ptr<TByteSource> source_;
  TBmpLayout layout_;
  bool rle_ = false;
  std::uint64_t stride_ = 0;
  TBmpRowDecoder decode_ = nullptr;
  std::vector<std::uint8_t> picture_;  // RLE: the whole decoded picture, row 0 = top
  std::vector<std::uint8_t> block_;    // uncompressed: stored rows block_first_.. as read
  std::int64_t block_first_ = 0, block_rows_ = 0;
  std::uint64_t block_got_ = 0;
};

}  // namespace

std::unique_ptr<TPictureReader> OpenBmpReader(const std::string& path) {
  return std::make_unique<TBmpReader>(OpenFileSource(path));
}

std::unique_ptr<TPictureReader> OpenBmpReader(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<TBmpReader>(MemorySource(data, size));
}

void ReadBmp(const std::uint8_t* data, std::size_t size, TBitmap& out) {
  ReadPictureInto(*OpenBmpReader(data, size), out);
}

void LoadBmpFile(const std::string& path, TBitmap& out) {
  ReadPictureInto(*OpenBmpReader(path), out);
}
