// The streamed bilinear reconstruction: the mosaic rows pass through a small ring (each copied in
// with its mirrored columns beside it; rows beyond the picture's edges are the ring's mirrored
// rows), and each output row is made as soon as the rows its windows reach have come.
//
// The next mosaic row is asked for one row early and brought into the caches while a row is
// worked on (a row stays valid until the next is asked for, and it is copied in before that).
//
// Bayer tiles take one kernel for every pixel: mirroring keeps a row's and a column's parity, so
// the mirrored border is the inside again and every pixel's window is its phase's 3 x 3 one. The
// means are taken on bytes, then widened into the TRGBPixel row.
//
// Other tiles: inside the picture (rin pixels from every edge, rin the largest radius of the
// unbounded tiling) a channel's radius, window and weights depend only on the pixel's tile phase.
// Each ring row is split into three masked planes (a colour's samples, 0 elsewhere), so that the
// weighted sum of a channel at radius r is the separable tent sum of its plane (or, for a plane
// few pixels read through few taps, the sum of those taps at those pixels); the mean is that sum
// over the phase's weight, divided by a multiplication, a block of columns at a time. The band of
// pixels within rin of an edge takes the window position by position, as the definition reads.
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>

#include "cfa/bilinear.h"
#include "cfa/bilinear_rows.h"
#include "cfa/bilinear_windows.h"
#include "cfa/neighbourhood.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "simd/simd_level.h"

namespace {

constexpr std::int32_t kPad = 64;  // elements beside each row: mirrored columns, then slack

// Bytes of a row of `width` elements of `size` bytes with kPad elements' room on each side,
// rounded up to whole cache lines.
std::size_t Stride(std::int32_t width, std::size_t size) {
  return ((static_cast<std::size_t>(width) + 2 * kPad) * size + 63) / 64 * 64;
}

// The (colour, radius) pairs whose tent sums a tile row's inside pixels read, and how many any
// tile row reads at most (3 colours, 4 radii).
struct TSumPlanes {
  static constexpr std::int32_t kMost = 12;
  std::int32_t count[TCfaPattern::kMaxTile] = {};
  TCfaColor colour[TCfaPattern::kMaxTile][kMost] = {};
  std::int32_t radius[TCfaPattern::kMaxTile][kMost] = {};

  std::int32_t Plane(std::int32_t ty, TCfaColor c, std::int32_t r) {
    for (std::int32_t k = 0; k < count[ty]; ++k)
      if (colour[ty][k] == c && radius[ty][k] == r) return k;
    colour[ty][count[ty]] = c;
    radius[ty][count[ty]] = r;
    return count[ty]++;
  }
  std::int32_t Most(std::int32_t tile_rows) const {
    std::int32_t most = 0;
    for (std::int32_t ty = 0; ty < tile_rows; ++ty)
      most = count[ty] > most ? count[ty] : most;
    return most;
  }
};

// What the kernel holds for a picture, in one block: for Bayer the ring; for other tiles the lanes'
// tables of the means, the ring (each mosaic row followed by its three masked planes), the colour
// rows, the tent's scratch, the widened samples and the sum planes.
struct TLayout {
  bool bayer = false;
  std::int32_t reach = 0;  // rows a window reaches above and below its pixel, at most
  std::int32_t ring = 0;   // mosaic rows held: 2 reach + 1
  std::int32_t tile_rows = 0;
  std::int32_t groups = 0;      // groups of eight pixels before the lanes repeat
  std::int32_t sum_planes = 0;  // planes of tent sums
  std::size_t stride = 0;       // a row of bytes
  std::size_t int_stride = 0;   // a row of 32-bit values

