// Guards against allocations that the machine cannot hold: a crafted header must get a clear
// error, never an attempt that ends with the process killed.
#pragma once

#include <cstdint>

// Physical memory of the machine in bytes (a generous constant when it cannot be read).
std::uint64_t PhysicalMemoryBytes();

// The most this process can ever hold: physical memory, or less when its cgroup's limit is lower.
std::uint64_t MemoryLimitBytes();

// The memory limit of this process's cgroup (v2 or v1) and what the cgroup uses now; false when
// there is none to read.
bool CgroupMemory(std::uint64_t& limit, std::uint64_t& usage);

// Throws EOutOfMemory when `bytes` (or the product that overflowed into it) exceeds
// MemoryLimitBytes(): the one test of whether something can be allocated at all.
void EnsureFitsInMemory(std::uint64_t bytes);

// a * b * c in 64 bits, throwing EOutOfMemory when the product overflows; inputs must be >= 0.
std::uint64_t CheckedBytes(std::uint64_t a, std::uint64_t b, std::uint64_t c = 1);

// a + b in 64 bits, throwing EOutOfMemory when the sum overflows.
std::uint64_t CheckedSum(std::uint64_t a, std::uint64_t b);
