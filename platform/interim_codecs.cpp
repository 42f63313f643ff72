// INTERIM (replaced by the codecs branch): the row readers and the streamed BMP writer over the
// whole-picture decoder and writer.
#include <cstring>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_reader.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/jpeg/jpeg_image.h"
#include "platform/picture_reader.h"

namespace {

// Serves rows from a bitmap already decoded in full, so it reports no decoder memory of its own.
class TWholeReader : public TPictureReader {
 public:
  // The base's width_ and height_ are taken from the bitmap, so Width and Height give the
  // picture's size.
  explicit TWholeReader(TBitmap bitmap) : bitmap_(std::move(bitmap)) {
    width_ = bitmap_.Width();
    height_ = bitmap_.Height();
  }
  std::uint64_t DecoderBytes() const override { return 0; }
  // Copies `count` rows in order from next_row_, three bytes per pixel; next_row_ advances with
  // each row, so the next call goes on where this one stopped.
  void ReadRows(std::uint8_t* const* rows, std::int32_t count) override {
    for (std::int32_t k = 0; k < count; ++k, ++next_row_)
      std::memcpy(rows[k], bitmap_.ScanLine(next_row_), static_cast<std::size_t>(width_) * 3);
  }

 private:
  TBitmap bitmap_;
};

}  // namespace

// The whole file is decoded into a bitmap here, before any row is asked for.
std::unique_ptr<TPictureReader> OpenJpegReader(const std::string& path) {
  TJPEGImage jpeg;
  jpeg.LoadFromFile(path);
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  return std::make_unique<TWholeReader>(std::move(bitmap));
}

std::unique_ptr<TPictureReader> OpenBmpReader(const std::string& path) {
  TBitmap bitmap;
  LoadBmpFile(path, bitmap);
  return std::make_unique<TWholeReader>(std::move(bitmap));
}

// The streamed writer over a whole bitmap saved at the commit.
struct TBmpFileWriter::TState {
  std::string path;
  TBitmap bitmap;
};

TBmpFileWriter::TBmpFileWriter(const std::string& path, std::int32_t width, std::int32_t height)
    : state_(std::make_unique<TState>()) {
  state_->path = path;
  // 24-bit before sizing, so each row holds width * 3 bytes as WriteRow copies.
  state_->bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  state_->bitmap.SetSize(width, height);
}

TBmpFileWriter::~TBmpFileWriter() = default;

// Fills one row of the held bitmap; nothing reaches the file before Commit.
void TBmpFileWriter::WriteRow(std::int32_t row, const std::uint8_t* bgr) {
  std::memcpy(state_->bitmap.ScanLine(row), bgr, static_cast<std::size_t>(state_->bitmap.Width()) * 3);
}

// Saves the whole bitmap to the path given at construction.
void TBmpFileWriter::Commit() {
  SaveBmpFile(state_->bitmap, state_->path);
}
