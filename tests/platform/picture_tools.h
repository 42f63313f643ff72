// For the readers' tests: pictures made at run time by Debian's own tools (PIL under the system
// Python, ImageMagick's convert, libtiff's tiffcp, tiffset and tiff2rgba), each test skipping
// what a missing tool cannot make, and the rows a reader gives.
#pragma once

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/picture_reader.h"

namespace picture_tools {

using TRows = std::vector<std::vector<std::uint8_t>>;

// True when the shell command succeeds (its output is dropped).
inline bool RunCommand(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether a tool is there: "python3-pil" (PIL under /usr/bin/python3), or a program's name.
inline bool Have(const std::string& tool) {
  static std::map<std::string, bool> known;
  const auto found = known.find(tool);
  if (found != known.end()) return found->second;
  const bool there = tool == "python3-pil" ? RunCommand("/usr/bin/python3 -c 'import PIL.Image'")
                                           : RunCommand("command -v " + tool);
  return known[tool] = there;
}

// Runs a PIL script under the system Python with `arguments` in sys.argv[1:]; true on success.
inline bool RunPil(const std::string& script, const std::string& arguments = "") {
  std::string quoted;
  for (const char c : script)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return RunCommand("/usr/bin/python3 -c '" + quoted + "' " + arguments);
}

inline std::vector<std::uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Every row of `reader`, 1, 2, 3, 1, 2, 3, ... at a time, top row first (each row filled with
// 0xA5 before, so that a byte left unwritten shows).
inline TRows AllRows(TPictureReader& reader) {
  TRows rows(static_cast<std::size_t>(reader.Height()));
  for (std::int32_t count = 1; reader.RowsLeft() > 0; count = count % 3 + 1) {
    const std::int32_t first = reader.Height() - reader.RowsLeft();
    const std::int32_t n = std::min(count, reader.RowsLeft());
    std::vector<std::uint8_t*> pointers;
    for (std::int32_t i = 0; i < n; ++i) {
      rows[first + i].assign(3 * static_cast<std::size_t>(reader.Width()), 0xA5);
      pointers.push_back(rows[first + i].data());
    }
    reader.ReadRows(pointers.data(), n);
  }
  return rows;
}

// The heap this process holds now (0 where it cannot be told, as under the sanitizers).
inline std::uint64_t HeapInUse() {
  return mallinfo2().uordblks;
}

// "" when equal, else the first difference.
inline std::string FirstDifference(const TRows& got, const TRows& want) {
  if (got.size() != want.size())
    return std::to_string(got.size()) + " rows, not " + std::to_string(want.size());
  for (std::size_t y = 0; y < got.size(); ++y) {
    if (got[y].size() != want[y].size())
      return "row " + std::to_string(y) + " of " + std::to_string(got[y].size()) + " bytes";
    for (std::size_t i = 0; i < got[y].size(); ++i)
      if (got[y][i] != want[y][i])
        return "row " + std::to_string(y) + " pixel " + std::to_string(i / 3) + " byte " +
               std::to_string(i % 3) + ": " + std::to_string(got[y][i]) + ", not " +
               std::to_string(want[y][i]);
  }
  return "";
}

// The message of what `body` raises ("" when nothing), with its reason after ". " if any.
inline std::string ErrorOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const Exception& e) {
    return e.Reason().empty() ? e.Message() : e.Message() + ". " + e.Reason();
  }
  return "";
}

// Rows of a picture given by a function of (x, y) to blue, green, red.
inline TRows RowsOf(int width, int height,
                    const std::function<std::array<std::uint8_t, 3>(int, int)>& bgr) {
  TRows rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 3> p = bgr(x, y);
      rows[y].insert(rows[y].end(), p.begin(), p.end());
    }
  return rows;
}

// The pictures the tests make, as functions of (x, y), here and for PIL alike (kPilPictures):
// grey values, RGB colours, alpha (to be dropped), palette indices into n entries and the
// entries themselves.
inline std::uint8_t Grey(int x, int y) {
  return static_cast<std::uint8_t>((7 * x + 13 * y + 5) % 256);
}
inline std::array<std::uint8_t, 3> Rgb(int x, int y) {  // as blue, green, red
  return {static_cast<std::uint8_t>((3 * x + 2 * y + 17) % 256),
          static_cast<std::uint8_t>((x * y + 40) % 256),
          static_cast<std::uint8_t>((5 * x + y) % 256)};
}
inline int Index(int x, int y, int n) {
  return (x + 3 * y) % n;
}
inline std::array<std::uint8_t, 3> Entry(int i) {  // as blue, green, red
  return {static_cast<std::uint8_t>((i * i + 7) % 256),
          static_cast<std::uint8_t>((11 * i + 100) % 256),
          static_cast<std::uint8_t>((37 * i + 1) % 256)};
}
// A grey of `bits` bits a sample (1, 2, 4), widened to 8.
inline std::uint8_t NarrowGrey(int x, int y, int bits) {
  const int levels = (1 << bits) - 1;
  return static_cast<std::uint8_t>((x + 2 * y) % (levels + 1) * (255 / levels));
}

inline constexpr char kPilPictures[] = R"(
import sys
from PIL import Image
def grey(x, y): return (7 * x + 13 * y + 5) % 256
def rgb(x, y): return ((5 * x + y) % 256, (x * y + 40) % 256, (3 * x + 2 * y + 17) % 256)
def alpha(x, y): return (x + 2 * y) % 256
def index(x, y, n): return (x + 3 * y) % n
def entry(i): return ((37 * i + 1) % 256, (11 * i + 100) % 256, (i * i + 7) % 256)
def narrow_grey(x, y, bits):
    levels = (1 << bits) - 1
    return (x + 2 * y) % (levels + 1) * (255 // levels)
def image(mode, w, h, f):
    im = Image.new(mode, (w, h))
    im.putdata([f(x, y) for y in range(h) for x in range(w)])
    return im
def palette_image(w, h, n):
    im = image("P", w, h, lambda x, y: index(x, y, n))
    im.putpalette([c for i in range(n) for c in entry(i)])
    return im
)";

inline std::array<std::uint8_t, 3> GreyPixel(std::uint8_t v) {
  return {v, v, v};
}

// A binary PPM of those rows, for the tools to start from.
inline void WritePpm(const std::string& path, const TRows& rows) {
  const std::size_t width = rows.empty() ? 0 : rows[0].size() / 3;
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(rows.size()) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  for (const auto& row : rows)
    for (std::size_t x = 0; x < width; ++x)
      bytes.insert(bytes.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
  WriteFile(path, bytes);
}

}  // namespace picture_tools
