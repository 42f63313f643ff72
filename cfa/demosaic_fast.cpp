// The fast reconstruction: the same D, gradient fields and two passes as the reference, worked
// through the picture a row at a time. Five image rows of D and of both fields stay in a ring of
// split rows (even and odd columns apart, mirrored borders copied beside each row), so every
// value is computed once while it sits in cache: for each image row the next row of D, the next
// rows of the R field and the B field, then the R pass and the B pass of the row.
#include <algorithm>
#include <cstring>

#include "cfa/demosaic.h"
#include "cfa/demosaic_rows.h"
#include "cfa/neighbourhood.h"

namespace {

constexpr std::int32_t kPad = 8;   // elements beside each split row: mirrored copies, then slack
constexpr std::int32_t kRing = 5;  // image rows i - 2 .. i + 2

// Split rows of one image row in the ring.
enum TRowName {
  kDEven,
  kDOdd,
  kGEven,
  kGOdd,
  kRCentre,               // R field on even columns (3 x 3), three components
  kRNear = kRCentre + 3,  // R field on odd columns (5 x 5)
  kBNear = kRNear + 3,    // B field on even columns (5 x 5)
  kBCentre = kBNear + 3,  // B field on odd columns (3 x 3)
  kRowsPerSlot = kBCentre + 3
};

class TRing {
 public:
  TRing(std::int32_t height, std::int32_t width)
      : height_(height),
        width_(width),
        even_((width + 1) / 2),
        odd_(width / 2),
        stride_(kPad + ((even_ + 7) / 8) * 8 + kPad),
        rows_(kRing * kRowsPerSlot + 2, stride_) {
    // Zero everywhere, so that lanes computed past the end of a row see harmless values.
    for (std::int32_t r = 0; r < rows_.Height(); ++r)
      std::memset(rows_[r], 0, sizeof(std::int32_t) * stride_);
  }

  std::int32_t Even() const { return even_; }
  std::int32_t Odd() const { return odd_; }
  // Split row `name` of image row `row` (mirrored into the picture first).
  std::int32_t* Row(std::int32_t row, std::int32_t name) const {
    const std::int32_t real = MirrorIndex(row, height_);
    return rows_[(real % kRing) * kRowsPerSlot + name] + kPad;
  }
  TGradientRow Field(std::int32_t row, std::int32_t name) const {
    return {Row(row, name), Row(row, name + 1), Row(row, name + 2)};
  }
  std::int32_t* MissingEven() const { return rows_[kRing * kRowsPerSlot] + kPad; }
  std::int32_t* MissingOdd() const { return rows_[kRing * kRowsPerSlot + 1] + kPad; }

  // Copies the mirrored border elements beside a split row of column parity `parity`.
  void Mirror(std::int32_t* row, std::int32_t parity) const {
    const std::int32_t count = parity == 0 ? even_ : odd_;
    for (std::int32_t k = -kPad; k < 0; ++k)
      row[k] = row[(MirrorIndex(2 * k + parity, width_) - parity) / 2];
    for (std::int32_t k = count; k < count + kPad; ++k)
      row[k] = row[(MirrorIndex(2 * k + parity, width_) - parity) / 2];
  }

