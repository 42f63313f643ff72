// Small little-endian TIFF files made in code, for the claims no tool writes: a header, one
// directory of the given entries (sorted by tag), their values after it, then the data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tiff_craft {

struct TEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG
  std::vector<std::uint32_t> values;
};

inline void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The file: "II*\0", the directory at offset 8, values too long for an entry after it, then
// `data`. A value of kDataOffset stands for where `data` begins.
inline constexpr std::uint32_t kDataOffset = 0xFFFFFFFE;

inline std::vector<std::uint8_t> Build(std::vector<TEntry> entries,
                                       const std::vector<std::uint8_t>& data) {
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.tag < b.tag; });
  const std::uint32_t directory_end = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::uint32_t values_end = directory_end;
  for (const TEntry& e : entries) {
    const std::uint32_t size = (e.type == 3 ? 2 : 4) * static_cast<std::uint32_t>(e.values.size());
    if (size > 4) values_end += size;
  }
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  Put(out, entries.size(), 2);
  std::vector<std::uint8_t> values;
  for (const TEntry& e : entries) {
    const int width = e.type == 3 ? 2 : 4;
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t v : e.values)
      Put(bytes, v == kDataOffset ? values_end : v, width);
    Put(out, e.tag, 2);
    Put(out, e.type, 2);
    Put(out, e.values.size(), 4);
    if (bytes.size() <= 4) {
      bytes.resize(4, 0);
      out.insert(out.end(), bytes.begin(), bytes.end());
    } else {
      Put(out, directory_end + values.size(), 4);
      values.insert(values.end(), bytes.begin(), bytes.end());
    }
  }
  Put(out, 0, 4);  // no next directory
  out.insert(out.end(), values.begin(), values.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// An 8-bit RGB (or, with one sample, MinIsBlack) picture of one strip holding `data`.
inline std::vector<std::uint8_t> OneStrip(std::uint32_t width, std::uint32_t height,
                                          std::uint16_t samples, std::uint16_t compression,
                                          const std::vector<std::uint8_t>& data) {
  std::vector<std::uint32_t> bits(samples, 8);
  return Build({{256, 4, {width}},
                {257, 4, {height}},
                {258, 3, bits},
                {259, 3, {compression}},
                {262, 3, {samples == 3 ? 2u : 1u}},
                {273, 4, {kDataOffset}},
                {277, 3, {samples}},
                {278, 4, {height}},
                {279, 4, {static_cast<std::uint32_t>(data.size())}}},
               data);
}

}  // namespace tiff_craft
