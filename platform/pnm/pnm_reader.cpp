// Binary PPM (P6) and PGM (P5) with maxval 255, a block of rows at a time. The header is the
// magic number and three decimal numbers (width, height, maxval), separated by whitespace and
// comments ("#" to the end of the line), and one whitespace character; the rows follow, top row
// first, 3 or 1 bytes a pixel. Only the first picture of a file is read.
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/picture_reader.h"

namespace {

constexpr std::int64_t kMaxSide = 0x7FFFFFFF;  // the largest side, as for a BMP
// A header (comments included) longer than this is refused.
constexpr std::uint64_t kMaxHeaderBytes = std::uint64_t{1} << 20;
// Rows read at once: at least one row, else as many as fit.
constexpr std::uint64_t kBlockBytes = 3 << 16;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The header's bytes one at a time, read a chunk at a time.
class THeaderCursor {
 public:
  explicit THeaderCursor(TByteSource& source) : source_(source) {}

  // The next byte, or -1 at the end of the data.
  int Next() {
    if (at_ == got_) {
      if (offset_ >= kMaxHeaderBytes) throw EPnmError("the header is longer than 1 MiB");
      got_ = source_.ReadAt(offset_, chunk_, sizeof chunk_);
      at_ = 0;
      if (got_ == 0) return -1;
    }
    ++offset_;
    return chunk_[at_++];
  }
  std::uint64_t Offset() const { return offset_; }  // of the next byte

 private:
  TByteSource& source_;
  std::uint8_t chunk_[4096];
  std::size_t at_ = 0, got_ = 0;
  std::uint64_t offset_ = 0;
};

// A decimal number after whitespace and comments; `what` names it in the messages. The number
// ends at whitespace or a comment, which is read to its end (the whitespace character after the
// number, or the comment's end of line, is taken). `first` asks for whitespace or a comment
// before it (after the magic number; the others follow what ended the number before).
std::int64_t ReadNumber(THeaderCursor& cursor, const char* what, bool first = false) {
  int c = cursor.Next();
  if (first && c != -1 && !IsSpace(c) && c != '#')
    throw EPnmError("the file does not begin with P5 or P6");
  while (IsSpace(c) || c == '#') {
    if (c == '#')
      while (c != '\n' && c != '\r' && c != -1)
        c = cursor.Next();
    c = cursor.Next();
  }
  if (c == -1) throw EPnmError(std::string("the header ends before its ") + what);
  if (c < '0' || c > '9') throw EPnmError(std::string("the header has no ") + what);
  std::int64_t value = 0;
  for (; c >= '0' && c <= '9'; c = cursor.Next())
    value = std::min<std::int64_t>(value * 10 + (c - '0'), kMaxSide + 1);  // saturated
  if (c != -1 && !IsSpace(c) && c != '#')
    throw EPnmError(std::string("the header's ") + what + " is not a number");
  if (c == '#')
    while (c != '\n' && c != '\r' && c != -1)
      c = cursor.Next();
  if (c == -1) throw EPnmError(std::string("the header ends after its ") + what);
  return value;
}

class TPnmReader : public TPictureReader {
 public:
  explicit TPnmReader(std::unique_ptr<TByteSource> source) : source_(std::move(source)) {
    THeaderCursor cursor(*source_);
    const int p = cursor.Next();
    const int kind = cursor.Next();
    if (p == -1) throw EPnmError("the file is empty");
    if (p != 'P' || kind < '1' || kind > '7')
      throw EPnmError("the file does not begin with P5 or P6");
    switch (kind) {
      case '1':
        throw EUnsupportedPicture("P1 (plain PBM) files are not supported");
      case '2':
        throw EUnsupportedPicture("P2 (plain PGM) files are not supported");
      case '3':
        throw EUnsupportedPicture("P3 (plain PPM) files are not supported");
      case '4':
        throw EUnsupportedPicture("P4 (PBM bitmap) files are not supported");
      case '7':
        throw EUnsupportedPicture("P7 (PAM) files are not supported");
      default:
        break;
    }
    samples_ = kind == '6' ? 3 : 1;
    const std::int64_t width = ReadNumber(cursor, "width", true);
    const std::int64_t height = ReadNumber(cursor, "height");
    const std::int64_t maxval = ReadNumber(cursor, "maxval");
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
      throw EPnmError("a picture of " + SizeText(width) + " x " + SizeText(height) +
                      " is not read (1 to " + std::to_string(kMaxSide) + " pixels a side)");
    if (maxval < 1 || maxval > 65535)
      throw EPnmError("maxval " + SizeText(maxval) + " is not valid (1 to 65535)");
    if (maxval > 255)
      throw EUnsupportedPicture("16-bit samples are not supported",
                                "The file's maxval is " + std::to_string(maxval));
    if (maxval != 255)
      throw EUnsupportedPicture("PNM maxval " + std::to_string(maxval) +
                                " is not supported (only 255)");
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    pixels_at_ = cursor.Offset();  // after the one whitespace character that ends the header
    stride_ = CheckedBytes(static_cast<std::uint64_t>(width_), samples_);
    const std::uint64_t all = CheckedBytes(stride_, static_cast<std::uint64_t>(height_));
    block_rows_ = std::max<std::uint64_t>(1, std::min(all, kBlockBytes) / stride_);
  }

