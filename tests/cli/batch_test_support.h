// What the batch's end-to-end tests share: the CSV records of its output, a picture to feed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/bitmap.h"

// RFC 4180 records: quoted fields may hold commas, quotes (doubled) and line breaks.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\n') {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
    } else {
      field += c;
    }
  }
  return records;
}

// A 24-bit picture with smooth areas, edges and texture, so that every measure is a plain number.
inline TBitmap MakePicture(std::int32_t height, std::int32_t width, std::uint32_t seed = 12345) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  std::uint32_t noise = seed;
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* line = bitmap.ScanLine(r);
    for (std::int32_t c = 0; c < width; ++c) {
      noise = noise * 1103515245u + 12345u;
      const int texture = static_cast<int>((noise >> 16) % 24);
      line[3 * c] = static_cast<std::uint8_t>((c * 7 + texture) % 256);
      line[3 * c + 1] = static_cast<std::uint8_t>(c > width / 2 ? 200 - r * 3 : 40 + texture);
      line[3 * c + 2] = static_cast<std::uint8_t>((r * 11 + c * 3) % 256);
    }
  }
  return bitmap;
}
