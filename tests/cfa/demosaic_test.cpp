// The whole reconstruction: small and odd sizes, mirror symmetry at the edges, uniform
// pictures, and real pictures (one pixel checked by hand, the rest by recorded hashes).
#include "cfa/demosaic.h"

#include <gtest/gtest.h>

#include <random>

#include "cfa/gradients.h"
#include "cfa/interpolate.h"
#include "cfa/mosaic.h"
#include "cfa/neighbourhood.h"
#include "command/load_picture.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"
#include "tests/cfa/golden.h"
#include "tests/cfa/grid.h"
#include "tests/test_support.h"

namespace {

constexpr std::int32_t kUnwritten = -1000000;  // no reconstruction reaches it

// Builds a CFA grid of the picture's size through SampleMosaic. The checks below rely on each
// sample keeping G, plus R on odd columns and B on even ones. UnroundedWeightsB reads the colour
// difference as G minus C.
Grid<TCFASample> Mosaic(Grid<TRGBPixel>& original) {
  Grid<TCFASample> cfa(original.Height(), original.Width());
  SampleMosaic(original.Rows(), cfa.Rows(), original.Height(), original.Width());
  return cfa;
}

// Picks DemosaicCFAReference or DemosaicCFA by the flag. Both take the same row pointers and
// sizes, so every test can run the two on identical input.
Grid<TRGBPixel> Reconstruct(Grid<TCFASample>& cfa, bool reference) {
  // Every component starts at kUnwritten, so any component still holding it afterwards shows a
  // pixel the reconstruction skipped.
  Grid<TRGBPixel> out(cfa.Height(), cfa.Width(), TRGBPixel{kUnwritten, kUnwritten, kUnwritten});
  (reference ? DemosaicCFAReference : DemosaicCFA)(cfa.Rows(), out.Rows(), cfa.Height(),
                                                   cfa.Width());
  return out;
}

// Components are drawn in R, G, B order, row by row, because a braced initialiser evaluates left
// to right. So a given seed always yields the same picture.
Grid<TRGBPixel> RandomPicture(std::int32_t height, std::int32_t width, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> value(0, 255);
  Grid<TRGBPixel> picture(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      picture[r][c] = {value(random), value(random), value(random)};
  return picture;
}

// G and the sampled channel come back unchanged; every pixel is written.
void ExpectSamplesKept(Grid<TRGBPixel>& original, Grid<TRGBPixel>& out) {
  for (std::int32_t r = 0; r < out.Height(); ++r)
    for (std::int32_t c = 0; c < out.Width(); ++c) {
      // An ASSERT here returns only from this helper, so the calling test goes on to its next size
      // after a failure. The coordinates in the message tell which pixel broke.
      ASSERT_EQ(out[r][c].G, original[r][c].G) << r << "," << c;
      // The kept channel alternates with the column: column 3, being odd, must keep R and gain B,
      // while column 2 keeps B and gains R.
      if (c % 2)
        ASSERT_EQ(out[r][c].R, original[r][c].R) << r << "," << c;
      else
        ASSERT_EQ(out[r][c].B, original[r][c].B) << r << "," << c;
      // The channel that was not sampled must have been replaced; a value still at kUnwritten
      // means that pixel's missing colour was never computed.
      ASSERT_NE(c % 2 ? out[r][c].B : out[r][c].R, kUnwritten) << r << "," << c;
    }
}

TEST(Demosaic, EverySmallSizeStaysInsideAndKeepsTheSamples) {
  // Run under the sanitizer build: no index may leave a plane, even below 3 x 3.
  for (bool reference : {true, false})
    for (std::int32_t height = 1; height <= 5; ++height)
      for (std::int32_t width = 1; width <= 5; ++width) {
        // Seed 97 * height + width differs for each of the 25 sizes, since width never reaches 97.
        auto original = RandomPicture(height, width, 97 * height + width);
        auto cfa = Mosaic(original);
        auto out = Reconstruct(cfa, reference);
        ExpectSamplesKept(original, out);
      }
  // Single rows and single columns up to 17 pixels long go through the reference only. Seeds n and
  // n + 1 give the strip and its transposed counterpart different pixels.
  for (std::int32_t n : {1, 2, 3, 17}) {
    auto tall = RandomPicture(n, 1, n), wide = RandomPicture(1, n, n + 1);
    auto tallCfa = Mosaic(tall), wideCfa = Mosaic(wide);
    auto tallOut = Reconstruct(tallCfa, true), wideOut = Reconstruct(wideCfa, true);
    ExpectSamplesKept(tall, tallOut);
    ExpectSamplesKept(wide, wideOut);
  }
}

TEST(Demosaic, UniformPicturesComeBackExactly) {
  const TRGBPixel colours[] = {{0, 0, 0}, {255, 255, 255}, {200, 17, 90}, {3, 250, 128}};
  for (const TRGBPixel colour : colours)
    for (std::int32_t size : {1, 2, 3, 8, 13}) {
      // Width is size + 1, so no grid is square. The inner loop's c <= size walks all size + 1
      // columns.
      Grid<TRGBPixel> original(size, size + 1, colour);
      auto cfa = Mosaic(original);
      // Both implementations run on the one mosaic, and each must return every channel of every
      // pixel exactly, edges included.
      for (bool reference : {true, false}) {
        auto out = Reconstruct(cfa, reference);
        for (std::int32_t r = 0; r < size; ++r)
          for (std::int32_t c = 0; c <= size; ++c) {
            ASSERT_EQ(out[r][c].R, colour.R);
            ASSERT_EQ(out[r][c].G, colour.G);
            ASSERT_EQ(out[r][c].B, colour.B);
          }
      }
    }
}

// Edges are mirrors: the pixel in the first (or the last) column is reconstructed exactly as
// the same pixel in the interior of a plane and field reflected about it, every component of
// every entry copied unchanged.
TEST(Interpolation, EdgeColumnsReadAsMirrors) {
  // Samples, colour differences in -128..127 and gradient entries are filled in that order from
  // seed 11. They need not agree with each other, since only the mirror relation is checked.
  std::mt19937 random(11);
  std::uniform_int_distribution<std::int32_t> value(0, 255);
  const std::int32_t height = 5, width = 6;
  Grid<TCFASample> cfa(height, width);
  Grid<std::int32_t> plane(height, width);
  Grid<TGradients> field(height, width);
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      cfa[r][c] = {value(random), value(random)};
      plane[r][c] = value(random) - 128;
      field[r][c] = {value(random), value(random), value(random)};
    }
  struct Case {
    const char* name;
    std::int32_t col;     // edge pixel of row 2
    bool forRed;          // its pass
    std::int32_t centre;  // column of the same pixel in the reflected plane
  };
  // Column 0 is even and keeps B, so its pass is the red one; column 5 is odd and keeps R, so it
  // gets the blue pass. Each centre keeps its column's parity (2 even, 3 odd) and leaves at least
  // two columns on each side.
  const Case cases[] = {{"column 0", 0, true, 2}, {"last column", width - 1, false, 3}};
  for (const Case& k : cases) {
    Grid<TRGBPixel> out(height, width);
    InterpolateMissingColor(cfa.Rows(), out.Rows(), plane.Rows(), field.Rows(), height, width,
                            k.forRed);
    // The reflected grid is 2 * centre + 1 wide, so the centre column sits in its middle: 5
    // columns for column 0, 7 for the last column.
    const std::int32_t wide = 2 * k.centre + 1;
    Grid<TCFASample> cfa2(height, wide);
    Grid<std::int32_t> plane2(height, wide);
    Grid<TGradients> field2(height, wide);
    for (std::int32_t r = 0; r < height; ++r)
      for (std::int32_t c = 0; c < wide; ++c) {
        const std::int32_t offset = c > k.centre ? c - k.centre : k.centre - c;
        // For column 0 and centre 2 the source columns come out as 0..4 reading 2,1,0,1,2. For
        // column 5 and centre 3 they read 2,3,4,5,4,3,2. In both, the edge column is mirrored
        // without being repeated.
        const std::int32_t from = k.col == 0 ? offset : k.col - offset;
        cfa2[r][c] = cfa[r][from];
        plane2[r][c] = plane[r][from];
        field2[r][c] = field[r][from];
      }
    Grid<TRGBPixel> out2(height, wide);
    InterpolateMissingColor(cfa2.Rows(), out2.Rows(), plane2.Rows(), field2.Rows(), height, wide,
                            k.forRed);
    // Row 2 is two rows from each border of the 5-row grids, so the column edge is the only
    // difference between the two runs.
    EXPECT_EQ(out[2][k.col].R, out2[2][k.centre].R) << k.name;
    EXPECT_EQ(out[2][k.col].B, out2[2][k.centre].B) << k.name;
  }
}

TEST(Demosaic, ClampAboveThenBelow) {
  // 19 pixels: two runs of eight and a tail, values on both sides of 0..255.
  const std::int32_t width = 19;
  // Row 0 goes through ClampRecovered with a height of 1 and row 1 through ClampRecoveredRow, and
  // both rows must come out the same.
  Grid<TRGBPixel> image(2, width);
  for (std::int32_t r = 0; r < 2; ++r)
    for (std::int32_t c = 0; c < width; ++c)
      image[r][c] = {-1 - c, 250 + c, 0x1234 + 7 * c};
  ClampRecovered(image.Rows(), 1, width);
  ClampRecoveredRow(image[1], width);
  for (std::int32_t r = 0; r < 2; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      EXPECT_EQ(image[r][c].R, 0);
      EXPECT_EQ(image[r][c].G, c <= 5 ? 250 + c : 255);
      EXPECT_EQ(image[r][c].B, 255);
    }
}

// --- Real pictures -------------------------------------------------------------------------

struct Loaded {
  // Both start as empty 0 x 0 grids and are replaced by Load.
  Grid<TRGBPixel> original{0, 0};
  Grid<TCFASample> cfa{0, 0};
};

// Decodes the file, copies the bitmap into a working RGB grid, then samples the mosaic from that
// grid, so the original and the CFA share the picture's size.
Loaded Load(const std::string& path) {
  TBitmap bitmap;
  DecodePicture(path, bitmap);
  Loaded loaded;
  loaded.original = Grid<TRGBPixel>(bitmap.Height(), bitmap.Width());
  CopyBitmapToImage(bitmap, loaded.original.Rows(), bitmap.Height(), bitmap.Width());
  loaded.cfa = Mosaic(loaded.original);
  return loaded;
}

// The B-pass estimate at (i, j) with the weights kept in extended precision, unrounded.
std::int32_t UnroundedWeightsB(Grid<TCFASample>& cfa, std::int32_t i, std::int32_t j) {
  // Recomputes the B pass outside the code under test. (i, j) must be at least one pixel from
  // every edge, because the six neighbours below are read straight from the plane.
  const std::int32_t h = cfa.Height(), w = cfa.Width();
  Grid<std::int32_t> plane(h, w);
  for (std::int32_t r = 0; r < h; ++r)
    for (std::int32_t c = 0; c < w; ++c)
      plane[r][c] = cfa[r][c].G - cfa[r][c].C;
  Grid<TGradients> field(h, w);
  // The field is built for the B pass (forRed false) from the G minus C differences of every
  // pixel.
  ComputeGradientField(plane.Rows(), field.Rows(), h, w, false);
  using L = long double;
  // The weight is 1 / (1 + centre + 2 * near + far), with the near step counted twice. For
  // gradients 4, 3 and 10 this gives 1 / 21.
  auto weight = [](std::int32_t c, std::int32_t n, std::int32_t f) {
    return 1.0L / (1 + c + 2 * n + f);
  };
  // Each array holds five entries along its line through (i, j), with index 2 at (i, j) itself;
  // indices 0 and 1 lie on one side, 3 and 4 on the other.
  TGradients row[5], anti[5], diag[5];
  SampleRow(field.Rows(), row, i, j, 5, w);
  SampleAntiDiagonal(field.Rows(), anti, i, j, 5, h, w);
  SampleDiagonal(field.Rows(), diag, i, j, 5, h, w);
  const L wts[6] = {weight(diag[2].diagonal, diag[1].diagonal, diag[0].diagonal),
                    weight(row[2].horizontal, row[1].horizontal, row[0].horizontal),
                    weight(anti[2].antiDiagonal, anti[1].antiDiagonal, anti[0].antiDiagonal),
                    weight(anti[2].antiDiagonal, anti[3].antiDiagonal, anti[4].antiDiagonal),
                    weight(row[2].horizontal, row[3].horizontal, row[4].horizontal),
                    weight(diag[2].diagonal, diag[3].diagonal, diag[4].diagonal)};
  // The neighbours are the three pixels of column j - 1 and the three of column j + 1. Each is
  // paired with the weight of the direction leading to it.
  const std::int32_t d[6] = {plane[i - 1][j - 1], plane[i][j - 1], plane[i + 1][j - 1],
                             plane[i - 1][j + 1], plane[i][j + 1], plane[i + 1][j + 1]};
  L n = 0, s = 0;
  for (int k = 0; k < 6; ++k)
    n += d[k] * wts[k], s += wts[k];
  // The estimate is G minus the weighted mean of the neighbours' differences. Adding 0.5 before
  // the truncating cast rounds a positive result half up.
  return static_cast<std::int32_t>((cfa[i][j].G - n / s) + 0.5L);
}

TEST(DemosaicRealPicture, Kodim01PixelNeedsSinglePrecisionWeights) {
  REQUIRE_SHARED_IMAGE(path, "kodak/kodim01.bmp");
  Loaded p = Load(path);
  auto out = Reconstruct(p.cfa, true);
  // Clamped as in the hashed test, so the expected values are the final output at (282, 409).
  ClampRecovered(out.Rows(), out.Height(), out.Width());
  EXPECT_EQ(out[282][409].R, 111);
  EXPECT_EQ(out[282][409].G, 44);
  EXPECT_EQ(out[282][409].B, 26);
  // Extended-precision weights give 27 at this pixel, one above the reference's 26. The pixel
  // therefore pins down which precision the reference's weights use.
  EXPECT_EQ(UnroundedWeightsB(p.cfa, 282, 409), 27) << "unrounded weights would pass";
  ExpectSamplesKept(p.original, out);
}

// Every present picture of the list must have its recorded hash: a missing one fails, with the
// value to record. The whole-picture reconstruction and the streamed one in two bands both give
// it.
TEST(DemosaicRealPicture, RecordedHashesOfTheSharedPictures) {
  // Counts the pictures actually compared; if it stays 0, the test ends as skipped.
  int checked = 0;
  for (const TGolden& g : kGolden) {
    const std::string path = testing_support::SharedImage(g.picture);
    // An empty path means the picture is absent, and it is passed over without a failure.
    if (path.empty()) continue;
    Loaded p = Load(path);
    const std::int32_t h = p.cfa.Height(), w = p.cfa.Width();
    auto out = Reconstruct(p.cfa, false);
    ClampRecovered(out.Rows(), h, w);
    const std::uint64_t hash = RecoveredHash(out, h, w);
    // A zero entry marks a picture with no hash yet.
    if (g.hash == 0) {
      ADD_FAILURE() << g.picture << " has no recorded hash; it reconstructs to 0x" << std::hex
                    << hash;
      continue;
    }
    EXPECT_EQ(hash, g.hash) << g.picture;
    // Sentinel-filled like Reconstruct, so any row neither band writes changes the hash.
    Grid<TRGBPixel> streamed(h, w, TRGBPixel{kUnwritten, kUnwritten, kUnwritten});
    TDemosaicRows rows;
    // Callbacks hand out row pointers, one row at a time, into the loaded mosaic and the streamed
    // grid.
    rows.input = [&p](std::int32_t r) { return p.cfa[r]; };
    rows.output = [&streamed](std::int32_t r) { return streamed[r]; };
    // The second band starts at h / 3, where the first stops, so together the bands cover every
    // row. Their combined output must hash like the whole-picture run.
    DemosaicStreamed(h, w, 0, h / 3, true, rows);
    DemosaicStreamed(h, w, h / 3, h, true, rows);
    EXPECT_EQ(RecoveredHash(streamed, h, w), g.hash) << g.picture << " streamed in two bands";
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no shared picture present";
}

}  // namespace
