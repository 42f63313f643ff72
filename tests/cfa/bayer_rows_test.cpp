// The streamed Bayer methods (malvar, menon) with every kernel set of the machine against their
// plain references, bit for bit: every size from the least up to both sides of a vector's width,
// every Bayer phase, noise, extremes and period-2 and period-4 stripes (which drive the 16-bit
// sums to their ends); what they allocate against their streamed_bytes; the text for pictures
// too small.
#include "cfa/bayer_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cfa/method.h"
#include "cfa/pattern.h"
#include "simd/simd_level.h"
#include "tests/simd_cap.h"
#include "tests/cfa/grid.h"

// Every allocation of the test binary counted, for the bound of what a kernel allocates. The
// replacements take their memory from malloc and give it back with free, which g++ takes for a
// mismatch wherever it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> counted{0};
void* Counted(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) counted += size;
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = Counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = Counted(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Counted(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Counted(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using testing_support::TSimdCap;

const char* const kBayer[] = {"rggb", "bggr", "grbg", "gbrg"};

std::vector<TSimdLevel> Levels() {
  std::vector<TSimdLevel> levels = {TSimdLevel::Baseline};
  if (SimdLevelSupported(TSimdLevel::Avx2)) levels.push_back(TSimdLevel::Avx2);
  return levels;
}

using TContent = std::function<std::uint8_t(std::int32_t y, std::int32_t x)>;

std::vector<std::pair<std::string, TContent>> Contents(std::uint32_t seed) {
  auto random = std::make_shared<std::mt19937>(seed);
  return {
      {"noise", [random](auto, auto) { return static_cast<std::uint8_t>((*random)() & 0xff); }},
      {"extremes",
       [random](auto, auto) { return static_cast<std::uint8_t>((*random)() & 1 ? 255 : 0); }},
      {"columns of period 2", [](auto, auto x) { return static_cast<std::uint8_t>(x % 2 * 255); }},
      {"rows of period 2", [](auto y, auto) { return static_cast<std::uint8_t>(y % 2 * 255); }},
      {"columns of period 4",
       [](auto, auto x) { return static_cast<std::uint8_t>(x / 2 % 2 * 255); }},
      {"rows of period 4", [](auto y, auto) { return static_cast<std::uint8_t>(y / 2 % 2 * 255); }},
      {"checks of 2",
       [](auto y, auto x) { return static_cast<std::uint8_t>((y / 2 + x / 2) % 2 * 255); }},
  };
}

Grid<std::uint8_t> MosaicOf(std::int32_t height, std::int32_t width, const TContent& content) {
  Grid<std::uint8_t> mosaic(height, width);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x)
      mosaic[y][x] = content(y, x);
  return mosaic;
}

// The streamed kernel's rows, each input row handed over in a buffer of exactly its width.
Grid<TRGBPixel> Streamed(const TMethod& method, const TCfaPattern& pattern,
                         const Grid<std::uint8_t>& mosaic) {
  const std::int32_t h = mosaic.Height(), w = mosaic.Width();
  Grid<TRGBPixel> out(h, w, TRGBPixel{-1, -1, -1});
  std::vector<std::uint8_t> line(static_cast<std::size_t>(w));
  TMethodRows rows;
  rows.input = [&](std::int32_t row) {
    std::copy(mosaic[row], mosaic[row] + w, line.begin());
    TMosaicRow input;
    input.samples = line.data();
    return input;
  };
  rows.output = [&](std::int32_t row) { return out[row]; };
  method.streamed(pattern, h, w, rows);
  return out;
}

std::string FirstDifference(const Grid<TRGBPixel>& a, const Grid<TRGBPixel>& b) {
  for (std::int32_t y = 0; y < a.Height(); ++y)
    for (std::int32_t x = 0; x < a.Width(); ++x) {
      const std::int32_t va[3] = {a[y][x].R, a[y][x].G, a[y][x].B};
      const std::int32_t vb[3] = {b[y][x].R, b[y][x].G, b[y][x].B};
      for (int c = 0; c < 3; ++c)
        if (va[c] != vb[c]) {
          std::ostringstream text;
          text << "(" << y << ", " << x << ") "
               << "RGB"[c] << ": " << va[c] << " vs " << vb[c];
          return text.str();
        }
    }
  return "";
}

std::vector<std::pair<std::int32_t, std::int32_t>> Sizes() {
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
  for (std::int32_t h = 3; h <= 13; ++h)
    for (std::int32_t w = 3; w <= 13; ++w)
      sizes.emplace_back(h, w);
  // Both sides of one and two vectors of each width (elements are columns for malvar, columns of
  // one parity for menon).
  for (std::int32_t w : {15, 16, 17, 31, 32, 33, 34, 35, 63, 64, 65, 66, 67, 97}) {
    sizes.emplace_back(w % 7 + 3, w);
    sizes.emplace_back(w, w % 5 + 3);
  }
  sizes.emplace_back(41, 70);
  return sizes;
}

TEST(BayerRows, EveryKernelSetEqualsTheReferenceAtEverySizePhaseAndContent) {
  for (const char* name : {"malvar", "menon"}) {
    const TMethod& method = *FindMethod(name);
    std::uint32_t seed = 1;
    for (const char* phase : kBayer) {
      const TCfaPattern pattern = TCfaPattern::Parse(phase);
      for (const auto& [h, w] : Sizes())
        for (const auto& [kind, content] : Contents(seed++)) {
          const Grid<std::uint8_t> mosaic = MosaicOf(h, w, content);
          Grid<TRGBPixel> expected(h, w);
          method.reference(pattern, {nullptr, mosaic.Rows()}, expected.Rows(), h, w);
          for (TSimdLevel level : Levels()) {
            const TSimdCap cap(level);
            SCOPED_TRACE(std::string(name) + " on " + phase + ", " + kind + ", " +
                         std::to_string(w) + " x " + std::to_string(h) + " at level " +
                         std::to_string(static_cast<int>(level)));
            ASSERT_EQ(FirstDifference(Streamed(method, pattern, mosaic), expected), "");
          }
        }
    }
  }
}

// Everything the kernel allocates while it runs, against its streamed_bytes; the second run, so
// that what the first call of anything caches is not counted.
TEST(BayerRows, StreamedBytesBoundWhatTheKernelsAllocate) {
  const TCfaPattern pattern = TCfaPattern::Parse("grbg");
  for (const char* name : {"malvar", "menon"}) {
    const TMethod& method = *FindMethod(name);
    for (std::int32_t w : {3, 4, 33, 1000, 6001}) {
      const std::int32_t h = 12;
      const Grid<std::uint8_t> mosaic =
          MosaicOf(h, w, [](auto y, auto x) { return static_cast<std::uint8_t>(y * 7 + x); });
      Grid<TRGBPixel> out(h, w);
      std::vector<std::uint8_t*> rows_of(mosaic.Rows(), mosaic.Rows() + h);
      TMethodRows rows;
      rows.input = [&](std::int32_t row) {
        TMosaicRow input;
        input.samples = rows_of[static_cast<std::size_t>(row)];
        return input;
      };
      rows.output = [&](std::int32_t row) { return out[row]; };
      method.streamed(pattern, h, w, rows);
      counted = 0;
      counting = true;
      method.streamed(pattern, h, w, rows);
      counting = false;
      SCOPED_TRACE(std::string(name) + " at width " + std::to_string(w));
      EXPECT_GT(counted.load(), 0u);
      EXPECT_LE(counted.load(), method.streamed_bytes(pattern, h, w));
    }
  }
}

TEST(BayerRows, PicturesUnderThreeByThreeAreTooSmall) {
  const TCfaPattern pattern = TCfaPattern::Parse("bggr");
  const struct {
    std::int32_t h, w;
    const char* text;
  } kCases[] = {
      {0, 0, "a 0 × 0 picture is too small (3 × 3 at least)"},
      {2, 5, "a 5 × 2 picture is too small (3 × 3 at least)"},
      {5, 2, "a 2 × 5 picture is too small (3 × 3 at least)"},
      {1, 1000, "a 1000 × 1 picture is too small (3 × 3 at least)"},
      {3, 3, ""},
      {3, 1000, ""},
  };
  for (const char* name : {"malvar", "menon"})
    for (const auto& c : kCases)
      EXPECT_EQ(FindMethod(name)->too_small(pattern, c.h, c.w),
                *c.text ? std::string(name) + ": " + c.text : "");
}

}  // namespace
