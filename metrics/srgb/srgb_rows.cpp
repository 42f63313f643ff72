// The level of the kernels and their table; the pairs that differ gathered into dense runs
// (a block at a time), measured there, and spread back or summed; the definition's values for
// what the CIEDE2000 kernel leaves undecided.
#include "metrics/srgb/srgb_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "metrics/srgb/srgb_kernels.h"
#include "metrics/srgb/srgb_pixel.h"
#include "platform/errors.h"

namespace {

// Columns handed to the kernels at once.
constexpr std::int32_t kBlock = 256;

bool Avx2() {
  return SimdLevel() != TSimdLevel::Baseline;
}

void LabRun(const TRGBPixel* pixels, std::int32_t count, double* L, double* a, double* b) {
  if (Avx2()) return srgb_avx2::LabRun(pixels, count, L, a, b);
  srgb_baseline::LabRun(pixels, count, L, a, b);
}

// Any channel differs: the 12 bytes as one 8-byte and one 4-byte word.
bool Differ(const TRGBPixel& p, const TRGBPixel& q) {
  // The size check pins the pixel to the 12 bytes the two words read: 8 from its start and 4 at B.
  static_assert(sizeof(TRGBPixel) == 12);
  std::uint64_t p8, q8;
  std::uint32_t p4, q4;
  std::memcpy(&p8, &p, 8);
  std::memcpy(&q8, &q, 8);
  std::memcpy(&p4, &p.B, 4);
  std::memcpy(&q4, &q.B, 4);
  // Each XOR is zero only where every byte matches, and the OR joins both words, so one test
  // answers for all channels.
  return ((p8 ^ q8) | (p4 ^ q4)) != 0;
}

// One block's differing pairs, dense: their places, their Lab, their differences.
struct TDense {
  std::int32_t count = 0;
  // where[k] is the column, within the block, of the k-th differing pair. Every array holds kBlock
  // entries, so one block of up to 256 columns fits, and a TDense takes about 21 KB on its user's
  // stack.
  std::int32_t where[kBlock];
  TRGBPixel first[kBlock], second[kBlock];
  double lab[6][kBlock];  // L, a, b of the first, then of the second
  double value[kBlock];

  TLabRun First() const { return {lab[0], lab[1], lab[2]}; }
  TLabRun Second() const { return {lab[3], lab[4], lab[5]}; }
};

// The places where the pixels of a block differ (every place written, the count advanced where
// they differ: no branch), then those pixels.
void Gather(const TRGBPixel* p, const TRGBPixel* q, std::int32_t n, TDense& d) {
  std::int32_t m = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    // where[m] is written for every j and kept only if m then advances. With n = 4 and differences
    // at 1 and 3, where becomes {1, 3} and m becomes 2; since m never exceeds j, the write stays
    // in range.
    d.where[m] = j;
    m += Differ(p[j], q[j]) ? 1 : 0;
  }
  for (std::int32_t k = 0; k < m; ++k) {
    d.first[k] = p[d.where[k]];
    d.second[k] = q[d.where[k]];
  }
  d.count = m;
}

// p and q start at the block's first column, so where[k] indexes them directly; only the differing
// columns' Lab is copied.
void GatherLab(const TSrgbRow& p, const TSrgbRow& q, TDense& d) {
  for (std::int32_t k = 0; k < d.count; ++k) {
    const std::int32_t j = d.where[k];
    d.lab[0][k] = p.L[j];
    d.lab[1][k] = p.a[j];
    d.lab[2][k] = p.b[j];
    d.lab[3][k] = q.L[j];
    d.lab[4][k] = q.a[j];
    d.lab[5][k] = q.b[j];
  }
}

void ConvertLab(TDense& d) {
  LabRun(d.first, d.count, d.lab[0], d.lab[1], d.lab[2]);
  LabRun(d.second, d.count, d.lab[3], d.lab[4], d.lab[5]);
}

