#include "platform/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/errors.h"
#include "platform/memory.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a block comes from the heap: huge pages would not pay.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;

}  // namespace

TLargeBlock::TLargeBlock(std::size_t bytes) {
  if (bytes == 0) return;
  EnsureFitsInMemory(bytes);
  if (bytes < kMapFrom) {
    data_ = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
    if (data_ == nullptr) throw EOutOfMemory();
    size_ = bytes;
    return;
  }
  // Mapped a huge page larger than needed, so that the block can start on a huge-page boundary.
  const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  mapped_ = rounded + kHugePage;
  mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping_ == MAP_FAILED) {
    mapping_ = nullptr;
    mapped_ = 0;
    throw EOutOfMemory();
  }
  const auto start = reinterpret_cast<std::uintptr_t>(mapping_);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  data_ = reinterpret_cast<void*>(aligned);
  size_ = bytes;
  ::madvise(data_, rounded, MADV_HUGEPAGE);  // a request: without it the block still works
}

TLargeBlock::~TLargeBlock() {
  Free();
}

TLargeBlock::TLargeBlock(TLargeBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)) {}

TLargeBlock& TLargeBlock::operator=(TLargeBlock&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void TLargeBlock::Free() noexcept {
  if (mapping_ != nullptr) {
    ::munmap(mapping_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = mapping_ = nullptr;
  size_ = mapped_ = 0;
}
