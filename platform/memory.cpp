#include "platform/memory.h"

#include <unistd.h>

#include "platform/errors.h"

std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::uint64_t{1} << 36;  // 64 GiB
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

void EnsureFitsInMemory(std::uint64_t bytes) {
  if (bytes > PhysicalMemoryBytes()) throw EOutOfMemory();
}

std::uint64_t CheckedBytes(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc))
    throw EOutOfMemory();
  return abc;
}

std::uint64_t LoadedPictureBytes(std::uint64_t width, std::uint64_t height) {
  const std::uint64_t per_pixel = 2 * 3 + kWorkingImageBytesPerPixel;
  const std::uint64_t row_tables = CheckedBytes(height, 3 * sizeof(void*));
  const std::uint64_t pixels = CheckedBytes(width, height, per_pixel);
  if (pixels > UINT64_MAX - row_tables) throw EOutOfMemory();
  return pixels + row_tables;
}

void EnsurePictureFitsInMemory(std::uint64_t width, std::uint64_t height) {
  EnsureFitsInMemory(LoadedPictureBytes(width, height));
}
