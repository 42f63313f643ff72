// The PNG reader over libpng, a row at a time. This is the one file that knows libpng's error
// handling on the reading side: the library reports a fatal error by calling our error function,
// which must not return, so it keeps the message and long-jumps back into the small phase
// function that called the library. Those phase functions hold nothing with a destructor across
// their setjmp and return whether they finished; the C++ caller around them throws. The data
// comes through a read function of our own over the byte source.
#include <png.h>

#include <algorithm>
#include <cassert>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/memory.h"
#include "platform/picture_reader.h"

namespace {

class TPngReader;

// The largest side: that of the BMP reader and of a PNG header alike.
constexpr png_uint_32 kMaxSide = 0x7FFFFFFF;

// Chunks that do not change the stored values (or, for tRNS, only say which are transparent,
// and alpha is dropped anyway): skipped unread, so that none of them can fail a file.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
    "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0tRNS\0zTXt";
constexpr int kSkippedChunkCount = sizeof kSkippedChunks / 5;

// The read structure with its source, owned whole: destroyed on every way out.
struct TPngDecoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::unique_ptr<TByteSource> bytes;
  std::uint64_t offset = 0;  // of the next byte of `bytes` libpng reads
  bool read_failed = false;  // reading itself failed (not the data)
  char error_text[256] = {};
  TPngReader* reader = nullptr;  // keeps the library's warnings

  explicit TPngDecoder(std::unique_ptr<TByteSource> source) : bytes(std::move(source)) {}
  ~TPngDecoder() { png_destroy_read_struct(&png, &info, nullptr); }
  TPngDecoder(const TPngDecoder&) = delete;
  TPngDecoder& operator=(const TPngDecoder&) = delete;
};

TPngDecoder& Owner(png_structp png) {
  return *static_cast<TPngDecoder*>(png_get_error_ptr(png));
}

[[noreturn]] void ErrorExit(png_structp png, png_const_charp message) {
  TPngDecoder& d = Owner(png);
  std::strncpy(d.error_text, message != nullptr ? message : "", sizeof d.error_text - 1);
  png_longjmp(png, 1);
}

void KeepWarning(png_structp png, png_const_charp message) noexcept;

// libpng's read function: exactly `count` bytes, or a fatal error.
void ReadData(png_structp png, png_bytep dst, std::size_t count) {
  TPngDecoder& d = Owner(png);
  std::size_t got = 0;
  try {
    got = d.bytes->ReadAt(d.offset, dst, count);
  } catch (...) {  // no exception may pass through libpng's frames
    d.read_failed = true;
  }
  if (d.read_failed) png_error(png, "read failed");
  if (got < count)
    png_error(png, d.offset + got == 0 ? "the file is empty" : "the file ends early");
  d.offset += got;
}

// Phase functions: the only frames with a setjmp. Each returns false when libpng stopped it.

// The chunks up to the image data.
bool ReadHeader(TPngDecoder& d) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  png_structp png = d.png;
  png_set_read_fn(png, &d, ReadData);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_set_benign_errors(png, 1);  // what libpng calls benign is a warning
  png_read_info(png, d.info);
  return true;
}

// The transformations that turn every supported form into 8-bit blue, green, red rows, and
// libpng's row buffers (allocated here, at the first rows, not when the file is opened).
bool StartDecode(TPngDecoder& d) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  png_structp png = d.png;
  const png_byte colour = png_get_color_type(png, d.info);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(png);
  if ((colour & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, d.info);
  return true;
}

// `count` rows of a picture stored without interlace, each straight into its row.
bool ReadStraightRows(TPngDecoder& d, std::uint8_t* const* rows, std::int32_t count) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  for (std::int32_t i = 0; i < count; ++i)
    png_read_row(d.png, rows[i], nullptr);
  return true;
}

// Every pass of an interlaced picture into `picture` (height rows of `row_bytes`, zeroed).
bool ReadAllPasses(TPngDecoder& d, int passes, std::uint8_t* picture, std::size_t row_bytes,
                   std::int32_t height) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (std::int32_t y = 0; y < height; ++y)
      png_read_row(d.png, picture + row_bytes * static_cast<std::size_t>(y), nullptr);
  return true;
}

// The chunks after the image data, up to IEND.
bool ReadEnd(TPngDecoder& d) {
  if (setjmp(png_jmpbuf(d.png)) != 0) return false;
  png_read_end(d.png, nullptr);
  return true;
}