  std::size_t GroupBytes() const {
    return static_cast<std::size_t>(tile_rows) * static_cast<std::size_t>(groups) *
           sizeof(TMeanGroup);
  }
  std::size_t Bytes() const {
    if (bayer) return static_cast<std::size_t>(ring) * stride;
    return GroupBytes() + static_cast<std::size_t>(4 * ring + tile_rows) * stride +
           static_cast<std::size_t>(2 + sum_planes) * int_stride;
  }
};

// The layout for a picture (and the tile rows' sum planes, when asked for). The reach is the
// largest radius of any pixel, and of any tile phase inside (whose sums a row takes whole).
TLayout LayoutOf(const TCfaPattern& pattern, const TBilinearWindows& windows, std::int32_t width,
                 TSumPlanes* planes = nullptr) {
  TLayout layout;
  layout.bayer = pattern.IsBayer();
  std::int32_t largest = TBilinearWindows::kMaxRadius;  // a bound for pictures that do not fit
  windows.Fits(&largest);
  layout.tile_rows = pattern.TileRows();
  layout.groups = std::lcm(pattern.TileColumns(), 8) / 8;
  layout.stride = Stride(width, 1);
  layout.int_stride = Stride(width, sizeof(std::int32_t));
  if (!layout.bayer) {
    TSumPlanes local;
    TSumPlanes& p = planes != nullptr ? *planes : local;
    for (std::int32_t ty = 0; ty < pattern.TileRows(); ++ty)
      for (std::int32_t tx = 0; tx < pattern.TileColumns(); ++tx)
        for (TCfaColor c : {TCfaColor::R, TCfaColor::G, TCfaColor::B})
          if (pattern.At(ty, tx) != c) {
            const std::int32_t r = windows.InsideRadius(c, ty, tx);
            p.Plane(ty, c, r);
            largest = r > largest ? r : largest;
          }
    layout.sum_planes = p.Most(pattern.TileRows());
  }
  layout.reach = largest;
  layout.ring = 2 * largest + 1;
  return layout;
}

// One block for everything the kernel holds, 64-byte aligned, zeroed.
class TBlock {
 public:
  explicit TBlock(std::size_t bytes) : size_((bytes + 63) / 64 * 64) {
    EnsureFitsInMemory(size_);
    data_ = static_cast<std::uint8_t*>(std::aligned_alloc(64, size_ == 0 ? 64 : size_));
    if (data_ == nullptr) throw EOutOfMemory();
    std::memset(data_, 0, size_);
  }
  ~TBlock() { std::free(data_); }
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;
  std::uint8_t* Data() const { return data_; }

 private:
  std::size_t size_;
  std::uint8_t* data_ = nullptr;
};

// The ring of mosaic rows: row r (0 .. height - 1) in slot r % slots, columns -kPad .. -1 and
// width .. width + kPad - 1 beside it, the first `mirrored` of them the mirrored columns.
class TMosaicRing {
 public:
  TMosaicRing(std::uint8_t* block, std::int32_t slots, std::size_t stride, std::int32_t height,
              std::int32_t width, std::int32_t mirrored, const TMethodRows& rows)
      : block_(block),
        slots_(slots),
        stride_(stride),
        height_(height),
        width_(width),
        mirrored_(mirrored),
        rows_(rows) {}

  // Reads the mosaic rows up to `last` (at most the picture's last), in order, each once;
  // `split(row, held)` is called for each as it comes, with the row as the ring holds it.
  template <class TSplit>
  void ReadTo(std::int32_t last, TSplit&& split) {
    for (; next_ <= last && next_ < height_; ++next_) {
      std::uint8_t* row = Slot(next_);
      const std::uint8_t* samples = asked_ == next_ ? asked_samples_ : rows_.input(next_).samples;
      std::memcpy(row, samples, static_cast<std::size_t>(width_));
      for (std::int32_t k = 1; k <= mirrored_; ++k) {
        row[-k] = row[MirrorIndex(-k, width_)];
        row[width_ - 1 + k] = row[MirrorIndex(width_ - 1 + k, width_)];
      }
      split(next_, row);
    }
  }

  // Asks for the next row to read (when there is one), so that it can be brought into the
  // caches while a row is worked on; ReadTo copies it in. The row stays valid until the next
  // row is asked for, which ReadTo does only after the copy. Null when there is none.
  const std::uint8_t* Ask() {
    if (next_ >= height_) return nullptr;
    if (asked_ != next_) {
      asked_ = next_;
      asked_samples_ = rows_.input(next_).samples;
    }
    return asked_samples_;
  }

