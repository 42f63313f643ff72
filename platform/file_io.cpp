#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/errors.h"
#include "platform/memory.h"

namespace {

class TFileSource : public TByteSource {
 public:
  TFileSource(int fd, std::uint64_t end, std::uint64_t size) : fd_(fd), end_(end), size_(size) {}
  ~TFileSource() override { ::close(fd_); }
  TFileSource(const TFileSource&) = delete;
  TFileSource& operator=(const TFileSource&) = delete;

  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count) override {
    const std::uint64_t end = std::min<std::uint64_t>(end_, INT64_MAX);  // off_t's range
    if (offset >= end) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, end - offset));
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, dst + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw EReadError();  // EAGAIN included: nothing here waits for data
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::uint64_t Size() const override { return size_; }

 private:
  int fd_;
  std::uint64_t end_;  // no byte at or past it is read
  std::uint64_t size_;
};

class TMemorySource : public TByteSource {
 public:
  TMemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count) override {
    if (offset >= size_) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    std::memcpy(dst, data_ + offset, count);
    return count;
  }

  std::uint64_t Size() const override { return size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

std::unique_ptr<TByteSource> OpenFileSource(const std::string& path) {
  // O_NONBLOCK: opening a named pipe without a writer returns at once (and is then refused), and
  // a device that has nothing to give fails the read instead of waiting.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw EFOpenError(path);
  struct stat info {};
  const bool readable_at_offsets = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode) &&
                                   !S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode) &&
                                   ::lseek(fd, 0, SEEK_CUR) >= 0;
  if (!readable_at_offsets) {
    ::close(fd);
    throw EFOpenError(path);
  }
  // A regular file ends where its data ends (its size may be 0 for files made on demand); a
  // device may never end.
  const std::uint64_t end = S_ISREG(info.st_mode) ? UINT64_MAX : MemoryLimitBytes();
  const std::uint64_t size = S_ISREG(info.st_mode) && info.st_size > 0
                                 ? static_cast<std::uint64_t>(info.st_size)
                                 : std::min<std::uint64_t>(end, MemoryLimitBytes());
  try {
    return std::make_unique<TFileSource>(fd, end, size);
  } catch (...) {
    ::close(fd);
    throw;
  }
}

std::unique_ptr<TByteSource> MemorySource(const std::uint8_t* data, std::size_t size) {
  return std::make_unique<TMemorySource>(data, size);
}
