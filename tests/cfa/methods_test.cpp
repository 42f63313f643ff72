// Every method of the table on every pattern it takes: the streamed kernel equals the plain
// reference bit for bit on random mosaics of every small size and a few larger ones, asks for
// its rows and hands them out as the streamed form promises, and reconstructs flat pictures and
// pictures constant per channel exactly.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cfa/method.h"
#include "cfa/mosaic.h"
#include "cfa/pattern.h"
#include "tests/cfa/grid.h"

namespace {

// Patterns of every kind: stripe, the four Bayer phases, quad, X-Trans and written tiles of one,
// two and three rows; Pairs keeps only those each method accepts.
const std::vector<std::string> kPatterns = {"stripe", "rggb",    "bggr",      "grbg",
                                            "gbrg",   "quad",    "xtrans",    "RGB/GBR",
                                            "G/R/B",  "RGBG/GBRG", "GRGB/BGRG/RGBG"};

// A mosaic of both kinds, so that any pattern's method can read it.
struct TTestMosaic {
  TTestMosaic(std::int32_t height, std::int32_t width) : pairs(height, width), samples(height, width) {}
  Grid<TCFASample> pairs;
  Grid<std::uint8_t> samples;
  // Both row tables in one image; Rows is const yet hands out writable pointers, so a const mosaic
  // can still be passed.
  TMosaicImage Image() const { return {pairs.Rows(), samples.Rows()}; }
};

// The pairs are sampled for every pattern, the single samples only for tile patterns; for stripe
// they stay at the grid's zero fill.
TTestMosaic MosaicOf(const TCfaPattern& pattern, const Grid<TRGBPixel>& original) {
  TTestMosaic mosaic(original.Height(), original.Width());
  for (std::int32_t r = 0; r < original.Height(); ++r) {
    SampleMosaicRow(original[r], mosaic.pairs[r], original.Width());
    if (!pattern.IsStripe())
      SamplePatternRow(pattern, r, original[r], mosaic.samples[r], original.Width());
  }
  return mosaic;
}

// Both kinds are filled from independent draws whatever the pattern, so one mosaic serves any
// method; three draws per pixel in fixed order keep the stream reproducible from the seed.
TTestMosaic RandomMosaic(std::int32_t height, std::int32_t width, std::mt19937& random) {
  TTestMosaic mosaic(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      mosaic.pairs[r][c] = {static_cast<std::int32_t>(random() & 0xff),
                            static_cast<std::int32_t>(random() & 0xff)};
      mosaic.samples[r][c] = static_cast<std::uint8_t>(random() & 0xff);
    }
  return mosaic;
}

// The streamed kernel's rows, checked against its promises: inputs asked for in increasing
// order, each once; outputs in order, each once, done after output.
Grid<TRGBPixel> Streamed(const TMethod& method, const TCfaPattern& pattern,
                         const TTestMosaic& mosaic) {
  const std::int32_t h = mosaic.pairs.Height(), w = mosaic.pairs.Width();
  // Filled with -1, a value no reconstruction gives, so a pixel the kernel never writes shows up
  // as a difference against the reference.
  Grid<TRGBPixel> out(h, w, TRGBPixel{-1, -1, -1});
  std::int32_t next_input = 0, next_output = 0, next_done = 0;
  TMethodRows rows;
  // One buffer of each kind serves every input call, so a row pointer the kernel keeps past the
  // next call sees the next row's data.
  std::vector<TCFASample> pair_row(static_cast<std::size_t>(w));
  std::vector<std::uint8_t> sample_row(static_cast<std::size_t>(w));
  rows.input = [&](std::int32_t row) {
    EXPECT_EQ(row, next_input) << "input rows out of order";
    next_input = row + 1;
    // A fresh copy each call: the kernel may keep only what it copies.
    std::fill(pair_row.begin(), pair_row.end(), TCFASample{-7, -7});
    std::fill(sample_row.begin(), sample_row.end(), 0x5a);
    std::copy(mosaic.pairs[row], mosaic.pairs[row] + w, pair_row.begin());
    std::copy(mosaic.samples[row], mosaic.samples[row] + w, sample_row.begin());
    // Only the member of the pattern's kind is set: stripe methods read pairs, the others single
    // samples.
    TMosaicRow line;
    if (pattern.IsStripe()) {
      line.pairs = pair_row.data();
    } else {
      line.samples = sample_row.data();
    }
    return line;
  };
  rows.output = [&](std::int32_t row) {
    EXPECT_EQ(row, next_output) << "output rows out of order";
    next_output = row + 1;
    // The kernel writes straight into the result grid through this row pointer.
    return out[row];
  };
  rows.done = [&](std::int32_t row) {
    EXPECT_EQ(row, next_done);
    // A row may be done only while it is the last one handed out, so every output row is finished
    // before the next is asked for.
    EXPECT_EQ(row + 1, next_output);
    next_done = row + 1;
  };
  method.streamed(pattern, h, w, rows);
  EXPECT_EQ(next_output, h);
  EXPECT_EQ(next_done, h);
  // The kernel may stop reading before the last input row but never asks beyond it.
  EXPECT_LE(next_input, h);
  return out;
}

Grid<TRGBPixel> Reference(const TMethod& method, const TCfaPattern& pattern,
                          const TTestMosaic& mosaic) {
  Grid<TRGBPixel> out(mosaic.pairs.Height(), mosaic.pairs.Width());
  // The whole-image form gets both kinds of mosaic at once and writes every row in one call.
  method.reference(pattern, mosaic.Image(), out.Rows(), out.Height(), out.Width());
  return out;
}

// The first pixel where two reconstructions differ, as "(y, x) channel: a vs b", or empty.
std::string FirstDifference(const Grid<TRGBPixel>& a, const Grid<TRGBPixel>& b) {
  for (std::int32_t r = 0; r < a.Height(); ++r)
    for (std::int32_t c = 0; c < a.Width(); ++c) {
      const std::int32_t va[3] = {a[r][c].R, a[r][c].G, a[r][c].B};
      const std::int32_t vb[3] = {b[r][c].R, b[r][c].G, b[r][c].B};
      for (int k = 0; k < 3; ++k)
        if (va[k] != vb[k]) {
          std::ostringstream text;
          // "RGB"[k] picks the channel letter for the message.
          text << "(" << r << ", " << c << ") " << "RGB"[k] << ": " << va[k] << " vs " << vb[k];
          return text.str();
        }
    }
  // Empty means equal, which the tests compare against "" to see the message on failure.
  return "";
}

struct TPair {
  const TMethod* method;
  TCfaPattern pattern;
};

std::vector<TPair> Pairs() {
  std::vector<TPair> pairs;
  for (const TMethod& method : Methods())
    for (const std::string& name : kPatterns) {
      const TCfaPattern pattern = TCfaPattern::Parse(name);
      if (method.accepts(pattern)) pairs.push_back({&method, pattern});
    }
  return pairs;
}

// Every size from 0 x 0 to 12 x 12, empty and one-pixel images included, then six larger ones with
// odd and even sides and very thin shapes.
std::vector<std::pair<std::int32_t, std::int32_t>> Sizes() {
  std::vector<std::pair<std::int32_t, std::int32_t>> sizes;
  for (std::int32_t h = 0; h <= 12; ++h)
    for (std::int32_t w = 0; w <= 12; ++w)
      sizes.emplace_back(h, w);
  for (auto size : {std::pair{37, 29}, {64, 65}, {3, 100}, {100, 3}, {19, 48}, {48, 19}})
    sizes.push_back(size);
  return sizes;
}

// Lookup ignores case; an unknown name gives null; the default pattern is stripe, whose method is
// gradient, and X-Trans gets bilinear; neither of the two refuses its own kind, each refuses the
// other.
TEST(MethodTable, EveryMethodIsFoundByItsNameAndTheDefaultsAreTheWindowsAndBilinear) {
  for (const TMethod& method : Methods()) {
    EXPECT_EQ(FindMethod(method.name), &method);
    std::string upper = method.name;
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindMethod(upper), &method);
  }
  EXPECT_EQ(FindMethod("nearest"), nullptr);
  EXPECT_STREQ(DefaultMethod(TCfaPattern()).name, "gradient");
  EXPECT_STREQ(DefaultMethod(TCfaPattern::Parse("xtrans")).name, "bilinear");
  EXPECT_FALSE(FindMethod("gradient")->accepts(TCfaPattern::Parse("rggb")));
  EXPECT_FALSE(FindMethod("bilinear")->accepts(TCfaPattern()));
}