 private:
  std::int32_t height_, width_, even_, odd_, stride_;
  TRowTable<std::int32_t> rows_;
};

// D and G of image row r, split by parity; false when a sample lies outside 0..255.
bool BuildDifferences(const TRing& ring, const TCFASample* cfa, std::int32_t r,
                      std::int32_t width) {
  std::int32_t* dEven = ring.Row(r, kDEven);
  std::int32_t* dOdd = ring.Row(r, kDOdd);
  std::int32_t* gEven = ring.Row(r, kGEven);
  std::int32_t* gOdd = ring.Row(r, kGOdd);
  std::int32_t bits = 0;
  std::int32_t c = 0;
  for (; c + 1 < width; c += 2) {
    const TCFASample e = cfa[c], o = cfa[c + 1];
    bits |= e.G | e.C | o.G | o.C;
    dEven[c / 2] = e.G - e.C;
    gEven[c / 2] = e.G;
    dOdd[c / 2] = o.G - o.C;
    gOdd[c / 2] = o.G;
  }
  if (c < width) {
    bits |= cfa[c].G | cfa[c].C;
    dEven[c / 2] = cfa[c].G - cfa[c].C;
    gEven[c / 2] = cfa[c].G;
  }
  ring.Mirror(dEven, 0);
  ring.Mirror(dOdd, 1);
  return (bits & ~0xff) == 0;
}

// Row r of the R field (forRed: 5 x 5 on odd columns, 3 x 3 on even ones) and of the B field.
void BuildFields(const TRing& ring, const TRowKernels& kernels, std::int32_t r) {
  const std::int32_t* oddUp = ring.Row(r - 1, kDOdd);
  const std::int32_t* oddMid = ring.Row(r, kDOdd);
  const std::int32_t* oddDown = ring.Row(r + 1, kDOdd);
  const std::int32_t* evenUp = ring.Row(r - 1, kDEven);
  const std::int32_t* evenMid = ring.Row(r, kDEven);
  const std::int32_t* evenDown = ring.Row(r + 1, kDEven);
  // Even column 2k reads odd columns 2k - 1 and 2k + 1, odd elements k - 1 and k.
  kernels.gradient3(oddUp - 1, oddMid - 1, oddDown - 1, ring.Field(r, kRCentre), ring.Even());
  kernels.gradient5(oddUp, oddMid, oddDown, ring.Field(r, kRNear), ring.Odd());
  kernels.gradient5(evenUp, evenMid, evenDown, ring.Field(r, kBNear), ring.Even());
  // Odd column 2k + 1 reads even columns 2k and 2k + 2, even elements k and k + 1.
  kernels.gradient3(evenUp, evenMid, evenDown, ring.Field(r, kBCentre), ring.Odd());
  for (std::int32_t n = 0; n < 3; ++n) {
    ring.Mirror(ring.Row(r, kRCentre + n), 0);
    ring.Mirror(ring.Row(r, kRNear + n), 1);
    ring.Mirror(ring.Row(r, kBNear + n), 0);
    ring.Mirror(ring.Row(r, kBCentre + n), 1);
  }
}

// One pass over row i: centre field rows on the pixels' parity, near rows and D on the other,
// `shift` the element of the left neighbour of pixel 0 (-1 for the R pass, 0 for the B pass).
void Interpolate(const TRing& ring, const TRowKernels& kernels, std::int32_t i, std::int32_t centre,
                 std::int32_t near, std::int32_t d, std::int32_t g, std::int32_t shift,
                 std::int32_t* missing, std::int32_t count) {
  TInterpolationRows rows{};
  rows.centreH = ring.Row(i, centre);
  rows.nearH = ring.Row(i, near) + shift;
  for (std::int32_t k : {0, 2, 4}) {
    rows.centreA[k] = ring.Row(i + k - 2, centre + 1);
    rows.centreD[k] = ring.Row(i + k - 2, centre + 2);
  }
  for (std::int32_t k : {1, 3}) {
    rows.nearA[k] = ring.Row(i + k - 2, near + 1) + shift;
    rows.nearD[k] = ring.Row(i + k - 2, near + 2) + shift;
  }
  for (std::int32_t k = 0; k < 3; ++k)
    rows.d[k] = ring.Row(i + k - 1, d) + shift;
  rows.g = ring.Row(i, g);
  kernels.interpolate(rows, missing, count);
}

void WriteRow(const TCFASample* cfa, TRGBPixel* out, const std::int32_t* missingEven,
              const std::int32_t* missingOdd, std::int32_t width) {
  std::int32_t c = 0;
  for (; c + 1 < width; c += 2) {
    out[c] = {missingEven[c / 2], cfa[c].G, cfa[c].C};
    out[c + 1] = {cfa[c + 1].C, cfa[c + 1].G, missingOdd[c / 2]};
  }
  if (c < width) out[c] = {missingEven[c / 2], cfa[c].G, cfa[c].C};
}

}  // namespace

bool DemosaicRows(const TRowKernels& kernels, TCFASample** cfa, TRGBPixel** out,
                  std::int32_t height, std::int32_t width) {
  TRing ring(height, width);
  std::int32_t nextD = 0, nextField = 0;
  for (std::int32_t i = 0; i < height; ++i) {
    for (; nextField <= std::min(i + 2, height - 1); ++nextField) {
      for (; nextD <= std::min(nextField + 1, height - 1); ++nextD)
        if (!BuildDifferences(ring, cfa[nextD], nextD, width)) return false;
      BuildFields(ring, kernels, nextField);
    }
    Interpolate(ring, kernels, i, kRCentre, kRNear, kDOdd, kGEven, -1, ring.MissingEven(),
                ring.Even());
    Interpolate(ring, kernels, i, kBCentre, kBNear, kDEven, kGOdd, 0, ring.MissingOdd(),
                ring.Odd());
    WriteRow(cfa[i], out[i], ring.MissingEven(), ring.MissingOdd(), width);
  }
  return true;
}

void DemosaicCFA(TCFASample** cfa, TRGBPixel** out, std::int32_t height, std::int32_t width) {
  // Pictures under 3 rows or columns, and samples outside 0..255 (never after a load), take the
  // plain reference: the row kernels rely on both.
  if (height < 3 || width < 3 || !DemosaicRows(SelectRowKernels(), cfa, out, height, width))
    DemosaicCFAReference(cfa, out, height, width);
}
