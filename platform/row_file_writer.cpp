/*
 * Adapts the BMP, PNG and PGM writers to TRowFileWriter and maps format names to formats and
 * extensions through one table. The PNG and PGM adapters pass each row on once TRowOrder confirms
 * it is the next from the top. The BMP adapter passes the row number on to its writer, first
 * widening grey rows to three equal bytes. Commit simply forwards to the writer.
 */
#include "platform/row_file_writer.h"

#include <stdexcept>
#include <vector>

#include "platform/bmp/bmp_writer.h"
#include "platform/png/png_writer.h"
#include "platform/pnm/pnm_writer.h"

namespace {

// One table serves both lookups; each name is its extension without the dot.
constexpr struct {
  const char* name;
  const char* extension;
  TSaveFormat format;
} kSaveFormats[] = {
    {"bmp", ".bmp", TSaveFormat::kBmp},
    {"png", ".png", TSaveFormat::kPng},
    {"pgm", ".pgm", TSaveFormat::kPgm},
};

// Rows top to bottom, for the writers that take them in no other order.
class TRowOrder {
 public:
  void Check(std::int32_t row) {
    // Checked before the write and advanced only after it, so a row whose write throws is still
    // the one expected.
    if (row != next_) throw std::logic_error("rows must come top to bottom");
  }
  void Advance() { ++next_; }

 private:
  std::int32_t next_ = 0;
};

class TBmpRows : public TRowFileWriter {
 public:
  TBmpRows(const std::string& path, std::int32_t width, std::int32_t height, TRowSamples samples)
      : writer_(path, width, height) {
    // Only grey rows get the widening buffer, three bytes a pixel; an empty buffer marks BGR rows.
    if (samples == TRowSamples::kGrey) bgr_.resize(3 * static_cast<std::size_t>(width));
  }
  void WriteRow(std::int32_t row, const std::uint8_t* bytes) override {
    if (bgr_.empty()) return writer_.WriteRow(row, bytes);
    // For width 2 the buffer holds 6 bytes: x runs 0 and 1, and each grey byte is copied into
    // blue, green and red.
    for (std::size_t x = 0; x < bgr_.size() / 3; ++x)
      bgr_[3 * x] = bgr_[3 * x + 1] = bgr_[3 * x + 2] = bytes[x];
    writer_.WriteRow(row, bgr_.data());
  }
  void Commit() override { writer_.Commit(); }

 private:
  TBmpFileWriter writer_;
  std::vector<std::uint8_t> bgr_;  // a grey row widened; empty for BGR rows
};

class TPngRows : public TRowFileWriter {
 public:
  TPngRows(const std::string& path, std::int32_t width, std::int32_t height, TRowSamples samples)
      : writer_(path, width, height,
                samples == TRowSamples::kGrey ? TPngColour::kGrey : TPngColour::kRgb) {}
  void WriteRow(std::int32_t row, const std::uint8_t* bytes) override {
    order_.Check(row);
    writer_.WriteRow(bytes);
    order_.Advance();
  }
  void Commit() override { writer_.Commit(); }

 private:
  TPngFileWriter writer_;
  TRowOrder order_;
};

class TPgmRows : public TRowFileWriter {
 public:
  TPgmRows(const std::string& path, std::int32_t width, std::int32_t height)
      : writer_(path, width, height) {}
  void WriteRow(std::int32_t row, const std::uint8_t* bytes) override {
    order_.Check(row);
    writer_.WriteRow(bytes);
    order_.Advance();
  }
  void Commit() override { writer_.Commit(); }

 private:
  TPgmFileWriter writer_;
  TRowOrder order_;
};

}  // namespace

std::unique_ptr<TRowFileWriter> OpenRowFileWriter(TSaveFormat format, const std::string& path,
                                                  std::int32_t width, std::int32_t height,
                                                  TRowSamples samples) {
  switch (format) {
    case TSaveFormat::kBmp:
      return std::make_unique<TBmpRows>(path, width, height, samples);
    case TSaveFormat::kPng:
      return std::make_unique<TPngRows>(path, width, height, samples);
    case TSaveFormat::kPgm:
      // TPgmRows is given no sample kind, so BGR rows are refused here.
      if (samples != TRowSamples::kGrey) throw std::invalid_argument("a PGM file holds grey rows");
      return std::make_unique<TPgmRows>(path, width, height);
  }
  // Reached only for a value outside the enumerators, since every case above returns or throws.
  throw std::invalid_argument("no such save format");
}

bool SaveFormatFromName(const std::string& name, TSaveFormat& format) {
  for (const auto& f : kSaveFormats) {
    if (name == f.name) {
      format = f.format;
      return true;
    }
  }
  return false;
}

const char* SaveFormatExtension(TSaveFormat format) {
  for (const auto& f : kSaveFormats)
    if (f.format == format) return f.extension;
  // Empty for a value not in the table.
  return "";
}
