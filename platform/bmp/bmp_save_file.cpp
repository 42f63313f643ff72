// Saving a BMP file without risking the user's earlier file: the new file is written, a row at
// a time and each row at its own offset, under a temporary name in the same folder, flushed to
// the disk, and only then renamed over the target. A failure part way removes the temporary
// file and leaves the target as it was. Where the folder lets no new file be made but the
// target itself may be written, the target is overwritten in place instead (then a failure part
// way leaves it incomplete); devices and pipes are always written in place, pipes in file order
// and only when something reads them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_encoding.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"
#include "platform/replacing_file.h"

namespace {

// Read-only by its attributes, whatever the privileges of the process.
bool IsReadOnly(const std::string& path, const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Bytes of rows gathered before they are written together.
constexpr std::uint64_t kBlockBytes = std::uint64_t{1} << 20;

}  // namespace

struct TBmpFileWriter::TState {
  std::string path;       // as given, for the messages
  std::string target;     // the file replaced (a link followed)
  std::string temporary;  // the file written, or empty when the target is written in place
  int fd = -1;
  bool must_sync = true;  // a regular file must reach the disk
  bool seekable = true;   // else rows are written in file order (pipes)
  bool failed = false;
  bool committed = false;
  std::int32_t width = 0, height = 0;
  std::uint64_t stored_row = 0;
  std::vector<bool> written;  // by picture row
  std::int32_t rows_written = 0;

  // Gathered rows: file rows block_first .. block_first + block_rows - 1 (file row 0 is the
  // bottom row of the picture); which of them are there.
  std::vector<std::uint8_t> block;
  std::int64_t block_first = 0;
  std::int64_t block_rows = 0;
  std::vector<bool> in_block;
  // Pipes: the next file row to write, and rows that came before their turn.
  std::int64_t next_file_row = 0;
  std::map<std::int64_t, std::vector<std::uint8_t>> early;

  TFileSizeSignalIgnored no_signal;

  [[noreturn]] void Fail() {
    failed = true;
    throw EWriteError();
  }
  void Write(const std::uint8_t* bytes, std::size_t count, std::int64_t offset) {
    if (!WriteAll(fd, bytes, count, seekable ? offset : -1)) Fail();
  }
  std::int64_t OffsetOf(std::int64_t file_row) const {
    return kBmpHeadersSize + file_row * static_cast<std::int64_t>(stored_row);
  }
  // Writes the gathered rows, each run of neighbours at once.
  void Flush() {
    for (std::int64_t i = 0; i < block_rows;) {
      if (!in_block[static_cast<std::size_t>(i)]) {
        ++i;
        continue;
      }
      std::int64_t end = i;
      while (end < block_rows && in_block[static_cast<std::size_t>(end)])
        ++end;
      Write(block.data() + i * stored_row, static_cast<std::size_t>((end - i) * stored_row),
            OffsetOf(block_first + i));
      std::fill(in_block.begin() + i, in_block.begin() + end, false);
      i = end;
    }
  }
  // Puts a row of 3 * width bytes into the block of its file row (the padding stays zero).
  void Gather(std::int64_t file_row, const std::uint8_t* bgr) {
    if (file_row < block_first || file_row >= block_first + block_rows) {
      Flush();
      block_first = seekable ? file_row / block_rows * block_rows : file_row;
    }
    std::memcpy(block.data() + (file_row - block_first) * stored_row, bgr,
                static_cast<std::size_t>(3 * width));
    in_block[static_cast<std::size_t>(file_row - block_first)] = true;
  }
};

TBmpFileWriter::TBmpFileWriter(const std::string& path, std::int32_t width, std::int32_t height)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.path = path;
  if (width > 0 && height > 0) {
    s.width = width;
    s.height = height;
  }
  std::array<std::uint8_t, kBmpHeadersSize> headers{};
  if (s.height > 0) headers = BmpFileHeaders(s.width, s.height);  // the size, before any file

