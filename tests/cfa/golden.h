// The recorded reconstructions of the shared corpus: the FNV-1a 64 hash of each picture's
// clamped RecoveredImage, recorded once from the plain reference; any changed pixel changes it.
#pragma once

#include <cstdint>

struct TGolden {
  const char* picture;  // relative to the shared pictures' folder
  std::uint64_t hash;
};

inline constexpr TGolden kGolden[] = {
#include "tests/cfa/demosaic_golden.inc"
};

// FNV-1a 64 over the low 8 bits of R, G, B of every pixel, rows top to bottom; `image` is
// anything addressed image[row][column] with R, G and B.
template <class TImage>
std::uint64_t RecoveredHash(const TImage& image, std::int32_t height, std::int32_t width) {
  std::uint64_t h = 14695981039346656037ull;
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      for (std::int32_t v : {image[r][c].R, image[r][c].G, image[r][c].B}) {
        h ^= static_cast<std::uint8_t>(v);
        h *= 1099511628211ull;
      }
  return h;
}