  std::uint64_t DecoderBytes() const override { return CheckedBytes(stride_, block_rows_); }

  void ReadRows(std::uint8_t* const* rows, std::int32_t count) override {
    assert(count <= RowsLeft());
    if (failure_) std::rethrow_exception(failure_);
    try {
      for (std::int32_t i = 0; i < count; ++i)
        ReadRow(next_row_ + i, rows[i]);
    } catch (...) {
      failure_ = std::current_exception();  // every later call fails the same
      throw;
    }
    next_row_ += count;
  }

 private:
  static std::string SizeText(std::int64_t value) {
    return value > kMaxSide ? "more than " + std::to_string(kMaxSide) : std::to_string(value);
  }

  void ReadRow(std::int32_t y, std::uint8_t* bgr) {
    if (y >= block_first_ + block_held_) {
      if (block_.empty()) {
        EnsureFitsInMemory(DecoderBytes());
        try {
          block_.resize(static_cast<std::size_t>(DecoderBytes()));
        } catch (const std::bad_alloc&) {
          throw EOutOfMemory();
        }
      }
      const std::int64_t rows = std::min<std::int64_t>(static_cast<std::int64_t>(block_rows_),
                                                       height_ - static_cast<std::int64_t>(y));
      const std::size_t wanted =
          static_cast<std::size_t>(stride_ * static_cast<std::uint64_t>(rows));
      block_held_ = 0;
      const std::size_t got = source_->ReadAt(pixels_at_ + stride_ * static_cast<std::uint64_t>(y),
                                              block_.data(), wanted);
      if (got < wanted)
        throw EPnmError("the file ends inside row " +
                        std::to_string(y + static_cast<std::int64_t>(got / stride_)) + " of " +
                        std::to_string(height_));
      block_first_ = y;
      block_held_ = rows;
    }
    const std::uint8_t* src =
        block_.data() + stride_ * static_cast<std::uint64_t>(y - block_first_);
    const std::size_t width = static_cast<std::size_t>(width_);
    if (samples_ == 3) {
      for (std::size_t x = 0; x < width; ++x, src += 3, bgr += 3) {
        bgr[0] = src[2];
        bgr[1] = src[1];
        bgr[2] = src[0];
      }
    } else {
      for (std::size_t x = 0; x < width; ++x, bgr += 3)
        bgr[0] = bgr[1] = bgr[2] = src[x];
    }
  }

  std::unique_ptr<TByteSource> source_;
  std::uint64_t samples_ = 3;
  std::uint64_t pixels_at_ = 0;
  std::uint64_t stride_ = 0;      // bytes of a stored row
  std::uint64_t block_rows_ = 1;  // rows read at once
  std::vector<std::uint8_t> block_;
  std::int64_t block_first_ = 0, block_held_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

std::unique_ptr<TPictureReader> OpenPnmReader(const std::string& path) {
  return std::make_unique<TPnmReader>(OpenFileSource(path));
}

std::unique_ptr<TPictureReader> OpenPnmReader(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<TPnmReader>(MemorySource(data, size));
}
