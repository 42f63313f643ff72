// Saving a BMP file without risking the user's earlier file: the new file is written under a
// temporary name in the same folder, flushed to the disk, and only then renamed over the
// target. A failure part way removes the temporary file and leaves the target as it was.
// Where the folder lets no new file be made but the target itself may be written, the target
// is overwritten in place instead (then a failure part way leaves it incomplete).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bitmap.h"
#include "platform/bmp/bmp_encoding.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/errors.h"

namespace {

// While alive, exceeding the file-size limit makes write() fail with EFBIG instead of the
// signal ending the process.
class TFileSizeSignalIgnored {
 public:
  TFileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    restore_ = ::sigaction(SIGXFSZ, &ignore, &previous_) == 0;
  }
  ~TFileSizeSignalIgnored() {
    if (restore_) ::sigaction(SIGXFSZ, &previous_, nullptr);
  }
  TFileSizeSignalIgnored(const TFileSizeSignalIgnored&) = delete;
  TFileSizeSignalIgnored& operator=(const TFileSizeSignalIgnored&) = delete;

 private:
  struct sigaction previous_ {};
  bool restore_ = false;
};

// Collects the pieces of the file and writes them in large blocks; remembers the first failure.
class TDescriptorWriter {
 public:
  explicit TDescriptorWriter(int fd) : fd_(fd) { buffer_.reserve(kBlock); }

  void Put(const std::uint8_t* bytes, std::size_t count) {
    if (failed_) return;
    if (buffer_.size() + count > kBlock) Flush();
    if (count >= kBlock) {
      WriteOut(bytes, count);
    } else {
      buffer_.insert(buffer_.end(), bytes, bytes + count);
    }
  }
  // True when every byte reached the file.
  bool Finish() {
    Flush();
    return !failed_;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  void Flush() {
    if (!buffer_.empty()) WriteOut(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  void WriteOut(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0 && !failed_) {
      const ssize_t written = ::write(fd_, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failed_ = true;
        return;
      }
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }

  int fd_;
  bool failed_ = false;
  std::vector<std::uint8_t> buffer_;
};

// Writes the whole file to `fd` and flushes it to the disk; false on any failure.
bool WriteBmpTo(int fd, const TBitmap& bitmap, bool must_sync) {
  TFileSizeSignalIgnored no_signal;
  TDescriptorWriter writer(fd);
  WriteBmpPieces(bitmap, [&writer](const std::uint8_t* bytes, std::size_t count) {
    writer.Put(bytes, count);
  });
  if (!writer.Finish()) return false;
  return ::fsync(fd) == 0 || (!must_sync && (errno == EINVAL || errno == EROFS));
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside `target`, opened for writing under a name no other file has; -1 with errno
// set when the folder allows none.
int CreateFileBeside(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::string stem =
      FolderOf(target) + "/." + NameOf(target).substr(0, 64) + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    temporary = stem + "-" + std::to_string(counter++) + "-" +
                std::to_string(static_cast<unsigned long long>(ticks) % 1000000) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Read-only by its attributes, whatever the privileges of the process.
bool IsReadOnly(const std::string& path, const struct stat& info) {
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// The unsound form, for a target that can be written where no new file can be made.
void SaveInPlace(const TBitmap& bitmap, const std::string& target, const std::string& path,
                 bool regular) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw EFCreateError(path);
  const bool written = WriteBmpTo(fd, bitmap, regular);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) throw EWriteError();
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already happened
  ::close(fd);
}

}  // namespace

void SaveBmpFile(const TBitmap& bitmap, const std::string& path) {
  // A symbolic link keeps pointing at the picture: the file it names is the one replaced.
  std::string target = path;
  struct stat link_info {};
  if (::lstat(path.c_str(), &link_info) == 0 && S_ISLNK(link_info.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }

  if (NameOf(target).empty()) throw EFCreateError(path);  // no name, or a folder's path

  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && (S_ISDIR(info.st_mode) || IsReadOnly(target, info))) throw EFCreateError(path);
  if (exists && !S_ISREG(info.st_mode)) {  // a device or a pipe: nothing to replace
    SaveInPlace(bitmap, target, path, false);
    return;
  }

  std::string temporary;
  const int fd = CreateFileBeside(target, temporary);
  if (fd < 0) {
    if (exists && (errno == EACCES || errno == EPERM)) {
      SaveInPlace(bitmap, target, path, true);
      return;
    }
    throw EFCreateError(path);
  }
  if (exists) ::fchmod(fd, info.st_mode & 0777);  // the new file keeps the old one's access

  const bool written = WriteBmpTo(fd, bitmap, true);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    throw EWriteError();
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw EFCreateError(path);
  }
  SyncFolder(FolderOf(target));
}
