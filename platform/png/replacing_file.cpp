/*
 * Writes a file under a fresh temporary name beside the target, and only a successful Commit
 * renames it over the target. Bytes gather in a 64 KiB buffer that is written out whenever it is
 * full and at Commit, which then syncs and closes. The destructor and a failed Commit close and
 * unlink the temporary.
 */
#include "platform/png/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/errors.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 16;

// Opens a file of a name no other file has, "FOLDER/.NAME.PID-N.tmp", for writing; -1 when the
// folder allows none.
int OpenTemporary(const std::string& target, std::string& temporary) {
  static std::atomic<std::uint64_t> serial{0};
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  // Only the first 64 characters of the name part are used: "d/report.png" from process 1234 first
  // tries "d/.report.png.1234-0.tmp".
  const std::string name = target.substr(folder.size()).substr(0, 64);
  for (int attempt = 0; attempt < 64; ++attempt) {
    temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(serial++) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // O_EXCL makes an existing name fail with EEXIST, and only that moves on to the next serial;
    // any other error returns -1 at once.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

struct TReplacingFile::TState {
  std::string target;
  std::string temporary;
  int fd = -1;
  bool failed = false;
  std::vector<std::uint8_t> buffer;

  void Drain() noexcept {
    const std::uint8_t* bytes = buffer.data();
    std::size_t count = buffer.size();
    while (count > 0 && !failed) {
      const ssize_t written = ::write(fd, bytes, count);
      // An interrupted write is retried; any other zero or negative result marks the file failed
      // for good.
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failed = true;
        break;
      }
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
    buffer.clear();
  }
  void Discard() noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
  }
};

TReplacingFile::TReplacingFile(const std::string& path) : state_(std::make_unique<TState>()) {
  state_->target = path;
  if (path.empty() || path.back() == '/') throw EFCreateError(path);
  state_->fd = OpenTemporary(path, state_->temporary);
  if (state_->fd < 0) {
    state_->temporary.clear();
    throw EFCreateError(path);
  }
  state_->buffer.reserve(kBufferSize);
}

TReplacingFile::~TReplacingFile() {
  state_->Discard();
}

bool TReplacingFile::Write(const void* bytes, std::size_t count) noexcept {
  TState& s = *state_;
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (count > 0 && !s.failed && s.fd >= 0) {
    // Writing 100000 bytes into an empty buffer: 65536 fill it and are drained, and 34464 stay
    // buffered.
    const std::size_t room = kBufferSize - s.buffer.size();
    const std::size_t piece = count < room ? count : room;
    s.buffer.insert(s.buffer.end(), from, from + piece);  // within the reserved capacity
    from += piece;
    count -= piece;
    if (s.buffer.size() == kBufferSize) s.Drain();
  }
  return !s.failed && s.fd >= 0;
}

void TReplacingFile::Commit() {
  TState& s = *state_;
  if (s.fd >= 0) s.Drain();
  // Sync and close are both attempted; either failing, or an earlier failed write, discards the
  // temporary.
  const bool written = s.fd >= 0 && !s.failed && ::fsync(s.fd) == 0;
  const bool closed = s.fd >= 0 && ::close(s.fd) == 0;
  s.fd = -1;
  if (!written || !closed) {
    s.Discard();
    throw EWriteError();
  }
  if (::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
    s.Discard();
    throw EFCreateError(s.target);
  }
  // Cleared after the rename so the destructor's Discard does not unlink the file now under the
  // target's name.
  s.temporary.clear();
}

const std::string& TReplacingFile::Path() const {
  return state_->target;
}
