// The saved files of a streamed run, one interface over the BMP, PNG and PGM writers: rows in,
// and the whole file under its name only once committed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class TSaveFormat { kBmp, kPng, kPgm };

// What a row holds: three bytes a pixel (blue, green, red) or one grey byte a pixel.
enum class TRowSamples { kBgr, kGrey };

class TRowFileWriter {
 public:
  virtual ~TRowFileWriter() = default;

  // Row `row` (0 = top) of Width() pixels as the writer's TRowSamples say. PNG and PGM files
  // take the rows top to bottom only (std::logic_error for any other row), BMP files in any
  // order. EWriteError.
  virtual void WriteRow(std::int32_t row, const std::uint8_t* bytes) = 0;
  // Gives the whole file the target's name; every row must have been written. EWriteError,
  // EFCreateError. A writer destroyed without a Commit leaves the target as it was.
  virtual void Commit() = 0;
};

// A writer of `format` for `path` (TBmpFileWriter, TPngFileWriter, TPgmFileWriter, with their
// errors). A BMP file of grey rows stores each as blue = green = red; a PGM file takes grey rows
// only (std::invalid_argument for BGR rows).
std::unique_ptr<TRowFileWriter> OpenRowFileWriter(TSaveFormat format, const std::string& path,
                                                  std::int32_t width, std::int32_t height,
                                                  TRowSamples samples = TRowSamples::kBgr);

// The format of "bmp", "png" or "pgm"; false for any other name.
bool SaveFormatFromName(const std::string& name, TSaveFormat& format);

// The file name extension of a format, with its dot: ".bmp", ".png", ".pgm".
const char* SaveFormatExtension(TSaveFormat format);
