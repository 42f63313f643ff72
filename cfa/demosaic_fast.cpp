// The fast reconstruction: the same D, gradient fields and two passes as the reference, worked
// through the picture a row at a time. Five image rows of D and of both fields stay in a ring of
// split rows (even and odd columns apart, mirrored borders copied beside each row), so every
// value is computed once while it sits in cache: for each output row the next rows of the mosaic
// are pulled and split into D and G, the next rows of the R field and the B field follow, then
// the R pass and the B pass of the row (weights, then estimates), then the output row, its G and
// C taken back from the split rows. Besides the ring (about 200 bytes per column) nothing is
// allocated: far less than the full-size D and fields of the reference (28 bytes per pixel).
//
// Output row i reads D of rows i - 3 .. i + 3 (the fields of rows i - 2 .. i + 2, each from D of
// the rows next to it), so a band of rows first .. end - 1 starts from mosaic row first - 3, or
// from row 0 at the top, where rows above the picture are mirrors of rows inside.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <vector>

#include "cfa/demosaic.h"
#include "cfa/demosaic_rows.h"
#include "cfa/neighbourhood.h"

namespace {

constexpr std::int32_t kPad = 16;  // elements beside each split row: mirrored copies, then slack
// Image rows in the ring: at output row i, D and G of rows i - 1 .. i + 3 and the fields of rows
// i - 2 .. i + 2.
constexpr std::int32_t kRing = 5;

// Split rows of one image row in the ring: 32-bit ones for the estimates, 16-bit ones for the
// gradient fields and the weights.
enum TWideRow { kDEven, kDOdd, kGEven, kGOdd, kWidePerSlot };  // as floats (exact)
enum TNarrowRow {
  kDEven16,
  kDOdd16,
  kRCentre,               // R field on even columns (3 x 3), three components
  kRNear = kRCentre + 3,  // R field on odd columns (5 x 5)
  kBNear = kRNear + 3,    // B field on even columns (5 x 5)
  kBCentre = kBNear + 3,  // B field on odd columns (3 x 3)
  kNarrowPerSlot = kBCentre + 3
};

class TRing {
 public:
  TRing(std::int32_t height, std::int32_t width)
      : height_(height),
        width_(width),
        even_((width + 1) / 2),
        odd_(width / 2),
        stride_(kPad + ((even_ + 15) / 16) * 16 + kPad),
        wide_(kRing * kWidePerSlot, stride_),
        missing_(2, stride_),
        narrow_(kRing * kNarrowPerSlot, stride_) {
    // Zero everywhere, so that lanes computed past the end of a row see harmless values.
    for (std::int32_t r = 0; r < wide_.Height(); ++r)
      std::fill(wide_[r], wide_[r] + stride_, 0.0f);
    for (std::int32_t r = 0; r < missing_.Height(); ++r)
      std::memset(missing_[r], 0, sizeof(std::int32_t) * stride_);
    for (std::int32_t r = 0; r < narrow_.Height(); ++r)
      std::memset(narrow_[r], 0, sizeof(std::int16_t) * stride_);
    // Which element each border element copies, per parity: left k = -kPad .. -1, then right
    // k = count .. count + kPad - 1.
    for (std::int32_t parity = 0; parity < 2; ++parity) {
      const std::int32_t count = parity == 0 ? even_ : odd_;
      for (std::int32_t p = 0; p < kPad; ++p) {
        mirrored_[parity][p] = Source(p - kPad, parity);
        mirrored_[parity][kPad + p] = Source(count + p, parity);
      }
    }
  }

  std::int32_t Even() const { return even_; }
  std::int32_t Odd() const { return odd_; }
  std::int32_t Stride() const { return stride_; }

  // The slots of image row r (0 .. height - 1) now hold its D and G, or its fields.
  void HoldDifferences(std::int32_t r) {
    assert(r >= 0 && r < height_);
    differences_[r % kRing] = r;
  }
  void HoldFields(std::int32_t r) {
    assert(r >= 0 && r < height_);
    fields_[r % kRing] = r;
  }