// The differences of the dense pairs from their Lab.
void Measure(TDeltaEKind kind, TDense& d) {
  if (kind == TDeltaEKind::kCIE76) {
    if (Avx2()) return srgb_avx2::DeltaE76Run(d.First(), d.Second(), d.count, d.value);
    return srgb_baseline::DeltaE76Run(d.First(), d.Second(), d.count, d.value);
  }
  std::int32_t undecided[kBlock];
  // left counts the dense indices written to undecided. Each of those pairs gets the definition's
  // value below, recomputed from its pixels and overwriting the kernel's value.
  const std::int32_t left =
      Avx2() ? srgb_avx2::DeltaE2000Run(d.First(), d.Second(), d.count, d.value, undecided)
             : srgb_baseline::DeltaE2000Run(d.First(), d.Second(), d.count, d.value, undecided);
  for (std::int32_t k = 0; k < left; ++k) {
    const std::int32_t i = undecided[k];
    d.value[i] = DeltaE2000OfPixels(d.first[i], d.second[i]);
  }
}

void Spread(const TDense& d, std::int32_t n, double* out) {
  // Equal pairs are absent from the dense run, so the block's slice is zeroed first and only the
  // differing columns are written over it; out is already offset to the block.
  std::fill(out, out + n, 0.0);
  for (std::int32_t k = 0; k < d.count; ++k)
    out[d.where[k]] = d.value[k];
}

// The running sum of the row continued with the block's values, in column order.
double Sum(const TDense& d, double sum) {
  // Only differing pairs are added; an equal pair's difference is 0, so leaving it out gives the
  // same sum.
  for (std::int32_t k = 0; k < d.count; ++k)
    sum += d.value[k];
  return sum;
}

// Runs `finish(dense, j, n)` on each block of the row, its dense pairs measured.
template <class TFinish>
void EachBlock(TDeltaEKind kind, const TSrgbRow& first, const TSrgbRow& second, std::int32_t width,
               TFinish finish) {
  // One TDense serves every block; Gather resets its count, so nothing carries over from the last
  // block.
  TDense d;
  for (std::int32_t j = 0; j < width; j += kBlock) {
    // The last block may be short: width 600 gives blocks of 256, 256 and 88. A width of 0 or less
    // runs no block and writes nothing.
    const std::int32_t n = std::min(width - j, kBlock);
    Gather(first.pixels + j, second.pixels + j, n, d);
    GatherLab(first.From(j), second.From(j), d);
    Measure(kind, d);
    finish(d, j, n);
  }
}

template <class TFinish>
void EachBlock(TDeltaEKind kind, const TRGBPixel* first, const TRGBPixel* second,
               std::int32_t width, TFinish finish) {
  TDense d;
  for (std::int32_t j = 0; j < width; j += kBlock) {
    const std::int32_t n = std::min(width - j, kBlock);
    Gather(first + j, second + j, n, d);
    // Without Lab rows to copy from, only the differing pixels are converted.
    ConvertLab(d);
    Measure(kind, d);
    finish(d, j, n);
  }
}

}  // namespace

const TXyzTable& XyzTable() {
  // The table is built once, on the first call; a function-local static is initialised only once,
  // even with threads.
  static const TXyzTable table = [] {
    using namespace srgb;
    TXyzTable t;
    for (std::int32_t v = 0; v < 256; ++v) {
      const double c = SrgbDecode(v);
      // Row v holds the channel's decoded value times its column of the matrix, as X, Y and Z
      // contributions, with a fourth 0 padding it to four doubles. v = 255 decodes to 1, so its R
      // entry is (0.412453, 0.212671, 0.019334, 0).
      const double R[4] = {kXR * c, kYR * c, kZR * c, 0};
      const double G[4] = {kXG * c, kYG * c, kZG * c, 0};
      const double B[4] = {kXB * c, kYB * c, kZB * c, 0};
      std::copy(R, R + 4, t.R[v]);
      std::copy(G, G + 4, t.G[v]);
      std::copy(B, B + 4, t.B[v]);
    }
    return t;
  }();
  return table;
}

