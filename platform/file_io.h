// Bytes of a picture file (or of memory) read at any offset, for the decoders. Opening never
// blocks and reading never waits: a picture is only ever read from something that can be read
// at an offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class TByteSource {
 public:
  virtual ~TByteSource() = default;

  // Copies up to `count` bytes starting at `offset` into `dst` and returns how many there were:
  // fewer only where the data ends. EReadError when reading fails.
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* dst, std::size_t count) = 0;

  // Where the data ends, as far as is known without reading it: the size of a regular file when
  // it was opened, or of the memory; for a device, or a file that reports no size (those made on
  // demand), the furthest ReadAt goes.
  virtual std::uint64_t Size() const = 0;
};

// Opens `path` for reading without blocking. A folder, a named pipe, a socket and anything else
// that cannot be read at an offset (a terminal) cannot be opened: EFOpenError ("Cannot open file
// %s", the full path), as for a missing or unreadable file. A device has no end of its own: it is
// read no further than MemoryLimitBytes(), and a read that would wait fails with EReadError.
std::unique_ptr<TByteSource> OpenFileSource(const std::string& path);

// `size` bytes at `data`, which must outlive the source.
std::unique_ptr<TByteSource> MemorySource(const std::uint8_t* data, std::size_t size);
