// Small BMP files made in code for the reader's tests: every header field can be set to a wrong
// value, so each failure the reader must recognise is one line of a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bmp_test {

inline void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  Put16(out, at, v);
  Put16(out, at + 2, v >> 16);
}

struct TBmpFile {
  std::string magic = "BM";
  std::uint32_t header_size = 40;  // 12: OS/2 core (16-bit sizes, 3-byte colours)
  std::int32_t width = 1;
  std::int32_t height = 1;  // negative: top row first
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t colours_used = 0;
  std::vector<std::uint32_t> masks;   // inside a header of 52 bytes or more, else after it
  std::vector<std::uint8_t> palette;  // the colour table as stored
  std::vector<std::uint8_t> pixels;   // the pixel data as stored
  std::int64_t pixel_offset = -1;     // -1: right after the colour table

  std::vector<std::uint8_t> Build() const {
    const bool masks_inside = header_size >= 52;
    const std::size_t masks_after = masks_inside ? 0 : 4 * masks.size();
    const std::size_t table = 14 + header_size + masks_after;
    const std::size_t start = table + palette.size();
    std::vector<std::uint8_t> out(start, 0);
    out[0] = static_cast<std::uint8_t>(magic[0]);
    out[1] = static_cast<std::uint8_t>(magic[1]);
    const std::uint32_t offset = pixel_offset < 0 ? static_cast<std::uint32_t>(start)
                                                  : static_cast<std::uint32_t>(pixel_offset);
    Put32(out, 2, static_cast<std::uint32_t>(start + pixels.size()));
    Put32(out, 10, offset);
    Put32(out, 14, header_size);
    if (header_size == 12) {
      Put16(out, 18, static_cast<std::uint32_t>(width));
      Put16(out, 20, static_cast<std::uint32_t>(height));
      Put16(out, 22, planes);
      Put16(out, 24, bits);
    } else {
      Put32(out, 18, static_cast<std::uint32_t>(width));
      Put32(out, 22, static_cast<std::uint32_t>(height));
      Put16(out, 26, planes);
      Put16(out, 28, bits);
      if (header_size >= 20) Put32(out, 30, compression);
      if (header_size >= 36) Put32(out, 46, colours_used);
    }
    const std::size_t masks_at = masks_inside ? 54 : 14 + header_size;
    for (std::size_t i = 0; i < masks.size() && (!masks_inside || 40 + 4 * i < header_size); ++i)
      Put32(out, masks_at + 4 * i, masks[i]);
    for (std::size_t i = 0; i < palette.size(); ++i)
      out[table + i] = palette[i];
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

// A colour table of `count` entries of 4 bytes (3 for the OS/2 core header): entry i is
// blue i, green i + 100, red i + 200, so no entry is black.
inline std::vector<std::uint8_t> DistinctPalette(int count, int entry_size = 4) {
  std::vector<std::uint8_t> table;
  for (int i = 0; i < count; ++i) {
    table.push_back(static_cast<std::uint8_t>(i));
    table.push_back(static_cast<std::uint8_t>(i + 100));
    table.push_back(static_cast<std::uint8_t>(i + 200));
    if (entry_size == 4) table.push_back(0);
  }
  return table;
}

}  // namespace bmp_test