  // Split row `name` of image row `row` (mirrored into the picture first): D or G.
  float* Row(std::int32_t row, std::int32_t name) const {
    assert(differences_[Slot(row)] == MirrorIndex(row, height_));
    return wide_[Slot(row) * kWidePerSlot + name] + kPad;
  }
  // D in 16 bits, or a component row of a field.
  std::int16_t* Narrow(std::int32_t row, std::int32_t name) const {
    assert((name < kRCentre ? differences_ : fields_)[Slot(row)] ==
                  MirrorIndex(row, height_));
    return narrow_[Slot(row) * kNarrowPerSlot + name] + kPad;
  }
  TGradientRow Field(std::int32_t row, std::int32_t name) const {
    return {Narrow(row, name), Narrow(row, name + 1), Narrow(row, name + 2)};
  }
  std::int32_t* MissingEven() const { return missing_[0] + kPad; }
  std::int32_t* MissingOdd() const { return missing_[1] + kPad; }

  // Copies the mirrored border elements beside a split row of column parity `parity`.
  template <class T>
  void Mirror(T* row, std::int32_t parity) const {
    const std::int32_t count = parity == 0 ? even_ : odd_;
    const std::int32_t* source = mirrored_[parity];
    for (std::int32_t p = 0; p < kPad; ++p)
      row[p - kPad] = row[source[p]];
    for (std::int32_t p = 0; p < kPad; ++p)
      row[count + p] = row[source[kPad + p]];
  }

 private:
  std::int32_t Slot(std::int32_t row) const { return MirrorIndex(row, height_) % kRing; }
  // The element of the same parity that element k of a split row mirrors.
  std::int32_t Source(std::int32_t k, std::int32_t parity) const {
    return (MirrorIndex(2 * k + parity, width_) - parity) / 2;
  }