void SrgbLabRow(const TRGBPixel* pixels, std::int32_t width, double* L, double* a, double* b) {
  LabRun(pixels, width, L, a, b);
}

void SrgbLabRowLike(const TSrgbRow& like, const TRGBPixel* pixels, std::int32_t width, double* L,
                    double* a, double* b) {
  TDense d;
  for (std::int32_t j = 0; j < width; j += kBlock) {
    const std::int32_t n = std::min(width - j, kBlock);
    // The new pixels go first, so d.first holds this row's differing pixels and their Lab lands in
    // lab[0..2].
    Gather(pixels + j, like.pixels + j, n, d);
    LabRun(d.first, d.count, d.lab[0], d.lab[1], d.lab[2]);
    // Like's Lab is copied over the whole block before the differing columns are written over it;
    // in the reverse order the copy would erase the converted values.
    std::copy(like.L + j, like.L + j + n, L + j);
    std::copy(like.a + j, like.a + j + n, a + j);
    std::copy(like.b + j, like.b + j + n, b + j);
    for (std::int32_t k = 0; k < d.count; ++k) {
      // where is relative to the block, so adding j restores the row's column.
      const std::int32_t i = j + d.where[k];
      L[i] = d.lab[0][k];
      a[i] = d.lab[1][k];
      b[i] = d.lab[2][k];
    }
  }
}

void SrgbDeltaERow(TDeltaEKind kind, const TSrgbRow& first, const TSrgbRow& second,
                   std::int32_t width, double* out) {
  EachBlock(kind, first, second, width,
            [&](const TDense& d, std::int32_t j, std::int32_t n) { Spread(d, n, out + j); });
}

void SrgbDeltaERow(TDeltaEKind kind, const TRGBPixel* first, const TRGBPixel* second,
                   std::int32_t width, double* out) {
  EachBlock(kind, first, second, width,
            [&](const TDense& d, std::int32_t j, std::int32_t n) { Spread(d, n, out + j); });
}

double SrgbDeltaERowSum(TDeltaEKind kind, const TSrgbRow& first, const TSrgbRow& second,
                        std::int32_t width) {
  double sum = 0;
  EachBlock(kind, first, second, width,
            [&](const TDense& d, std::int32_t, std::int32_t) { sum = Sum(d, sum); });
  return sum;
}

double SrgbDeltaERowSum(TDeltaEKind kind, const TRGBPixel* first, const TRGBPixel* second,
                        std::int32_t width) {
  double sum = 0;
  EachBlock(kind, first, second, width,
            [&](const TDense& d, std::int32_t, std::int32_t) { sum = Sum(d, sum); });
  return sum;
}

TLabRowBuffer::TLabRowBuffer(std::int32_t width)
    : width_(width),
      planes_(new (std::nothrow) double[3 * static_cast<std::size_t>(width > 0 ? width : 0)]) {
  if (planes_ == nullptr) throw EOutOfMemory();
}

TLabRowBuffer::~TLabRowBuffer() {
  delete[] planes_;
}

TSrgbRow TLabRowBuffer::Convert(const TRGBPixel* pixels) {
  return Convert(pixels, 0, width_);
}

TSrgbRow TLabRowBuffer::ConvertLike(const TSrgbRow& like, const TRGBPixel* pixels,
                                    std::int32_t first, std::int32_t end) {
  if (end > first) {
    // like, pixels and the planes are all moved to column first, so the converted columns line up.
    // The returned row starts at column 0, so callers index it by absolute column.
    SrgbLabRowLike(like.From(first), pixels + first, end - first, L() + first, a() + first,
                   b() + first);
  }
  return {pixels, L(), a(), b()};
}

TSrgbRow TLabRowBuffer::Convert(const TRGBPixel* pixels, std::int32_t first, std::int32_t end) {
  if (end > first) SrgbLabRow(pixels + first, end - first, L() + first, a() + first, b() + first);
  return {pixels, L(), a(), b()};
}
