/*
 * Streams a PGM through a TReplacingFile kept in TState. The constructor writes the header at
 * once, WriteRow appends `width` bytes and counts rows, and Commit checks that count before
 * handing the file on. TState::Write is the only write path and latches `failed`, so after one
 * failed write every later write throws EWriteError.
 */
#include "platform/pnm/pnm_writer.h"

#include <stdexcept>

#include "platform/errors.h"
#include "platform/replacing_file.h"

struct TPgmFileWriter::TState {
  explicit TState(const std::string& path) : file(path) {}

  TReplacingFile file;
  std::int32_t width = 0, height = 0, rows = 0;
  bool failed = false;

  void Write(const void* bytes, std::size_t count) {
    if (failed || !file.Write(bytes, count)) {
      failed = true;
      throw EWriteError();
    }
  }
};

TPgmFileWriter::TPgmFileWriter(const std::string& path, std::int32_t width, std::int32_t height) {
  // A side of 0 or less throws before TState exists, so no temporary file is made.
  if (width <= 0 || height <= 0) throw EWriteError();
  state_ = std::make_unique<TState>(path);
  state_->width = width;
  state_->height = height;
  const std::string header =
      "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  state_->Write(header.data(), header.size());
}

TPgmFileWriter::~TPgmFileWriter() = default;

void TPgmFileWriter::WriteRow(const std::uint8_t* grey) {
  TState& s = *state_;
  if (s.rows == s.height) throw std::logic_error("PGM row past the last");
  s.Write(grey, static_cast<std::size_t>(s.width));
  ++s.rows;
}

void TPgmFileWriter::Commit() {
  TState& s = *state_;
  if (s.rows != s.height) throw std::logic_error("PGM committed before its last row");
  if (s.failed) throw EWriteError();
  // Set before the rename: if file.Commit throws, a later WriteRow or Commit throws EWriteError
  // and does not touch the file again.
  s.failed = true;  // nothing more is written
  s.file.Commit();
}
