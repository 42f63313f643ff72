// Memory for a large picture in one piece, asked of the system as huge pages where it allows
// them (transparent huge pages on request), so that the first touch of a 24 MP picture's images
// costs a page fault every 2 MiB rather than every 4 KiB. The contents are undefined.
#pragma once

#include <cstddef>

class TLargeBlock {
 public:
  TLargeBlock() = default;
  // `bytes` of memory (none for 0). EOutOfMemory when the machine cannot hold them.
  explicit TLargeBlock(std::size_t bytes);
  ~TLargeBlock();
  TLargeBlock(TLargeBlock&& other) noexcept;
  TLargeBlock& operator=(TLargeBlock&& other) noexcept;
  TLargeBlock(const TLargeBlock&) = delete;
  TLargeBlock& operator=(const TLargeBlock&) = delete;

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  void Free() noexcept;

  void* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;  // what was mapped (data_ lies inside it), or null for the heap
  std::size_t mapped_ = 0;
};
