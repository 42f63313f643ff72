// The streamed Menon-Andriani-Calvagno kernel. Every plane is kept as split rows (cfa/bayer_rows.h:
// the elements at a row's chroma sites or at its G sites, with mirrored copies of the border
// elements beside them) in a ring of the few rows its readers need, in the scale of its step, in
// 16 bits. The steps follow each other a few rows apart: when mosaic row t has come,
//
//   step 1 makes row t - 2 of C_H, C_V (4 (sample - G_H), 4 (sample - G_V)) and D_H,
//   step 2 row t - 4 of D_V (it reads C_V two rows down),
//   step 3 row t - 6 of the choice and the chosen C (d_V reads D_V two rows up, which at the top
//     are mirrors of rows below),
//   step 4 row t - 7 of dX8, dY8 at G sites: 8 (X - G), 8 (Y - G), X the row's chroma, Y the
//     other (4 G at a chroma site is 4 sample - C, so these are sums of two C),
//   steps 4 and 5a row t - 8 of dY16 = 16 (Y - sample) and dG24 = 24 (sample - G) at chroma
//     sites,
//   step 5b row t - 9 of dX48, dY48 = 48 (X - G), 48 (Y - G) at G sites,
//   step 5c row t - 10 of the output, from the sums above and the samples.
//
// Each step reads the rows of the planes it needs within two rows of its own, mirrored into the
// picture; a plane's ring holds every row from the oldest any reader still needs to the newest
// (its slot is the row's mirrored index modulo the ring's size). The planes hold colour
// differences in the scale of their step rather than whole values, so every one fits in 16 bits
// (cfa/bayer_rows.h has the bounds) and only the last sum, in 144ths, is taken in 32; the
// arithmetic is exact, every value the reference's, bit for bit.
#include <cassert>
#include <cstring>

#include "cfa/bayer_rows.h"
#include "cfa/bayer_sites.h"
#include "cfa/menon.h"
#include "cfa/neighbourhood.h"

namespace {

constexpr std::int32_t kPad = 16;  // elements beside each split row: mirrored copies, then slack

enum TPlane {
  kEven,  // the samples of the even columns
  kOdd,   // of the odd columns
  kCh,    // at chroma sites
  kCv,
  kDh,
  kDv,
  kC,
  kHorizontal,
  kDx8,  // at G sites
  kDy8,
  kDy16,  // at chroma sites
  kDg24,
  kDx48,  // at G sites
  kDy48,
  kPlanes
};

// Rows of each plane's ring: from the oldest row a reader needs to the newest made.
constexpr std::int32_t kRingRows[kPlanes] = {11, 11, 5, 5, 7, 5, 3, 5, 3, 3, 3, 3, 3, 3};

constexpr std::int32_t RingRows() {
  std::int32_t rows = 0;
  for (std::int32_t n : kRingRows)
    rows += n;
  return rows;
}

// Elements of a split row: the pads and the elements of a column parity rounded up to whole
// vectors.
std::int32_t Stride(std::int32_t width) {
  return kPad + ((width + 1) / 2 + 31) / 32 * 32 + kPad;
}

class TPlanes {
 public:
  TPlanes(std::int32_t height, std::int32_t width)
      : height_(height), width_(width), table_(RingRows(), Stride(width)) {
    for (std::int32_t r = 0; r < table_.Height(); ++r)
      std::memset(table_[r], 0, sizeof(std::int16_t) * static_cast<std::size_t>(table_.Width()));
    for (std::int32_t plane = 0, first = 0; plane < kPlanes; ++plane) {
      first_[plane] = first;
      first += kRingRows[plane];
      for (std::int32_t slot = 0; slot < kRingRows[plane]; ++slot)
        held_[plane][slot] = -1;
    }
    for (std::int32_t parity = 0; parity < 2; ++parity) {
      count_[parity] = parity == 0 ? (width + 1) / 2 : width / 2;
      for (std::int32_t p = 0; p < kPad; ++p) {
        source_[parity][p] = Source(p - kPad, parity);
        source_[parity][kPad + p] = Source(count_[parity] + p, parity);
      }
    }
  }

  // Elements of a split row of column parity `parity`.
  std::int32_t Count(std::int32_t parity) const { return count_[parity]; }

  // Row `row` of a plane (mirrored into the picture first), which must be in its ring.
  std::int16_t* Row(TPlane plane, std::int32_t row) const {
    const std::int32_t m = MirrorIndex(row, height_);
    assert(held_[plane][m % kRingRows[plane]] == m);
    return table_[first_[plane] + m % kRingRows[plane]] + kPad;
  }
  // The slot that row `row` (0 .. height - 1) of a plane now takes.
  std::int16_t* Hold(TPlane plane, std::int32_t row) {
    assert(row >= 0 && row < height_);
    held_[plane][row % kRingRows[plane]] = row;
    return Row(plane, row);
  }
  // Copies the mirrored border elements beside a split row of column parity `parity`.
  void Mirror(std::int16_t* row, std::int32_t parity) const {
    const std::int32_t* source = source_[parity];
    for (std::int32_t p = 0; p < kPad; ++p)
      row[p - kPad] = row[source[p]];
    for (std::int32_t p = 0; p < kPad; ++p)
      row[count_[parity] + p] = row[source[kPad + p]];
  }

