// libpng reports its errors by a long jump out of the failing call. Every call into libpng goes
// through Guarded below, and nothing between the jump and its target needs destroying: the
// callbacks hold no objects, and the calls are plain libpng calls on buffers owned elsewhere.
#include "platform/png/png_writer.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <stdexcept>
#include <vector>

#include "platform/errors.h"
#include "platform/replacing_file.h"

namespace {

// zlib's level 3 and the "up" filter on every row: on a 24 MP photograph no larger than libpng's
// defaults (level 6, a filter chosen row by row) in under a third of their time. The fast effort:
// level 1 with run-length matches only (Z_RLE), 0.6 s against 1.3 s for a 24 MP photograph's
// rows, 19.2 MB against 17.2 MB.
constexpr int kCompressionLevel = 3;
constexpr int kFastCompressionLevel = 1;

void WriteBytes(png_structp png, png_bytep bytes, std::size_t count) {
  if (!static_cast<TReplacingFile*>(png_get_io_ptr(png))->Write(bytes, count))
    png_error(png, "write failed");
}

void FlushNothing(png_structp) {}

[[noreturn]] void JumpBack(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// Runs `calls`; false when libpng failed in them (it jumped back here).
template <class TCalls>
bool Guarded(png_structp png, const TCalls& calls) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  calls();
  return true;
}

}  // namespace

struct TPngFileWriter::TState {
  explicit TState(const std::string& path) : file(path) {}
  ~TState() { png_destroy_write_struct(&png, &info); }

  TReplacingFile file;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_byte> rgb;  // the row as stored; empty for grey rows, stored as given
  const std::uint8_t* grey = nullptr;
  int colour_type = PNG_COLOR_TYPE_RGB;
  bool fast = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t rows = 0;
  bool failed = false;

  void Run(void (*calls)(TState&)) {
    if (failed || !Guarded(png, [&] { calls(*this); })) {
      failed = true;
      throw EWriteError();
    }
  }
};

TPngFileWriter::TPngFileWriter(const std::string& path, std::int32_t width, std::int32_t height,
                               TPngColour colour, TPngEffort effort) {
  if (width <= 0 || height <= 0) throw EWriteError();
  state_ = std::make_unique<TState>(path);
  TState& s = *state_;
  s.width = width;
  s.height = height;
  s.fast = effort == TPngEffort::kFast;
  s.colour_type = colour == TPngColour::kRgb    ? PNG_COLOR_TYPE_RGB
                  : colour == TPngColour::kGrey ? PNG_COLOR_TYPE_GRAY
                                                : PNG_COLOR_TYPE_PALETTE;
  if (colour == TPngColour::kRgb) s.rgb.resize(3 * static_cast<std::size_t>(width));
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, IgnoreWarning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) throw EOutOfMemory();
  png_set_write_fn(s.png, &s.file, WriteBytes, FlushNothing);
  s.Run([](TState& t) {
    png_set_IHDR(t.png, t.info, static_cast<png_uint_32>(t.width),
                 static_cast<png_uint_32>(t.height), 8, t.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (t.colour_type == PNG_COLOR_TYPE_PALETTE) {
      png_color black[256] = {};
      png_set_PLTE(t.png, t.info, black, 256);
    }
    png_set_compression_level(t.png, t.fast ? kFastCompressionLevel : kCompressionLevel);
    // Indices of a noisy map repeat too little for matches to pay: Huffman codes alone give a
    // smaller file in less time (24 MP of Delta E indices: 5.4 MB in 0.18 s against 5.8 MB in
    // 0.26 s with run-length matches).
    if (t.fast)
      png_set_compression_strategy(
          t.png, t.colour_type == PNG_COLOR_TYPE_PALETTE ? Z_HUFFMAN_ONLY : Z_RLE);
    // Indices are not amounts: a palette picture's rows go unfiltered.
    png_set_filter(t.png, PNG_FILTER_TYPE_BASE,
                   t.colour_type == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE : PNG_FILTER_UP);
    png_write_info(t.png, t.info);
  });
}

TPngFileWriter::~TPngFileWriter() = default;

void TPngFileWriter::WriteRow(const std::uint8_t* row) {
  TState& s = *state_;
  if (s.rows == s.height) throw std::logic_error("PNG row past the last");
  for (std::size_t i = 0; i < s.rgb.size(); i += 3) {
    s.rgb[i] = row[i + 2];
    s.rgb[i + 1] = row[i + 1];
    s.rgb[i + 2] = row[i];
  }
  s.grey = row;
  s.Run([](TState& t) { png_write_row(t.png, t.rgb.empty() ? t.grey : t.rgb.data()); });
  ++s.rows;
}

void TPngFileWriter::Commit() {
  TState& s = *state_;
  if (s.rows != s.height) throw std::logic_error("PNG committed before its last row");
  s.Run([](TState& t) { png_write_end(t.png, nullptr); });
  s.failed = true;  // nothing more goes through libpng
  s.file.Commit();
}

void PatchPngPalette(const std::string& path, const TPngPaletteColour (&palette)[256]) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) throw EFOpenError(path);
  // The signature, then chunks of length, type, data, CRC: the palette comes before any image
  // data, within the first few chunks.
  std::uint8_t chunk[8 + 768 + 4];
  std::int64_t at = 8;
  bool patched = false;
  for (int k = 0; k < 8 && !patched; ++k) {
    if (::pread(fd, chunk, 8, at) != 8) break;
    const std::uint32_t length = (std::uint32_t{chunk[0]} << 24) | (std::uint32_t{chunk[1]} << 16) |
                                 (std::uint32_t{chunk[2]} << 8) | chunk[3];
    if (std::equal(chunk + 4, chunk + 8, "IDAT")) break;
    if (std::equal(chunk + 4, chunk + 8, "PLTE")) {
      if (length != 768) break;
      for (int i = 0; i < 256; ++i) {
        chunk[8 + 3 * i] = palette[i].r;
        chunk[8 + 3 * i + 1] = palette[i].g;
        chunk[8 + 3 * i + 2] = palette[i].b;
      }
      const uLong crc = ::crc32(::crc32(0L, Z_NULL, 0), chunk + 4, 4 + 768);
      for (int i = 0; i < 4; ++i)
        chunk[8 + 768 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
      if (!WriteAll(fd, chunk + 8, 768 + 4, at + 8)) {
        ::close(fd);
        throw EWriteError();
      }
      patched = true;
    }
    at += 12 + static_cast<std::int64_t>(length);
  }
  ::close(fd);
  if (!patched) throw EReadError();
}
