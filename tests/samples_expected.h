// What the pictures of samples/ give, recorded once and checked through the window's commands
// and through mosaiclab-batch: the six texts the result box shows, and the FNV-1a 64 hash of the
// bytes of the BMP files written: the batch's NAME.original.bmp (the decoded picture), and what
// Save File writes after mosaic and after Demosaic (the batch's NAME.mosaic.bmp and
// NAME.recovered.bmp).
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

struct TSampleExpected {
  const char* file;  // in samples/
  std::int32_t width, height;
  std::array<const char*, 6> texts;  // G Plane, R Plane, B Plane, Color, MeanSE, MeanDCIELab
  std::uint64_t original, mosaic, recovered;  // hashes of the saved files
};

inline constexpr TSampleExpected kSamples[] = {
    {"kodim23.jpg",
     768,
     512,
     {"1000000000", "51.0337033859627", "50.7475523583942", "52.6491840015888", "0.625146508216858",
      "0.270984346795151"},
     0xb2bf1839966eb827ull,
     0x0d36179c104c1e90ull,
     0xcfe09ef433960d43ull},
    {"mcm01.jpg",
     500,
     500,
     {"1000000000", "40.1710068776784", "38.1256989976025", "40.7899575797364", "2.34829688072205",
      "1.21727122227868"},
     0xd45d405f67b48bd0ull,
     0xf3533194a8936f47ull,
     0xa0c19829e086ca82ull},
    {"mcm05.bmp",
     500,
     500,
     {"1000000000", "36.0899708606635", "34.5948252995959", "37.0392843174608", "3.43048167228699",
      "1.44837710931994"},
     0xa2cadac0c7ea3fedull,
     0xa2f43d96c61b93afull,
     0x21ef7cea8a1e6c7bull},
};

// The batch's mean row over samples/ (the three pictures): width and height (empty: a mean size
// is no picture's), then the six texts (G Plane is 1000000000 in every picture, so its mean too).
inline constexpr std::array<const char*, 8> kSamplesMean = {
    "",
    "",
    "1000000000",
    "42.4315603747682",
    "41.1560255518642",
    "43.4928086329286",
    "2.1346416870753",
    "0.978877559464589",
};

namespace samples_expected {

inline std::string SamplePath(const std::string& file) {
  return std::string(MOSAICLAB_SAMPLES) + "/" + file;
}

// FNV-1a 64 of a file's bytes; the hash of no bytes when it cannot be read.
inline std::uint64_t FileHash(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t h = 14695981039346656037ull;
  for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
    h ^= static_cast<std::uint8_t>(*it);
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace samples_expected