  // Asks for the next row and prefetches it whole.
  void Prefetch() {
    const std::uint8_t* ahead = Ask();
    for (std::int32_t x = 0; ahead != nullptr && x < width_; x += 64)
      __builtin_prefetch(ahead + x);
  }

  // Mosaic row `row` (-slots / 2 .. height - 1 + slots / 2, mirrored into the picture).
  const std::uint8_t* Row(std::int32_t row) const {
    const std::int32_t inside = MirrorIndex(row, height_);
    assert(inside < next_ && inside > next_ - 1 - slots_);
    return Slot(inside);
  }

 private:
  std::uint8_t* Slot(std::int32_t row) const {
    return block_ + static_cast<std::size_t>(row % slots_) * stride_ + kPad;
  }

  std::uint8_t* block_;
  std::int32_t slots_;
  std::size_t stride_;
  std::int32_t height_, width_, mirrored_;
  const TMethodRows& rows_;
  std::int32_t next_ = 0;
  std::int32_t asked_ = -1;  // the row asked for ahead, until it is read
  const std::uint8_t* asked_samples_ = nullptr;
};

void BayerStreamed(const TCfaPattern& pattern, const TLayout& layout, std::int32_t height,
                   std::int32_t width, const TMethodRows& rows) {
  const bool avx2 = SimdLevel() >= TSimdLevel::Avx2;
  TBlock block(layout.Bytes());
  TMosaicRing ring(block.Data(), layout.ring, layout.stride, height, width, 1, rows);
  for (std::int32_t y = 0; y < height; ++y) {
    ring.ReadTo(y + 1, [](std::int32_t, std::uint8_t*) {});
    const bool green_even = pattern.At(y, 0) == TCfaColor::G;
    const bool red_own = pattern.At(y, green_even ? 1 : 0) == TCfaColor::R;
    TRGBPixel* out = rows.output(y);
    if (avx2) {
      BayerPixelsAvx2(ring.Row(y - 1), ring.Row(y), ring.Row(y + 1), green_even, red_own, out,
                      width, ring.Ask());
    } else {
      ring.Prefetch();
      BayerPixelsPlain(ring.Row(y - 1), ring.Row(y), ring.Row(y + 1), green_even, red_own, out, 0,
                       width);
    }
    if (rows.done) rows.done(y);
  }
}

// masked[x] = samples[x] where colours[x] is `colour`, 0 elsewhere, and wide[x] = samples[x]:
// loops the compiler turns into vector code (the rows never overlap).
void MaskRow(const std::uint8_t* __restrict samples, const std::uint8_t* __restrict colours,
             std::uint8_t colour, std::uint8_t* __restrict masked, std::int32_t width) {
  for (std::int32_t x = 0; x < width; ++x)
    masked[x] = static_cast<std::uint8_t>(samples[x] & -static_cast<int>(colours[x] == colour));
}

void WidenRow(const std::uint8_t* __restrict samples, std::int32_t* __restrict wide,
              std::int32_t first, std::int32_t end) {
  for (std::int32_t x = first; x < end; ++x)
    wide[x] = samples[x];
}

// Division by a multiplication: floor(n / d) = (n * m) >> 30 with m = floor(2^30 / d) + 1, for
// every n with n * d < 2^30 (m * d - 2^30 lies in 1 .. d, so n * m / 2^30 exceeds n / d by less
// than 1 / d). A mean's numerator n = 2 * sum + weights is at most 511 * weights and its d =
// 2 * weights at most 2 * 5^4 inside (radius 4 at most): n * d < 2^30, and m < 2^32. A known
// sample is the mean of itself alone, weight 1.
std::uint32_t Multiplier(std::int32_t weights) {
  const std::uint64_t d = 2 * static_cast<std::uint64_t>(weights);
  assert(511 * static_cast<std::uint64_t>(weights) * d < (std::uint64_t{1} << kMeanShift));
  return static_cast<std::uint32_t>((std::uint64_t{1} << kMeanShift) / d + 1);
}

// A sum plane that few of a tile row's pixels read, through few taps: summed at those pixels
// only, a tap at a time, rather than by the tent over the whole row. Worth it when the taps per
// pixel of the row (taps / columns) cost less than the tent's 2 (2 r + 1) operations on eight
// lanes, taken as 16 taps < columns (4 r + 2); at most kSparseTaps taps.
constexpr std::int32_t kSparseTaps = 32;

struct TTap {
  std::int8_t dy, dx;
  std::int16_t weight;
};

struct TSparsePlane {
  bool sparse = false;
  std::int32_t phases = 0;
  std::int32_t tx[TCfaPattern::kMaxTile] = {};
  std::int32_t first_tap[TCfaPattern::kMaxTile + 1] = {};
  TTap taps[kSparseTaps] = {};
};

class TTileKernel {
 public:
  TTileKernel(const TCfaPattern& pattern, const TBilinearWindows& windows, std::int32_t height,
              std::int32_t width, const TMethodRows& rows)
      : pattern_(pattern),
        windows_(windows),
        height_(height),
        width_(width),
        rows_(rows),
        layout_(LayoutOf(pattern, windows, width, &planes_)),
        block_(layout_.Bytes()),
        ring_(block_.Data() + layout_.GroupBytes(), layout_.ring, 4 * layout_.stride, height, width,
              layout_.reach, rows) {
    for (std::int32_t ty = 0; ty < pattern.TileRows(); ++ty)
      for (std::int32_t tx = 0; tx < pattern.TileColumns(); ++tx)
        for (TCfaColor c : {TCfaColor::R, TCfaColor::G, TCfaColor::B})
          if (pattern.At(ty, tx) != c) inside_ = std::max(inside_, windows.InsideRadius(c, ty, tx));
    std::uint8_t* next = block_.Data();
    groups_ = reinterpret_cast<TMeanGroup*>(next);
    for (std::int32_t ty = 0; ty < pattern.TileRows(); ++ty) {
      MakeGroups(ty);
      for (std::int32_t k = 0; k < planes_.count[ty]; ++k)
        MakeSparse(ty, k);
    }
    next += layout_.GroupBytes() + static_cast<std::size_t>(4 * layout_.ring) * layout_.stride;
    // The colour rows, the masked planes' masks: colour[ty][x] = At(ty, x).
    for (std::int32_t ty = 0; ty < pattern.TileRows(); ++ty) {
      colours_[ty] = next + kPad;
      for (std::int32_t x = 0; x < width; ++x)
        colours_[ty][x] = static_cast<std::uint8_t>(pattern.At(ty, x));
      for (std::int32_t k = 1; k <= layout_.reach; ++k) {  // mirrored, as the ring's rows
        colours_[ty][-k] = colours_[ty][MirrorIndex(-k, width)];
        colours_[ty][width - 1 + k] = colours_[ty][MirrorIndex(width - 1 + k, width)];
      }
      next += layout_.stride;
    }
    const std::size_t int_stride = layout_.int_stride / sizeof(std::int32_t);
    auto* ints = reinterpret_cast<std::int32_t*>(next);
    vertical_ = ints + kPad;
    own_ = ints + int_stride + kPad;
    for (std::int32_t k = 0; k < layout_.sum_planes; ++k)
      sums_[k] = ints + static_cast<std::size_t>(2 + k) * int_stride + kPad;
    const bool avx2 = SimdLevel() >= TSimdLevel::Avx2;
    tent_ = avx2 ? TentSumsAvx2 : TentSumsPlain;
    avx2_ = avx2;
  }

