// Hand-made JPEG streams for the decoder's tests: the smallest legal pieces (one quantisation
// table of ones, Huffman tables with a single one-bit code) put together so that a header can
// claim any size and a progressive file can carry any number of scans; and one block of extreme
// coefficients for the arithmetic of the inverse DCT.
#pragma once

#include <cstdint>
#include <vector>

namespace jpeg_craft {

struct TCraft {
  int width = 8;
  int height = 8;
  int components = 1;        // 1 or 3, every one sampled 1 x 1
  bool progressive = false;  // SOF2 with DC-only scans, else SOF0 with one full scan
  int scans = 1;             // progressive only: that many DC first scans
  // Bytes of entropy-coded data after each scan header; 0 means "enough for the whole picture".
  int data_bytes = 0;
};

inline void Put16(std::vector<std::uint8_t>& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

inline void Marker(std::vector<std::uint8_t>& out, std::uint8_t code, int length) {
  out.push_back(0xFF);
  out.push_back(code);
  Put16(out, length);
}

// A Huffman table (class 0 DC, 1 AC) whose only symbol (0 unless told) has the code "0".
inline void OneCodeTable(std::vector<std::uint8_t>& out, int table_class, std::uint8_t symbol = 0) {
  Marker(out, 0xC4, 2 + 1 + 16 + 1);
  out.push_back(static_cast<std::uint8_t>(table_class << 4));
  out.push_back(1);
  for (int i = 1; i < 16; ++i)
    out.push_back(0);
  out.push_back(symbol);
}

inline std::vector<std::uint8_t> Craft(const TCraft& c) {
  std::vector<std::uint8_t> out{0xFF, 0xD8};
  Marker(out, 0xDB, 2 + 65);
  out.push_back(0);
  for (int i = 0; i < 64; ++i)
    out.push_back(1);
  Marker(out, c.progressive ? 0xC2 : 0xC0, 8 + 3 * c.components);
  out.push_back(8);
  Put16(out, c.height);
  Put16(out, c.width);
  out.push_back(static_cast<std::uint8_t>(c.components));
  for (int i = 1; i <= c.components; ++i) {
    out.push_back(static_cast<std::uint8_t>(i));
    out.push_back(0x11);
    out.push_back(0);
  }
  OneCodeTable(out, 0);
  if (!c.progressive) OneCodeTable(out, 1);

  // Every block of every component costs one bit per code (DC "0", and for a full scan the
  // end-of-block "0"); zero bits padded with ones to whole bytes.
  const long long blocks = static_cast<long long>((c.width + 7) / 8) * ((c.height + 7) / 8);
  const long long bits = blocks * c.components * (c.progressive ? 1 : 2);
  const long long whole = (bits + 7) / 8;
  const long long bytes = c.data_bytes > 0 ? c.data_bytes : whole;
  const int scans = c.progressive ? c.scans : 1;
  for (int s = 0; s < scans; ++s) {
    Marker(out, 0xDA, 6 + 2 * c.components);
    out.push_back(static_cast<std::uint8_t>(c.components));
    for (int i = 1; i <= c.components; ++i) {
      out.push_back(static_cast<std::uint8_t>(i));
      out.push_back(0);
    }
    out.push_back(0);                       // Ss
    out.push_back(c.progressive ? 0 : 63);  // Se
    out.push_back(0);                       // Ah, Al
    for (long long i = 0; i < bytes; ++i) {
      const long long left = bits - 8 * i;  // zero bits still due in this byte
      out.push_back(left >= 8 ? 0x00 : left <= 0 ? 0xFF : static_cast<std::uint8_t>(0xFF >> left));
    }
  }
  if (c.data_bytes == 0) {
    out.push_back(0xFF);
    out.push_back(0xD9);
  }
  return out;
}

// An 8 x 8 grey baseline picture of one block whose 64 coefficients are all +32767 (the only
// DC size and the only AC run/size are 15 bits), dequantised by a 16-bit table of `quant` in
// every place. The float inverse DCT sums them to about 7 * 32767 * quant at the top left
// sample: past the range of int for quant above about 9400, so turning the sums into samples
// raises the "invalid" floating-point flag, although libjpeg reports nothing wrong.
inline std::vector<std::uint8_t> ExtremeCoefficients(int quant = 65535) {
  std::vector<std::uint8_t> out{0xFF, 0xD8};
  Marker(out, 0xDB, 2 + 1 + 128);
  out.push_back(0x10);  // 16-bit entries, table 0
  for (int i = 0; i < 64; ++i)
    Put16(out, quant);
  Marker(out, 0xC0, 8 + 3);
  out.push_back(8);
  Put16(out, 8);
  Put16(out, 8);
  out.push_back(1);
  out.push_back(1);
  out.push_back(0x11);
  out.push_back(0);
  OneCodeTable(out, 0, 15);    // DC: a difference of 15 bits
  OneCodeTable(out, 1, 0x0F);  // AC: no zero run, 15 bits
  Marker(out, 0xDA, 6 + 2);
  out.push_back(1);
  out.push_back(1);
  out.push_back(0);
  out.push_back(0);
  out.push_back(63);
  out.push_back(0);
  for (int i = 0; i < 64; ++i) {  // code "0", then 15 one bits: 0x7F 0xFF (0xFF stuffed with 0)
    out.push_back(0x7F);
    out.push_back(0xFF);
    out.push_back(0x00);
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

}  // namespace jpeg_craft