 private:
  // The element of the same parity that element k of a split row mirrors.
  std::int32_t Source(std::int32_t k, std::int32_t parity) const {
    return (MirrorIndex(2 * k + parity, width_) - parity) / 2;
  }

  std::int32_t height_, width_;
  TRowTable<std::int16_t> table_;
  std::int32_t first_[kPlanes];
  std::int32_t held_[kPlanes][11];  // the image row in each slot, -1 for none
  std::int32_t count_[2];
  std::int32_t source_[2][2 * kPad];
};

class TMenonRun {
 public:
  TMenonRun(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
            const TMethodRows& rows)
      : sites_(pattern),
        kernels_(SelectBayerKernels()),
        height_(height),
        width_(width),
        rows_(rows),
        planes_(height, width),
        bytes_(3, 2 * Stride(width)) {}

  void Run() {
    // Each step at its row, in the order of their lags, so that a step reads the rows the steps
    // before it have just made.
    for (std::int32_t t = 0; t < height_ + 10; ++t) {
      if (t < height_) Input(t);
      if (Inside(t - 2)) Directional(t - 2);
      if (Inside(t - 4)) VerticalGradients(t - 4);
      if (Inside(t - 6)) Classify(t - 6);
      if (Inside(t - 7)) GreenSiteDifferences(t - 7);
      if (Inside(t - 8)) Refine(t - 8);
      if (Inside(t - 9)) RefinedGreenSiteDifferences(t - 9);
      if (Inside(t - 10)) Output(t - 10);
    }
  }

 private:
  bool Inside(std::int32_t y) const { return y >= 0 && y < height_; }
  // The parity of row y's chroma columns, and the shifts of its horizontal neighbours: chroma
  // element k's left G element is k + ChromaShift, G element k's left chroma element k +
  // GreenShift.
  std::int32_t Parity(std::int32_t y) const { return sites_.ChromaParity(y); }
  std::int32_t ChromaShift(std::int32_t y) const { return Parity(y) - 1; }
  std::int32_t GreenShift(std::int32_t y) const { return -Parity(y); }
  // Row y's samples of a column parity.
  std::int16_t* Samples(std::int32_t y, std::int32_t parity) const {
    return planes_.Row(parity == 0 ? kEven : kOdd, y);
  }
  // A step's output row, mirrored once written: at chroma sites or at G sites.
  void MirrorChroma(std::int16_t* row, std::int32_t y) { planes_.Mirror(row, Parity(y)); }
  void MirrorGreen(std::int16_t* row, std::int32_t y) { planes_.Mirror(row, 1 - Parity(y)); }

  void Input(std::int32_t t) {
    std::int16_t* even = planes_.Hold(kEven, t);
    std::int16_t* odd = planes_.Hold(kOdd, t);
    kernels_.split(rows_.input(t).samples, even, odd, width_);
    planes_.Mirror(even, 0);
    planes_.Mirror(odd, 1);
  }

  void Directional(std::int32_t y) {
    const std::int32_t p = Parity(y), s = ChromaShift(y), n = planes_.Count(p);
    const std::int16_t* x = Samples(y, p);
    const std::int16_t* g = Samples(y, 1 - p);
    std::int16_t* ch = planes_.Hold(kCh, y);
    std::int16_t* cv = planes_.Hold(kCv, y);
    const TMenonDirectionalRows rows = {x,
                                        x - 1,
                                        x + 1,
                                        g + s,
                                        g + s + 1,
                                        Samples(y - 1, p),
                                        Samples(y + 1, p),
                                        Samples(y - 2, p),
                                        Samples(y + 2, p),
                                        ch,
                                        cv};
    kernels_.menon_directional(rows, n);
    MirrorChroma(ch, y);
    MirrorChroma(cv, y);
    std::int16_t* dh = planes_.Hold(kDh, y);
    kernels_.abs_difference(ch, ch + 1, dh, n);
    MirrorChroma(dh, y);
  }

  void VerticalGradients(std::int32_t y) {
    std::int16_t* dv = planes_.Hold(kDv, y);
    kernels_.abs_difference(planes_.Row(kCv, y), planes_.Row(kCv, y + 2), dv,
                            planes_.Count(Parity(y)));
    MirrorChroma(dv, y);
  }