  std::int32_t height_, width_, even_, odd_, stride_;
  // The image row whose D and G, and whose fields, each slot holds (-1: none yet).
  std::int32_t differences_[kRing] = {-1, -1, -1, -1, -1};
  std::int32_t fields_[kRing] = {-1, -1, -1, -1, -1};
  TRowTable<float> wide_;
  TRowTable<std::int32_t> missing_;
  TRowTable<std::int16_t> narrow_;
  std::int32_t mirrored_[2][2 * kPad];
};

bool Is8Bit(std::int32_t bits) {
  return (bits & ~0xff) == 0;
}

// D and G of image row r, split by parity; the bitwise or of its samples.
std::int32_t BuildDifferences(TRing& ring, const TRowKernels& kernels, const TCFASample* cfa,
                              std::int32_t r, std::int32_t width) {
  ring.HoldDifferences(r);
  const TSplitRows rows = {ring.Row(r, kDEven), ring.Row(r, kDOdd),       ring.Row(r, kGEven),
                           ring.Row(r, kGOdd),  ring.Narrow(r, kDEven16), ring.Narrow(r, kDOdd16)};
  const std::int32_t bits = kernels.split(cfa, width, rows);
  ring.Mirror(rows.dEven, 0);
  ring.Mirror(rows.dOdd, 1);
  ring.Mirror(rows.dEven16, 0);
  ring.Mirror(rows.dOdd16, 1);
  return bits;
}

// Row r of the R field (forRed: 5 x 5 on odd columns, 3 x 3 on even ones) and of the B field.
void BuildFields(TRing& ring, const TRowKernels& kernels, std::int32_t r) {
  const std::int16_t* oddUp = ring.Narrow(r - 1, kDOdd16);
  const std::int16_t* oddMid = ring.Narrow(r, kDOdd16);
  const std::int16_t* oddDown = ring.Narrow(r + 1, kDOdd16);
  const std::int16_t* evenUp = ring.Narrow(r - 1, kDEven16);
  const std::int16_t* evenMid = ring.Narrow(r, kDEven16);
  const std::int16_t* evenDown = ring.Narrow(r + 1, kDEven16);
  ring.HoldFields(r);
  // Even column 2k reads odd columns 2k - 1 and 2k + 1, odd elements k - 1 and k.
  kernels.gradient3(oddUp - 1, oddMid - 1, oddDown - 1, ring.Field(r, kRCentre), ring.Even());
  kernels.gradient5(oddUp, oddMid, oddDown, ring.Field(r, kRNear), ring.Odd());
  kernels.gradient5(evenUp, evenMid, evenDown, ring.Field(r, kBNear), ring.Even());
  // Odd column 2k + 1 reads even columns 2k and 2k + 2, even elements k and k + 1.
  kernels.gradient3(evenUp, evenMid, evenDown, ring.Field(r, kBCentre), ring.Odd());
  for (std::int32_t n = 0; n < 3; ++n) {
    ring.Mirror(ring.Narrow(r, kRCentre + n), 0);
    ring.Mirror(ring.Narrow(r, kRNear + n), 1);
    ring.Mirror(ring.Narrow(r, kBNear + n), 0);
    ring.Mirror(ring.Narrow(r, kBCentre + n), 1);
  }
}

// One pass: the field rows on the pixels' own column parity (`centre`), those on the other
// parity (`near`), D and G, and `shift`, the element of the left neighbour of pixel 0 in the
// rows of the other parity (-1 for the R pass on even columns, 0 for the B pass on odd ones).
struct TPass {
  std::int32_t centre, near, d, g, shift;
  bool even;
};

constexpr TPass kRedPass = {kRCentre, kRNear, kDOdd, kGEven, -1, true};
constexpr TPass kBluePass = {kBCentre, kBNear, kDEven, kGOdd, 0, false};

// The neighbour weights of one pass. Each weight joins two pixels of the pass and is computed
// once for both: the right weight of pixel (i, k) is the left weight of (i, k + 1), its
// upper-right weight the lower-left weight of (i - 2, k + 1), its lower-right weight the
// upper-left weight of (i + 2, k + 1) (the same denominator, c and f exchanged). Rows are kept
// by image row before mirroring; element -1 of a row serves pixel 0. The first output row of a
// band also needs the upper-right weights of its row and the next, and the lower-right weights of
// the two rows above it.
class TPassWeights {
 public:
  TPassWeights(const TRing& ring, const TRowKernels& kernels, TPass pass, std::int32_t first)
      : ring_(ring),
        kernels_(kernels),
        pass_(pass),
        first_(first),
        count_(pass.even ? ring.Even() : ring.Odd()),
        rows_(7, ring.Stride()) {
    // Positive everywhere, so that lanes computed past the end of a row divide by no zero.
    for (std::int32_t r = 0; r < 7; ++r)
      std::fill(rows_[r], rows_[r] + ring.Stride(), 1.0f);
  }

  // The missing values of row i (field rows up to i + 2 complete), rows first, first + 1, ...
  void Estimate(std::int32_t i, std::int32_t* missing) {
    if (i == first_) {
      Anti(i), Anti(i + 1), Diag(i - 2), Diag(i - 1);
    }
    Anti(i + 2), Diag(i), Horizontal(i);
    assert(anti_[(i + 3) % 3] == i && anti_[(i + 5) % 3] == i + 2);
    assert(diag_[(i + 1) % 3] == i - 2 && diag_[(i + 3) % 3] == i);
    TEstimateRows rows;
    rows.upperLeft = DiagRow(i - 2) - 1;
    rows.left = HorizontalRow() - 1;
    rows.lowerLeft = AntiRow(i + 2) - 1;
    rows.upperRight = AntiRow(i);
    rows.right = HorizontalRow();
    rows.lowerRight = DiagRow(i);
    for (std::int32_t k = 0; k < 3; ++k)
      rows.d[k] = ring_.Row(i + k - 1, pass_.d) + pass_.shift;
    rows.g = ring_.Row(i, pass_.g);
    kernels_.estimate(rows, missing, count_);
  }

 private:
  float* HorizontalRow() const { return rows_[0] + kPad; }
  float* AntiRow(std::int32_t v) const { return rows_[1 + (v + 3) % 3] + kPad; }
  float* DiagRow(std::int32_t v) const { return rows_[4 + (v + 3) % 3] + kPad; }