  void Run() {
    const std::int32_t first = inside_, end = width_ - inside_;
    for (std::int32_t y = 0; y < height_; ++y) {
      ring_.ReadTo(y + layout_.reach,
                   [this](std::int32_t row, std::uint8_t* held) { Split(row, held); });
      ring_.Prefetch();
      TRGBPixel* out = rows_.output(y);
      // The rows of the output row's windows, mirrored into the picture, and their colours.
      for (std::int32_t dy = -layout_.reach; dy <= layout_.reach; ++dy) {
        const std::int32_t my = MirrorIndex(y + dy, height_);
        window_rows_[layout_.reach + dy] = ring_.Row(my);
        window_colours_[layout_.reach + dy] = colours_[my % pattern_.TileRows()];
      }
      if (y >= inside_ && y < height_ - inside_ && first < end) {
        Inside(y, out, first, end);
        for (std::int32_t x = 0; x < first; ++x)
          out[x] = Border(y, x);
        for (std::int32_t x = end; x < width_; ++x)
          out[x] = Border(y, x);
      } else {
        for (std::int32_t x = 0; x < width_; ++x)
          out[x] = Border(y, x);
      }
      if (rows_.done) rows_.done(y);
    }
  }

 private:
  // Tile row ty's sources of each channel (0: the own samples, then its sum planes) and the
  // lanes' tables of its groups of eight pixels from column rin.
  void MakeGroups(std::int32_t ty) {
    std::int32_t(&count)[3] = source_count_[ty];
    for (std::int32_t c = 0; c < 3; ++c) {
      count[c] = 1;
      for (std::int32_t k = 0; k < planes_.count[ty]; ++k)
        if (static_cast<std::int32_t>(planes_.colour[ty][k]) == c)
          source_plane_[ty][c][count[c]++] = k;
    }
    for (std::int32_t g = 0; g < layout_.groups; ++g) {
      TMeanGroup& group = groups_[ty * layout_.groups + g];
      for (std::int32_t lane = 0; lane < 8; ++lane) {
        const std::int32_t tx = (inside_ + 8 * g + lane) % pattern_.TileColumns();
        for (TCfaColor colour : {TCfaColor::R, TCfaColor::G, TCfaColor::B}) {
          const auto c = static_cast<std::int32_t>(colour);
          std::int32_t source = 0, weights = 1;
          if (pattern_.At(ty, tx) != colour) {
            const std::int32_t r = windows_.InsideRadius(colour, ty, tx);
            const std::int32_t plane = planes_.Plane(ty, colour, r);
            for (std::int32_t s = 1; s < count[c]; ++s)
              if (source_plane_[ty][c][s] == plane) source = s;
            weights = 0;
            for (std::int32_t dy = -r; dy <= r; ++dy)
              for (std::int32_t dx = -r; dx <= r; ++dx)
                if (pattern_.At(ty + dy + 8 * pattern_.TileRows(),
                                tx + dx + 8 * pattern_.TileColumns()) == colour)
                  weights += (r + 1 - (dy < 0 ? -dy : dy)) * (r + 1 - (dx < 0 ? -dx : dx));
          }
          group.weights[c][lane] = weights;
          group.multipliers[c][lane] = Multiplier(weights);
          for (std::int32_t s = 0; s < kMeanSources; ++s)
            group.masks[c][s][lane] = s == source && s > 0 ? -1 : 0;
        }
      }
    }
  }

