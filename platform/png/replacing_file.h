// A new file written under a temporary name beside its target and renamed over the target once
// it is whole, so that no reader ever finds half a file under the target's name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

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

  const std::string& Path() const;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