  // Elements -1 .. count - 1 of w(1 + c[k] + 2 n[k + shift + 1] + f[k + 1]).
  void Compute(const std::int16_t* c, const std::int16_t* n, const std::int16_t* f, float* out) {
    kernels_.weights(c - 1, n + pass_.shift, f, out - 1, count_ + 1);
  }
  // Upper right of row v: c at (v, k), n at (v - 1, k + 1), f at (v - 2, k + 2).
  void Anti(std::int32_t v) {
    anti_[(v + 3) % 3] = v;
    const std::int32_t a = pass_.centre + 1, na = pass_.near + 1;
    Compute(ring_.Narrow(v, a), ring_.Narrow(v - 1, na), ring_.Narrow(v - 2, a), AntiRow(v));
  }
  // Lower right of row v: c at (v, k), n at (v + 1, k + 1), f at (v + 2, k + 2).
  void Diag(std::int32_t v) {
    diag_[(v + 3) % 3] = v;
    const std::int32_t d = pass_.centre + 2, nd = pass_.near + 2;
    Compute(ring_.Narrow(v, d), ring_.Narrow(v + 1, nd), ring_.Narrow(v + 2, d), DiagRow(v));
  }
  // Right of row i.
  void Horizontal(std::int32_t i) {
    Compute(ring_.Narrow(i, pass_.centre), ring_.Narrow(i, pass_.near),
            ring_.Narrow(i, pass_.centre), HorizontalRow());
  }

  const TRing& ring_;
  const TRowKernels& kernels_;
  TPass pass_;
  std::int32_t first_;
  std::int32_t count_;
  TRowTable<float> rows_;
  // The image row whose upper-right and whose lower-right weights each row holds.
  std::int32_t anti_[3] = {kNone, kNone, kNone};
  std::int32_t diag_[3] = {kNone, kNone, kNone};
  static constexpr std::int32_t kNone = -1000;
};

// The clamp (above 255 to 255, then below 0 to 0) on the estimated values; G and the sampled
// channel lie in 0..255 already.
void ClampMissing(std::int32_t* values, std::int32_t count) {
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t v = values[k];
    v = v > 255 ? 255 : v;
    values[k] = v < 0 ? 0 : v;
  }
}

// Output rows first .. end - 1 of a picture of at least 3 x 3 on the ring. A pulled row with a
// sample outside 0..255: with `refuse`, false at once (output rows written so far are the
// reconstruction's); otherwise a broken invariant (in the Release build the low 8 bits of its
// samples go on, so that every kernel stays inside its rows and tables).
bool DemosaicRing(const TRowKernels& kernels, std::int32_t height, std::int32_t width,
                  std::int32_t first, std::int32_t end, bool clamp, const TDemosaicRows& rows,
                  bool refuse) {
  assert(height >= 3 && width >= 3);
  assert(0 <= first && first <= end && end <= height);
  if (first >= end) return true;
  TRing ring(height, width);
  TPassWeights red(ring, kernels, kRedPass, first), blue(ring, kernels, kBluePass, first);
  std::vector<TCFASample> low8;
  std::int32_t nextD = std::max(first - 3, 0), nextField = std::max(first - 2, 0);
  [[maybe_unused]] std::int32_t pulled = nextD - 1;  // the order of the pulls, for the asserts
  for (std::int32_t i = first; i < end; ++i) {
    for (; nextField <= std::min(i + 2, height - 1); ++nextField) {
      for (; nextD <= std::min(nextField + 1, height - 1); ++nextD) {
        assert(nextD == pulled + 1);
        pulled = nextD;
        const TCFASample* cfa = rows.input(nextD);
        assert(cfa != nullptr);
        const bool samplesIn8Bits = Is8Bit(BuildDifferences(ring, kernels, cfa, nextD, width));
        if (samplesIn8Bits) continue;
        if (refuse) return false;
        assert(samplesIn8Bits);
        low8.assign(cfa, cfa + width);
        for (TCFASample& sample : low8)
          sample = {sample.G & 0xff, sample.C & 0xff};
        BuildDifferences(ring, kernels, low8.data(), nextD, width);
      }
      BuildFields(ring, kernels, nextField);
    }
    red.Estimate(i, ring.MissingEven());
    blue.Estimate(i, ring.MissingOdd());
    if (clamp) {
      ClampMissing(ring.MissingEven(), ring.Even());
      ClampMissing(ring.MissingOdd(), ring.Odd());
    }
    TRGBPixel* out = rows.output(i);
    assert(out != nullptr);
    const TMergeRows merge = {ring.Row(i, kDEven), ring.Row(i, kDOdd), ring.Row(i, kGEven),
                              ring.Row(i, kGOdd),  ring.MissingEven(), ring.MissingOdd()};
    kernels.merge(merge, out, width, rows.bypass_cache);
    if (rows.done) rows.done(i);
  }
  return true;
}