  // Whether plane k of tile row ty is better summed tap by tap, and its taps by phase.
  void MakeSparse(std::int32_t ty, std::int32_t k) {
    TSparsePlane& plane = sparse_[ty][k];
    const TCfaColor colour = planes_.colour[ty][k];
    const std::int32_t r = planes_.radius[ty][k];
    const std::int32_t rows = pattern_.TileRows(), columns = pattern_.TileColumns();
    std::int32_t taps = 0;
    for (std::int32_t tx = 0; tx < columns; ++tx) {
      if (pattern_.At(ty, tx) == colour || windows_.InsideRadius(colour, ty, tx) != r) continue;
      plane.tx[plane.phases] = tx;
      plane.first_tap[plane.phases] = taps;
      ++plane.phases;
      for (std::int32_t dy = -r; dy <= r; ++dy)
        for (std::int32_t dx = -r; dx <= r; ++dx)
          if (pattern_.At(ty + dy + 8 * rows, tx + dx + 8 * columns) == colour) {
            if (taps == kSparseTaps) return;  // too many: the tent
            const auto weight = (r + 1 - (dy < 0 ? -dy : dy)) * (r + 1 - (dx < 0 ? -dx : dx));
            plane.taps[taps++] = {static_cast<std::int8_t>(dy), static_cast<std::int8_t>(dx),
                                  static_cast<std::int16_t>(weight)};
          }
    }
    plane.first_tap[plane.phases] = taps;
    plane.sparse = 16 * taps < columns * (4 * r + 2);
  }

