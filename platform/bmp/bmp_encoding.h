// Inside the BMP writer: the headers of a 24-bit BMP file and the length of its stored rows,
// shared by the whole-file encoder and the file writer.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::uint32_t kBmpHeadersSize = 54;

// Bytes of one stored row: 3 * width padded with zero bytes to a multiple of 4.
inline std::uint64_t BmpStoredRow(std::int32_t width) {
  return (3 * static_cast<std::uint64_t>(width) + 3) / 4 * 4;
}

// The 54 header bytes of a width x height picture (both > 0), rows stored bottom row first.
// EWriteError when the file would not fit the 32-bit sizes of the headers.
std::array<std::uint8_t, kBmpHeadersSize> BmpFileHeaders(std::int32_t width, std::int32_t height);
