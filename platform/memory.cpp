/*
 * Reports how much memory this process may use and throws EOutOfMemory for sizes beyond it. The
 * limit is physical memory, lowered to the cgroup's limit when one can be read through
 * /proc/self/cgroup and the matching files under /sys/fs/cgroup (memory.max for v2,
 * memory.limit_in_bytes for v1). MemoryLimitBytes works the limit out once, on its first call, and
 * keeps it for the life of the process. CheckedBytes and CheckedSum build sizes in 64 bits and
 * throw instead of wrapping.
 */
#include "platform/memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/errors.h"

// Pages times page size; when sysconf gives a non-positive count, 2^36 bytes is returned instead.
std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return std::uint64_t{1} << 36;  // 64 GiB
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

namespace {

// A small file's text (up to 4 KiB, no stream buffers: this runs inside the allocation checks).
std::string ReadSmallFile(const std::string& path) {
  // Raw open, one read of at most 4096 bytes, and close; a file that cannot be opened or read
  // gives an empty string.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buffer[4096];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

// A number from a file holding one ("max" and unreadable files give nothing).
bool ReadNumber(const std::string& path, std::uint64_t& value) {
  std::string text = ReadSmallFile(path);
  // Trailing newlines and spaces are dropped, so "4096\n" becomes "4096".
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  // Only all-digit text counts, so cgroup v2's "max" (no limit) gives false.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoull(text);
  return true;
}

}  // namespace

bool CgroupMemory(std::uint64_t& limit, std::uint64_t& usage) {
  const std::string lines = ReadSmallFile("/proc/self/cgroup");
  // Walks the lines of /proc/self/cgroup; `at` moves past each newline.
  for (std::size_t at = 0; at < lines.size();) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    // v2: "0::/path"; v1: "N:memory:/path" (or "N:...,memory,...:/path").
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    // Example: "4:cpu,memory:/a" gives first 1, second 12, controllers ",cpu,memory," and path
    // "/a"; "0::/a" gives ",," (v2). The added commas make ",memory," match a whole controller
    // name only.
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (controllers == ",,") {
      // The cgroup's own folder first, then the mount root; both the limit and the usage must read
      // as numbers, else the next folder or line is tried.
      for (const std::string& folder : {"/sys/fs/cgroup" + path, std::string("/sys/fs/cgroup")}) {
        if (ReadNumber(folder + "/memory.max", limit) &&
            ReadNumber(folder + "/memory.current", usage))
          return true;
      }
    } else if (controllers.find(",memory,") != std::string::npos) {
      for (const std::string& folder :
           {"/sys/fs/cgroup/memory" + path, std::string("/sys/fs/cgroup/memory")}) {
        if (ReadNumber(folder + "/memory.limit_in_bytes", limit) &&
            ReadNumber(folder + "/memory.usage_in_bytes", usage))
          return true;
      }
    }
  }
  return false;
}

std::uint64_t MemoryLimitBytes() {
  // A static local, so it is initialised once; the cgroup limit wins only when lower, e.g. 8 GiB
  // under 32 GiB physical gives 8 GiB.
  static const std::uint64_t limit = [] {
    const std::uint64_t physical = PhysicalMemoryBytes();
    std::uint64_t limit = 0, usage = 0;
    return CgroupMemory(limit, usage) && limit < physical ? limit : physical;
  }();
  return limit;
}

// Compared with the whole limit; nothing is subtracted for memory already in use.
void EnsureFitsInMemory(std::uint64_t bytes) {
  if (bytes > MemoryLimitBytes()) throw EOutOfMemory();
}

// Two checked multiplications: 2^32 * 2^32 throws rather than wrapping to 0.
std::uint64_t CheckedBytes(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc))
    throw EOutOfMemory();
  return abc;
}

std::uint64_t CheckedSum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  // The same check for a sum.
  if (__builtin_add_overflow(a, b, &sum)) throw EOutOfMemory();
  return sum;
}