TEST(MethodTable, StreamedEqualsTheReferenceOnRandomMosaicsOfEverySize) {
  // One generator for all pairs and sizes, so a skipped size shifts every later mosaic; the fixed
  // seed makes each run draw the same ones.
  std::mt19937 random(20261217);
  for (const TPair& pair : Pairs()) {
    for (const auto& [h, w] : Sizes()) {
      SCOPED_TRACE(std::string(pair.method->name) + " on " + pair.pattern.Name() + ", " +
                   std::to_string(w) + " x " + std::to_string(h));
      // A non-empty message means the method refuses the size; it is checked to begin with the
      // method's name and ": a ", and the size is skipped.
      const std::string small = pair.method->too_small(pair.pattern, h, w);
      if (!small.empty()) {
        EXPECT_EQ(small.rfind(std::string(pair.method->name) + ": a ", 0), 0u) << small;
        continue;
      }
      const TTestMosaic mosaic = RandomMosaic(h, w, random);
      const Grid<TRGBPixel> streamed = Streamed(*pair.method, pair.pattern, mosaic);
      const Grid<TRGBPixel> reference = Reference(*pair.method, pair.pattern, mosaic);
      ASSERT_EQ(FirstDifference(streamed, reference), "");
      // Equality alone would pass two equally out-of-range results, so the reference's values are
      // also held to 0 .. 255.
      for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c)
          for (std::int32_t v : {reference[r][c].R, reference[r][c].G, reference[r][c].B})
            ASSERT_TRUE(v >= 0 && v <= 255) << "(" << r << ", " << c << ") " << v;
    }
  }
}

TEST(MethodTable, PicturesConstantPerChannelAreReconstructedExactly) {
  for (const TPair& pair : Pairs()) {
    for (const TRGBPixel colour : {TRGBPixel{7, 7, 7}, TRGBPixel{0, 255, 0},
                                   TRGBPixel{200, 13, 99}, TRGBPixel{255, 0, 255}}) {
      // An odd height and an even width, so every tile phase meets both borders.
      const std::int32_t h = 23, w = 30;
      Grid<TRGBPixel> original(h, w, colour);
      const TTestMosaic mosaic = MosaicOf(pair.pattern, original);
      SCOPED_TRACE(std::string(pair.method->name) + " on " + pair.pattern.Name());
      EXPECT_EQ(FirstDifference(Streamed(*pair.method, pair.pattern, mosaic), original), "");
      EXPECT_EQ(FirstDifference(Reference(*pair.method, pair.pattern, mosaic), original), "");
    }
  }
}

}  // namespace