// Pictures under 3 rows or columns: the plain reference on the mosaic rows buffered here (rows
// of at most two pixels, or at most two rows), a chunk of output rows at a time. The reference
// on rows lo .. hi - 1 mirrors at lo and at hi; output rows three or more inside such a cut read
// nothing beyond it and are the whole picture's.
void DemosaicSmall(std::int32_t height, std::int32_t width, std::int32_t first, std::int32_t end,
                   bool clamp, const TDemosaicRows& rows) {
  constexpr std::int32_t kReach = 3;   // mosaic rows an output row reads on either side
  constexpr std::int32_t kChunk = 64;  // output rows at a time
  std::vector<TCFASample> held;        // mosaic rows heldFirst .. next - 1
  std::int32_t heldFirst = std::max(first - kReach, 0), next = heldFirst;
  for (std::int32_t a = first; a < end;) {
    const std::int32_t b = end - a > kChunk ? a + kChunk : end;
    const std::int32_t lo = std::max(a - kReach, 0);
    const std::int32_t hi = height - b > kReach ? b + kReach : height;
    assert(lo >= heldFirst && hi >= next);
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(lo - heldFirst) * width);
    heldFirst = lo;
    for (; next < hi; ++next) {
      const TCFASample* cfa = rows.input(next);
      assert(width == 0 || cfa != nullptr);
#ifndef NDEBUG
      std::int32_t bits = 0;
      for (std::int32_t c = 0; c < width; ++c)
        bits |= cfa[c].G | cfa[c].C;
      assert(Is8Bit(bits));
#endif
      held.insert(held.end(), cfa, cfa + width);
    }
    const std::int32_t count = hi - lo;
    std::vector<TCFASample*> mosaic(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
      mosaic[k] = held.data() + static_cast<std::ptrdiff_t>(k) * width;
    TRowTable<TRGBPixel> out(count, width);
    DemosaicCFAReference(mosaic.data(), out.Rows(), count, width);
    for (std::int32_t r = a; r < b; ++r) {
      TRGBPixel* to = rows.output(r);
      assert(width == 0 || to != nullptr);
      std::copy(out[r - lo], out[r - lo] + width, to);
      if (clamp) ClampRecoveredRow(to, width);
      if (rows.done) rows.done(r);
    }
    a = b;
  }
}

}  // namespace

void DemosaicStreamed(std::int32_t height, std::int32_t width, std::int32_t first_row,
                      std::int32_t end_row, bool clamp, const TDemosaicRows& rows) {
  assert(height >= 0 && width >= 0);
  assert(0 <= first_row && first_row <= end_row && end_row <= height);
  assert(rows.input && rows.output);
  if (height < 3 || width < 3)
    DemosaicSmall(height, width, first_row, end_row, clamp, rows);
  else
    DemosaicRing(SelectRowKernels(), height, width, first_row, end_row, clamp, rows, false);
}

void DemosaicCFA(TCFASample** cfa, TRGBPixel** out, std::int32_t height, std::int32_t width) {
  if (height >= 3 && width >= 3) {
    TDemosaicRows rows;
    rows.input = [cfa](std::int32_t r) { return cfa[r]; };
    rows.output = [out](std::int32_t r) { return out[r]; };
    // Pictures well beyond the caches are written past them.
    rows.bypass_cache = static_cast<std::int64_t>(height) * width * sizeof(TRGBPixel) > (32 << 20);
    if (DemosaicRing(SelectRowKernels(), height, width, 0, height, false, rows, true)) return;
  }
  DemosaicCFAReference(cfa, out, height, width);
}
