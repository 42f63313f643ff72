// The streamed Malvar-He-Cutler kernel: the mosaic rows widened to 16 bits in a ring of five,
// each with mirrored copies of two columns on each side; for each output row the four filters
// on a vector of columns at once (cfa/bayer_rows.inc), the row's bytes, then its pixels.
// Output row y reads mosaic rows y - 2 .. y + 2 (mirrored at the top and the bottom), so it is
// made once row y + 2 has come.
#include <cassert>
#include <cstring>

#include "cfa/bayer_rows.h"
#include "cfa/bayer_sites.h"
#include "cfa/malvar.h"
#include "cfa/neighbourhood.h"

namespace {

constexpr std::int32_t kPad = 16;  // elements beside each row: mirrored copies, then slack
constexpr std::int32_t kRing = 5;

// Elements of a ring row: the pads and the columns rounded up to whole vectors.
std::int32_t Stride(std::int32_t width) {
  return kPad + (width + 31) / 32 * 32 + kPad;
}

}  // namespace

std::uint64_t MalvarStreamedBytes(const TCfaPattern&, std::int32_t, std::int32_t width) {
  const std::uint64_t stride = static_cast<std::uint64_t>(Stride(width));
  return RowTableBytes(kRing, stride * sizeof(std::int16_t)) + RowTableBytes(3, stride);
}

void MalvarStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                    const TMethodRows& rows) {
  assert(MalvarTooSmall(pattern, height, width).empty());
  if (height < 3 || width < 3) return;
  const TBayerSites sites(pattern);
  const TBayerKernels& kernels = SelectBayerKernels();
  const std::int32_t stride = Stride(width);
  TRowTable<std::int16_t> ring(kRing, stride);
  TRowTable<std::uint8_t> bytes(3, stride);
  for (std::int32_t r = 0; r < kRing; ++r)
    std::memset(ring[r], 0, sizeof(std::int16_t) * static_cast<std::size_t>(stride));
  [[maybe_unused]] std::int32_t held[kRing] = {-1, -1, -1, -1, -1};  // the row in each slot
  const auto row = [&](std::int32_t r) {
    const std::int32_t m = MirrorIndex(r, height);
    assert(held[m % kRing] == m);
    return ring[m % kRing] + kPad;
  };
  // The columns the elements beside a row copy: -kPad .. -1, then width .. width + kPad - 1.
  std::int32_t source[2 * kPad];
  for (std::int32_t p = 0; p < kPad; ++p) {
    source[p] = MirrorIndex(p - kPad, width);
    source[kPad + p] = MirrorIndex(width + p, width);
  }

  for (std::int32_t t = 0; t < height + 2; ++t) {
    if (t < height) {
      held[t % kRing] = t;
      std::int16_t* line = ring[t % kRing] + kPad;
      kernels.widen(rows.input(t).samples, line, width);
      for (std::int32_t p = 0; p < kPad; ++p) {
        line[p - kPad] = line[source[p]];
        line[width + p] = line[source[kPad + p]];
      }
    }
    const std::int32_t y = t - 2;
    if (y < 0) continue;
    const TMalvarRows in = {{row(y - 2), row(y - 1), row(y), row(y + 1), row(y + 2)},
                            sites.ChromaParity(y),
                            sites.IsRedRow(y),
                            bytes[0],
                            bytes[1],
                            bytes[2]};
    kernels.malvar(in, width);
    kernels.pixels(bytes[0], bytes[1], bytes[2], rows.output(y), width);
    if (rows.done) rows.done(y);
  }
}
