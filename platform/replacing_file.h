// Files written beside their target and renamed over it once whole, so that no reader ever
// finds half a file under the target's name: the pieces the BMP writer and TReplacingFile share,
// and TReplacingFile itself (a new file written front to back, for the report's PNGs and page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// While any of these is alive, exceeding the file-size limit makes write() fail with EFBIG
// instead of the signal ending the process. Counted, so that writers on several threads share
// one change of the signal's disposition and the last one puts the previous one back.
class TFileSizeSignalIgnored {
 public:
  TFileSizeSignalIgnored();
  ~TFileSizeSignalIgnored();
  TFileSizeSignalIgnored(const TFileSizeSignalIgnored&) = delete;
  TFileSizeSignalIgnored& operator=(const TFileSizeSignalIgnored&) = delete;
};

// Writes all `count` bytes, at `offset` or (offset < 0) where the descriptor stands; false on
// any failure (EINTR retried).
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count, std::int64_t offset = -1);

// The folder of a path ("." for a bare name) and its last component.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// A new file beside `target`, "FOLDER/.NAME.PID-N-T.tmp", opened for writing under a name no
// other file has; -1 with errno set when the folder allows none.
int CreateFileBeside(const std::string& target, std::string& temporary);

// Flushes a folder's entries (after a rename); best effort.
void SyncFolder(const std::string& folder);

class TReplacingFile {
 public:
  // Creates the temporary file in the target's folder. EFCreateError ("Cannot create file %s",
  // the target's path) when the folder lets none be made.
  explicit TReplacingFile(const std::string& path);
  // Without a successful Commit, removes the temporary file; the target is as it was.
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Appends bytes (buffered). False once any write has failed; later calls write nothing. Never
  // throws, so a C library's callback may call it.
  bool Write(const void* bytes, std::size_t count) noexcept;
  // Writes what is buffered, flushes the file to the disk and renames it over the target.
  // EWriteError ("Stream write error") when any write failed, EFCreateError when the rename
  // fails (the target is a folder, say); either way the temporary file is gone.
  void Commit();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