  // A symbolic link keeps pointing at the picture: the file it names is the one replaced.
  s.target = path;
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      s.target = resolved;
      std::free(resolved);
    }
  }
  if (NameOf(s.target).empty()) throw EFCreateError(path);  // no name, or a folder's path

  struct stat info {};
  const bool exists = ::stat(s.target.c_str(), &info) == 0;
  if (exists && (S_ISDIR(info.st_mode) || IsReadOnly(s.target, info))) throw EFCreateError(path);
  bool in_place = exists && !S_ISREG(info.st_mode);  // a device or a pipe: nothing to replace
  s.must_sync = !in_place;
  if (!in_place) {
    s.fd = CreateFileBeside(s.target, s.temporary);
    if (s.fd < 0) {
      s.temporary.clear();
      if (!exists || (errno != EACCES && errno != EPERM)) throw EFCreateError(path);
      in_place = true;
    } else if (exists) {
      ::fchmod(s.fd, info.st_mode & 0777);  // the new file keeps the old one's access
    }
  }
  if (in_place) {
    // O_NONBLOCK: a pipe that nobody reads cannot be created rather than waited for.
    s.fd = ::open(s.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (s.fd < 0 || ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) & ~O_NONBLOCK) != 0)
      throw EFCreateError(path);
    s.seekable = ::lseek(s.fd, 0, SEEK_CUR) >= 0;
  }
  if (s.height == 0) return;

  s.stored_row = BmpStoredRow(s.width);
  s.block_rows = static_cast<std::int64_t>(std::max<std::uint64_t>(1, kBlockBytes / s.stored_row));
  s.block_rows = std::min<std::int64_t>(s.block_rows, s.height);
  try {
    s.written.assign(static_cast<std::size_t>(s.height), false);
    s.in_block.assign(static_cast<std::size_t>(s.block_rows), false);
    s.block.assign(static_cast<std::size_t>(s.block_rows * s.stored_row), 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  s.Write(headers.data(), headers.size(), 0);
}

TBmpFileWriter::~TBmpFileWriter() {
  TState& s = *state_;
  if (s.fd >= 0) ::close(s.fd);
  if (!s.committed && !s.temporary.empty()) ::unlink(s.temporary.c_str());
}

void TBmpFileWriter::WriteRow(std::int32_t row, const std::uint8_t* bgr) {
  TState& s = *state_;
  if (s.failed) throw EWriteError();
  if (row < 0 || row >= s.height) return;
  if (!s.written[static_cast<std::size_t>(row)]) ++s.rows_written;
  s.written[static_cast<std::size_t>(row)] = true;

  const std::int64_t file_row = s.height - 1 - row;
  if (s.seekable) {
    s.Gather(file_row, bgr);
    return;
  }
  if (file_row != s.next_file_row) {  // a pipe takes the rows in file order only
    try {
      s.early.emplace(file_row, std::vector<std::uint8_t>(bgr, bgr + 3 * s.width));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory();
    }
    return;
  }
  s.Gather(s.next_file_row++, bgr);
  for (auto next = s.early.begin(); next != s.early.end() && next->first == s.next_file_row;
       next = s.early.erase(next))
    s.Gather(s.next_file_row++, next->second.data());
}

void TBmpFileWriter::Commit() {
  TState& s = *state_;
  if (s.failed || s.rows_written != s.height) {
    s.failed = true;
    throw EWriteError();
  }
  s.Flush();
  const bool synced = ::fsync(s.fd) == 0 || (!s.must_sync && (errno == EINVAL || errno == EROFS));
  const bool closed = ::close(s.fd) == 0;
  s.fd = -1;
  if (!synced || !closed) s.Fail();
  if (!s.temporary.empty()) {
    if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
      s.failed = true;
      throw EFCreateError(s.path);
    }
    SyncFolder(FolderOf(s.target));
  }
  s.committed = true;
}

void SaveBmpFile(const TBitmap& bitmap, const std::string& path) {
  const std::int32_t height = bitmap.Empty() ? 0 : bitmap.Height();
  TBmpFileWriter writer(path, bitmap.Width(), height);
  for (std::int32_t row = height - 1; row >= 0; --row)  // in file order
    writer.WriteRow(row, bitmap.ScanLine(row));
  writer.Commit();
}