  // Plane k of tile row ty, summed tap by tap at its phases' pixels from .. end - 1: a strided
  // pass per tap, its row and weight fixed.
  void SparseSums(std::int32_t ty, std::int32_t k, std::int32_t from, std::int32_t end) {
    const TSparsePlane& plane = sparse_[ty][k];
    const std::int32_t columns = pattern_.TileColumns();
    std::int32_t* sums = sums_[k];
    for (std::int32_t p = 0; p < plane.phases; ++p) {
      const std::int32_t start = from + ((plane.tx[p] - from % columns) + columns) % columns;
      for (std::int32_t t = plane.first_tap[p]; t < plane.first_tap[p + 1]; ++t) {
        const TTap tap = plane.taps[t];
        const std::uint8_t* row = window_rows_[layout_.reach + tap.dy] + tap.dx;
        const std::int32_t weight = tap.weight;
        if (t == plane.first_tap[p]) {
          for (std::int32_t x = start; x < end; x += columns)
            sums[x] = weight * row[x];
        } else {
          for (std::int32_t x = start; x < end; x += columns)
            sums[x] += weight * row[x];
        }
      }
    }
  }

  // The masked planes of a ring row lie after its mosaic row, a stride each.
  const std::uint8_t* Masked(std::int32_t row, TCfaColor c) const {
    return ring_.Row(row) + static_cast<std::size_t>(1 + static_cast<int>(c)) * layout_.stride;
  }

  // The masked planes of a mosaic row as it comes into the ring.
  void Split(std::int32_t row, std::uint8_t* samples) {
    const std::uint8_t* colours = colours_[row % pattern_.TileRows()];
    for (TCfaColor c : {TCfaColor::R, TCfaColor::G, TCfaColor::B})
      MaskRow(samples, colours, static_cast<std::uint8_t>(c),
              samples + static_cast<std::size_t>(1 + static_cast<int>(c)) * layout_.stride, width_);
  }

  // Pixels first .. end - 1 of an output row whose windows lie inside the picture.
  void Inside(std::int32_t y, TRGBPixel* out, std::int32_t first, std::int32_t end) {
    const std::int32_t ty = y % pattern_.TileRows();
    const std::uint8_t* rows[TSumPlanes::kMost][2 * TBilinearWindows::kMaxRadius + 1];
    for (std::int32_t k = 0; k < planes_.count[ty]; ++k) {
      const std::int32_t r = planes_.radius[ty][k];
      for (std::int32_t dy = -r; dy <= r; ++dy)
        rows[k][r + dy] = Masked(y + dy, planes_.colour[ty][k]);
    }
    TMeanRows means;
    for (std::int32_t c = 0; c < 3; ++c) {
      means.count[c] = source_count_[ty][c];
      means.source[c][0] = own_;
      for (std::int32_t s = 1; s < means.count[c]; ++s)
        means.source[c][s] = sums_[source_plane_[ty][c][s]];
    }
    const TMeanGroup* groups = groups_ + ty * layout_.groups;
    // A block of columns at a time, so that the sums are still in the first-level cache when the
    // means read them.
    constexpr std::int32_t kColumns = 1024;  // a multiple of 8: each block starts a group
    WidenRow(ring_.Row(y), own_, first, end);
    for (std::int32_t from = first; from < end; from += kColumns) {
      const std::int32_t to = std::min(end, from + kColumns);
      for (std::int32_t k = 0; k < planes_.count[ty]; ++k)
        if (sparse_[ty][k].sparse)
          SparseSums(ty, k, from, to);
        else
          tent_(rows[k], planes_.radius[ty][k], vertical_, sums_[k], from, to);
      if (avx2_)
        TileMeansAvx2(means, groups, layout_.groups, out, first, from, to);
      else
        TileMeansPlain(means, groups, layout_.groups, out, first, from, to);
    }
  }

