// libpng reports its errors by a long jump out of the failing call. Every call into libpng goes
// through Guarded below, and nothing between the jump and its target needs destroying: the
// callbacks hold no objects, and the calls are plain libpng calls on buffers owned elsewhere.
#include "platform/png/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>
#include <vector>

#include "platform/errors.h"
#include "platform/replacing_file.h"

namespace {

// zlib's level 3 and the "up" filter on every row: on a 24 MP photograph no larger than libpng's
// defaults (level 6, a filter chosen row by row) in under a third of their time.
constexpr int kCompressionLevel = 3;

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
                               TPngColour colour) {
  if (width <= 0 || height <= 0) throw EWriteError();
  state_ = std::make_unique<TState>(path);
  TState& s = *state_;
  s.width = width;
  s.height = height;
  if (colour == TPngColour::kRgb) s.rgb.resize(3 * static_cast<std::size_t>(width));
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpBack, IgnoreWarning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) throw EOutOfMemory();
  png_set_write_fn(s.png, &s.file, WriteBytes, FlushNothing);
  s.Run([](TState& t) {
    png_set_IHDR(t.png, t.info, static_cast<png_uint_32>(t.width),
                 static_cast<png_uint_32>(t.height), 8,
                 t.rgb.empty() ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(t.png, kCompressionLevel);
    png_set_filter(t.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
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