class TPngReader : public TPictureReader {
 public:
  explicit TPngReader(std::unique_ptr<TByteSource> source)
      : d_(std::make_unique<TPngDecoder>(std::move(source))) {
    d_->reader = this;
    d_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d_.get(), ErrorExit, KeepWarning);
    if (d_->png != nullptr) d_->info = png_create_info_struct(d_->png);
    if (d_->info == nullptr) throw EOutOfMemory();
    Check(ReadHeader(*d_));
    if (png_get_bit_depth(d_->png, d_->info) == 16)
      throw EUnsupportedPicture("16-bit samples are not supported");
    width_ = static_cast<std::int32_t>(png_get_image_width(d_->png, d_->info));
    height_ = static_cast<std::int32_t>(png_get_image_height(d_->png, d_->info));
    interlaced_ = png_get_interlace_type(d_->png, d_->info) != PNG_INTERLACE_NONE;
  }

  // libpng's structures, zlib's state and window, two rows of at most 8 bytes a pixel (the
  // widest form a row takes on its way), the data buffer, and slack; and the whole picture
  // when it is interlaced.
  std::uint64_t DecoderBytes() const override {
    std::uint64_t bytes = CheckedBytes(static_cast<std::uint64_t>(width_) + 64, 2 * 8);
    bytes = CheckedSum(bytes, std::uint64_t{1} << 20);
    if (interlaced_)
      bytes = CheckedSum(bytes, CheckedBytes(RowBytes(), static_cast<std::uint64_t>(height_)));
    return bytes;
  }

  void ReadRows(std::uint8_t* const* rows, std::int32_t count) override {
    assert(count <= RowsLeft());
    if (failure_) std::rethrow_exception(failure_);
    try {
      if (!started_) {
        EnsureFitsInMemory(DecoderBytes());
        Check(StartDecode(*d_));
        assert(png_get_rowbytes(d_->png, d_->info) == RowBytes());
        started_ = true;
      }
      if (interlaced_) {
        if (picture_.empty()) ReadInterlaced();
        for (std::int32_t i = 0; i < count; ++i)
          std::memcpy(rows[i],
                      picture_.data() + RowBytes() * static_cast<std::size_t>(next_row_ + i),
                      RowBytes());
      } else {
        Check(ReadStraightRows(*d_, rows, count));
      }
      if (count > 0 && next_row_ + count == height_) Check(ReadEnd(*d_));
    } catch (...) {
      failure_ = std::current_exception();  // of no further use: every later call fails the same
      throw;
    }
    next_row_ += count;
  }

  void Warn(png_const_charp text) noexcept { AddWarning(text != nullptr ? text : ""); }

 private:
  std::size_t RowBytes() const { return 3 * static_cast<std::size_t>(width_); }

  void Check(bool finished) const {
    if (finished) return;
    if (d_->read_failed) throw EReadError();
    if (std::strcmp(d_->error_text, "Out of memory") == 0) throw EOutOfMemory();  // png_malloc's
    throw EPngError(d_->error_text);
  }

  void ReadInterlaced() {
    const std::uint64_t bytes = CheckedBytes(RowBytes(), static_cast<std::uint64_t>(height_));
    EnsureFitsInMemory(bytes);
    std::vector<std::uint8_t> picture;
    try {
      picture.assign(static_cast<std::size_t>(bytes), 0);
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    Check(ReadAllPasses(*d_, kPasses, picture.data(), RowBytes(), height_));
    picture_ = std::move(picture);
  }

  static constexpr int kPasses = 7;  // of Adam7, the one interlace PNG has

  std::unique_ptr<TPngDecoder> d_;
  bool interlaced_ = false;
  bool started_ = false;
  std::vector<std::uint8_t> picture_;  // interlaced: the whole decoded picture
  std::exception_ptr failure_;
};

void KeepWarning(png_structp png, png_const_charp message) noexcept {
  if (TPngReader* reader = Owner(png).reader) reader->Warn(message);
}

}  // namespace

std::unique_ptr<TPictureReader> OpenPngReader(const std::string& path) {
  return std::make_unique<TPngReader>(OpenFileSource(path));
}

std::unique_ptr<TPictureReader> OpenPngReader(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<TPngReader>(MemorySource(data, size));
}