  // A pixel near an edge, position by position: the radius from the windows, every position of
  // the window mapped into the picture (the rows by window_rows_, the columns by the mirrored
  // columns beside each row).
  TRGBPixel Border(std::int32_t y, std::int32_t x) const {
    const std::int32_t reach = layout_.reach;
    const auto own = static_cast<std::uint8_t>(window_colours_[reach][x]);
    std::int32_t v[3];
    for (TCfaColor c : {TCfaColor::R, TCfaColor::G, TCfaColor::B}) {
      const auto colour = static_cast<std::uint8_t>(c);
      if (own == colour) {
        v[colour] = window_rows_[reach][x];
        continue;
      }
      const std::int32_t r = windows_.Radius(c, y, x);
      std::int32_t sum = 0, weights = 0;
      for (std::int32_t dy = -r; dy <= r; ++dy) {
        const std::uint8_t* row = window_rows_[reach + dy] + x;
        const std::uint8_t* colours = window_colours_[reach + dy] + x;
        const std::int32_t wy = r + 1 - (dy < 0 ? -dy : dy);
        for (std::int32_t dx = -r; dx <= r; ++dx) {
          const std::int32_t w = colours[dx] == colour ? wy * (r + 1 - (dx < 0 ? -dx : dx)) : 0;
          sum += w * row[dx];
          weights += w;
        }
      }
      v[colour] = (2 * sum + weights) / (2 * weights);
    }
    return {v[0], v[1], v[2]};
  }

  const TCfaPattern& pattern_;
  const TBilinearWindows& windows_;
  std::int32_t height_, width_;
  const TMethodRows& rows_;
  TSumPlanes planes_;
  TLayout layout_;
  TBlock block_;
  TMosaicRing ring_;
  std::int32_t inside_ = 0;       // rin
  TMeanGroup* groups_ = nullptr;  // [tile row][group]
  TSparsePlane sparse_[TCfaPattern::kMaxTile][TSumPlanes::kMost];
  std::int32_t source_count_[TCfaPattern::kMaxTile][3] = {};
  std::int32_t source_plane_[TCfaPattern::kMaxTile][3][kMeanSources] = {};
  std::uint8_t* colours_[TCfaPattern::kMaxTile] = {};
  std::int32_t* vertical_ = nullptr;
  std::int32_t* own_ = nullptr;  // the output row's samples, widened
  // The mosaic rows and colour rows of the output row's windows, rows y - reach .. y + reach.
  const std::uint8_t* window_rows_[2 * TBilinearWindows::kMaxRadius + 1] = {};
  const std::uint8_t* window_colours_[2 * TBilinearWindows::kMaxRadius + 1] = {};
  std::int32_t* sums_[TSumPlanes::kMost] = {};
  void (*tent_)(const std::uint8_t* const*, std::int32_t, std::int32_t*, std::int32_t*,
                std::int32_t, std::int32_t) = nullptr;
  bool avx2_ = false;
};

}  // namespace

std::uint64_t BilinearStreamedBytes(const TCfaPattern& pattern, std::int32_t height,
                                    std::int32_t width) {
  if (pattern.IsStripe()) return 0;
  const TBilinearWindows windows(pattern, height, width);
  return (LayoutOf(pattern, windows, width).Bytes() + 63) / 64 * 64;
}

void BilinearStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                      const TMethodRows& rows) {
  const std::string small = BilinearTooSmall(pattern, height, width);
  if (!small.empty()) throw std::invalid_argument(small);
  const TBilinearWindows windows(pattern, height, width);
  if (pattern.IsBayer()) {
    BayerStreamed(pattern, LayoutOf(pattern, windows, width), height, width, rows);
  } else {
    TTileKernel(pattern, windows, height, width, rows).Run();
  }
}