  void Classify(std::int32_t y) {
    const std::int32_t s = ChromaShift(y);
    // Rows y - 1 and y + 1 at column - 1: their chroma element k + s.
    const TMenonClassifierRows rows = {
        {planes_.Row(kDh, y - 2), planes_.Row(kDh, y - 1) + s, planes_.Row(kDh, y),
         planes_.Row(kDh, y + 1) + s, planes_.Row(kDh, y + 2)},
        {planes_.Row(kDv, y - 2), planes_.Row(kDv, y - 1) + s, planes_.Row(kDv, y)},
        planes_.Row(kCh, y),
        planes_.Row(kCv, y),
        planes_.Hold(kHorizontal, y),
        planes_.Hold(kC, y)};
    kernels_.menon_classify(rows, planes_.Count(Parity(y)));
    MirrorChroma(rows.horizontal, y);
    MirrorChroma(rows.c, y);
  }

  void GreenSiteDifferences(std::int32_t y) {
    const std::int32_t s = GreenShift(y), n = planes_.Count(1 - Parity(y));
    const std::int16_t* c = planes_.Row(kC, y);
    std::int16_t* dx8 = planes_.Hold(kDx8, y);
    std::int16_t* dy8 = planes_.Hold(kDy8, y);
    kernels_.sum(c + s, c + s + 1, dx8, n);
    kernels_.sum(planes_.Row(kC, y - 1), planes_.Row(kC, y + 1), dy8, n);
    MirrorGreen(dx8, y);
    MirrorGreen(dy8, y);
  }

  void Refine(std::int32_t y) {
    const std::int32_t s = ChromaShift(y);
    const std::int16_t* dx8 = planes_.Row(kDx8, y);
    const std::int16_t* dy8 = planes_.Row(kDy8, y);
    const TMenonRefineRows rows = {dx8 + s,
                                   dx8 + s + 1,
                                   dy8 + s,
                                   dy8 + s + 1,
                                   planes_.Row(kDx8, y - 1),
                                   planes_.Row(kDx8, y + 1),
                                   planes_.Row(kDy8, y - 1),
                                   planes_.Row(kDy8, y + 1),
                                   planes_.Row(kC, y),
                                   planes_.Row(kHorizontal, y),
                                   planes_.Hold(kDy16, y),
                                   planes_.Hold(kDg24, y)};
    kernels_.menon_refine(rows, planes_.Count(Parity(y)));
    MirrorChroma(rows.dy16, y);
    MirrorChroma(rows.dg24, y);
  }

  void RefinedGreenSiteDifferences(std::int32_t y) {
    const std::int32_t s = GreenShift(y), n = planes_.Count(1 - Parity(y));
    const std::int16_t* dg24 = planes_.Row(kDg24, y);
    std::int16_t* dx48 = planes_.Hold(kDx48, y);
    std::int16_t* dy48 = planes_.Hold(kDy48, y);
    kernels_.sum(dg24 + s, dg24 + s + 1, dx48, n);
    kernels_.sum(planes_.Row(kDg24, y - 1), planes_.Row(kDg24, y + 1), dy48, n);
    MirrorGreen(dx48, y);
    MirrorGreen(dy48, y);
  }

  void Output(std::int32_t y) {
    const std::int32_t p = Parity(y), s = ChromaShift(y);
    const std::int16_t* dx48 = planes_.Row(kDx48, y);
    const std::int16_t* dy48 = planes_.Row(kDy48, y);
    const TMenonFinalRows rows = {Samples(y, p),
                                  planes_.Row(kDg24, y),
                                  planes_.Row(kDy16, y),
                                  planes_.Row(kHorizontal, y),
                                  dx48 + s,
                                  dx48 + s + 1,
                                  dy48 + s,
                                  dy48 + s + 1,
                                  planes_.Row(kDx48, y - 1),
                                  planes_.Row(kDx48, y + 1),
                                  planes_.Row(kDy48, y - 1),
                                  planes_.Row(kDy48, y + 1),
                                  Samples(y, 1 - p),
                                  dx48,
                                  dy48,
                                  p,
                                  sites_.IsRedRow(y),
                                  bytes_[0],
                                  bytes_[1],
                                  bytes_[2]};
    kernels_.menon_final(rows, planes_.Count(0));
    kernels_.pixels(bytes_[0], bytes_[1], bytes_[2], rows_.output(y), width_);
    if (rows_.done) rows_.done(y);
  }

  const TBayerSites sites_;
  const TBayerKernels& kernels_;
  const std::int32_t height_, width_;
  const TMethodRows& rows_;
  TPlanes planes_;
  TRowTable<std::uint8_t> bytes_;
};

}  // namespace

std::uint64_t MenonStreamedBytes(const TCfaPattern&, std::int32_t, std::int32_t width) {
  const std::uint64_t stride = static_cast<std::uint64_t>(Stride(width));
  return RowTableBytes(RingRows(), stride * sizeof(std::int16_t)) + RowTableBytes(3, 2 * stride);
}

void MenonStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                   const TMethodRows& rows) {
  assert(MenonTooSmall(pattern, height, width).empty());
  if (height < 3 || width < 3) return;
  TMenonRun(pattern, height, width, rows).Run();
}
