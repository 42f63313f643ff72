/*
 * Writes a new file under a temporary name beside its target and renames it over the target only
 * once every byte is written, flushed and closed. Write fills TState's 64 KiB buffer and drains it
 * whenever it is full. Commit drains the rest, fsyncs, closes and renames, then flushes the
 * folder. Any failure, or destruction before Commit, unlinks the temporary file.
 */
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/errors.h"

namespace {

// Write fills the buffer to exactly this size before draining, so it never grows past the capacity
// reserved in the constructor.
constexpr std::size_t kBufferSize = std::size_t{1} << 16;

std::mutex signal_mutex;
// Shared by all TFileSizeSignalIgnored instances under signal_mutex: the live count, the
// disposition the first one replaced, and whether saving it succeeded.
int signal_users = 0;
struct sigaction previous_signal {};
bool restore_signal = false;

}  // namespace

TFileSizeSignalIgnored::TFileSizeSignalIgnored() {
  const std::lock_guard<std::mutex> lock(signal_mutex);
  if (signal_users++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // When sigaction fails, restore_signal stays false, so the last destructor leaves the
  // disposition alone.
  restore_signal = ::sigaction(SIGXFSZ, &ignore, &previous_signal) == 0;
}

TFileSizeSignalIgnored::~TFileSizeSignalIgnored() {
  const std::lock_guard<std::mutex> lock(signal_mutex);
  if (--signal_users == 0 && restore_signal) ::sigaction(SIGXFSZ, &previous_signal, nullptr);
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, std::int64_t offset) {
  while (count > 0) {
    const ssize_t written = offset < 0 ? ::write(fd, bytes, count)
                                       : ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
    // An interrupted call is retried; a zero return counts as failure, so the loop cannot spin.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
    // pwrite leaves the file position alone, so the offset is advanced here; write advances the
    // position itself.
    if (offset >= 0) offset += written;
  }
  return true;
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

int CreateFileBeside(const std::string& target, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::string stem =
      FolderOf(target) + "/." + NameOf(target).substr(0, 64) + "." + std::to_string(::getpid());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter and the clock change on every attempt. O_EXCL makes an existing name fail with
    // EEXIST, and only that error earns another try.
    temporary = stem + "-" + std::to_string(counter++) + "-" +
                std::to_string(static_cast<unsigned long long>(ticks) % 1000000) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename itself has already happened
  ::close(fd);
}

struct TReplacingFile::TState {
  std::string target;
  std::string temporary;
  int fd = -1;
  bool failed = false;
  std::vector<std::uint8_t> buffer;

  TFileSizeSignalIgnored no_signal;

  void Drain() noexcept {
    // Once failed, a drain writes nothing but still empties the buffer, so Write never overruns
    // it.
    if (!failed && !WriteAll(fd, buffer.data(), buffer.size())) failed = true;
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
  state_->fd = CreateFileBeside(path, state_->temporary);
  if (state_->fd < 0) {
    // Holds the last name tried, a file this object never created; it is cleared so Discard
    // unlinks nothing.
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
  // A 100 KiB call buffers 64 KiB, drains, then buffers the last 36 KiB; a failed drain ends the
  // loop.
  while (count > 0 && !s.failed && s.fd >= 0) {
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
  // fsync runs only after every write succeeded; close runs whenever the descriptor is open, so
  // the descriptor is released either way.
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
  // Cleared so the destructor's Discard does not unlink the file that now has the target's name.
  s.temporary.clear();
  SyncFolder(FolderOf(s.target));
}
