// The published PSNR table of the two linear methods, reproduced from our references: on the 24
// Kodak pictures with rggb, every pixel (no border left out), the mean over pictures of each
// channel's PSNR of the values before rounding (Malvar-He-Cutler clamped to 0..255, bilinear not;
// mirrored borders), as pytorch-debayer's evaluation gives them; on the 18 McMaster pictures the
// mean of the three channel means. And our own table, from the rounded bytes of all three
// methods (a little below the unrounded one), printed. Skips without the shared pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cfa/bilinear.h"
#include "cfa/malvar.h"
#include "cfa/menon.h"
#include "cfa/method.h"
#include "cfa/pattern.h"
#include "platform/picture_reader.h"
#include "tests/cfa/grid.h"
#include "tests/test_support.h"

namespace {

// Published means are given to two decimals; ours must lie within this of each.
constexpr double kTolerance = 0.006;

struct TChannels {
  double value[3] = {0, 0, 0};  // R, G, B
  double Mean() const { return (value[0] + value[1] + value[2]) / 3; }
};

// Per method: the mean over the folder's pictures of each channel's PSNR, of the values before
// rounding and of the rounded bytes.
struct TFolderTable {
  std::int32_t pictures = 0;
  std::map<std::string, TChannels> exact, rounded;
};

double Psnr(double squared_error_sum, std::size_t count) {
  return 10 * std::log10(255.0 * 255.0 / (squared_error_sum / static_cast<double>(count)));
}

Grid<TRGBPixel> ReadBmp(const std::string& path) {
  auto reader = OpenBmpReader(path);
  const std::int32_t h = reader->Height(), w = reader->Width();
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(w) * 3);
  std::uint8_t* line = bgr.data();
  Grid<TRGBPixel> picture(h, w);
  for (std::int32_t y = 0; y < h; ++y) {
    reader->ReadRows(&line, 1);
    for (std::int32_t x = 0; x < w; ++x)
      picture[y][x] = {bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]};
  }
  return picture;
}

// Adds each channel's PSNR of `out`, and of `exact` (h x w x 3, clamped to 0..255 when asked)
// when given.
void AddPicture(const Grid<TRGBPixel>& original, const Grid<TRGBPixel>& out,
                const std::vector<double>* exact, bool clamp, TChannels& rounded_sum,
                TChannels& exact_sum) {
  const std::int32_t h = original.Height(), w = original.Width();
  double exact_error[3] = {0, 0, 0}, rounded_error[3] = {0, 0, 0};
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const std::int32_t o[3] = {original[y][x].R, original[y][x].G, original[y][x].B};
      const std::int32_t r[3] = {out[y][x].R, out[y][x].G, out[y][x].B};
      for (int c = 0; c < 3; ++c) {
        rounded_error[c] += static_cast<double>(r[c] - o[c]) * (r[c] - o[c]);
        if (exact == nullptr) continue;
        double e = (*exact)[(static_cast<std::size_t>(y) * w + x) * 3 + c];
        if (clamp) e = e < 0 ? 0 : e > 255 ? 255 : e;
        exact_error[c] += (e - o[c]) * (e - o[c]);
      }
    }
  const std::size_t count = static_cast<std::size_t>(h) * w;
  for (int c = 0; c < 3; ++c) {
    rounded_sum.value[c] += Psnr(rounded_error[c], count);
    if (exact != nullptr) exact_sum.value[c] += Psnr(exact_error[c], count);
  }
}

// The table of the pictures STEM01.bmp .. of a folder of the shared corpus: bilinear and malvar
// from their references (the values before rounding and the rounded bytes), menon from its
// streamed kernel (the bytes, which are its reference's); null when a picture is absent.
std::unique_ptr<TFolderTable> FolderTable(const std::string& folder, const char* stem,
                                          std::int32_t count) {
  const TCfaPattern rggb = TCfaPattern::Parse("rggb");
  auto table = std::make_unique<TFolderTable>();
  for (std::int32_t i = 1; i <= count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/%s%02d.bmp", folder.c_str(), stem, i);
    const std::string path = testing_support::SharedImage(name);
    if (path.empty()) return nullptr;
    const Grid<TRGBPixel> original = ReadBmp(path);
    const std::int32_t h = original.Height(), w = original.Width();
    Grid<std::uint8_t> mosaic(h, w);
    for (std::int32_t y = 0; y < h; ++y)
      SamplePatternRow(rggb, y, original[y], mosaic[y], w);
    const TMosaicImage image{nullptr, mosaic.Rows()};
    std::vector<double> exact(static_cast<std::size_t>(h) * w * 3);
    Grid<TRGBPixel> out(h, w);
    BilinearReference(rggb, image, out.Rows(), h, w, exact.data());
    AddPicture(original, out, &exact, false, table->rounded["bilinear"], table->exact["bilinear"]);
    MalvarReference(rggb, image, out.Rows(), h, w, exact.data());
    AddPicture(original, out, &exact, true, table->rounded["malvar"], table->exact["malvar"]);
    ReconstructImage(*FindMethod("menon"), rggb, image, out.Rows(), h, w);
    AddPicture(original, out, nullptr, true, table->rounded["menon"], table->exact["menon"]);
    ++table->pictures;
  }
  for (auto* sums : {&table->exact, &table->rounded})
    for (auto& [method, channels] : *sums)
      for (double& v : channels.value)
        v /= table->pictures;
  return table;
}

// Prints the folder's table, rounded bytes first (the README's), and checks that rounding costs
// every channel of bilinear and malvar a little (here 0.003 to 0.02 dB: the rounding error, at
// most 1/2, adds about 1/12 to the squared error of every value computed).
void PrintAndCheckRounding(const char* name, const TFolderTable& table) {
  for (const char* method : {"bilinear", "malvar", "menon"}) {
    const TChannels& rounded = table.rounded.at(method);
    std::printf("%-8s %-8s  R %.2f  G %.2f  B %.2f  mean %.2f", name, method, rounded.value[0],
                rounded.value[1], rounded.value[2], rounded.Mean());
    if (std::string(method) == "menon") {
      std::printf("\n");
      continue;
    }
    const TChannels& exact = table.exact.at(method);
    std::printf("   (before rounding R %.4f  G %.4f  B %.4f  mean %.4f)\n", exact.value[0],
                exact.value[1], exact.value[2], exact.Mean());
    for (int c = 0; c < 3; ++c) {
      SCOPED_TRACE(std::string(name) + " " + method + " " + "RGB"[c]);
      EXPECT_GT(exact.value[c] - rounded.value[c], 0.001);
      EXPECT_LT(exact.value[c] - rounded.value[c], 0.03);
    }
  }
}

#define REQUIRE_TABLE(var, folder, stem, count)                               \
  const std::unique_ptr<TFolderTable> var = FolderTable(folder, stem, count); \
  if (var == nullptr) GTEST_SKIP() << "the shared pictures of " << (folder) << " are absent"

TEST(PublishedTable, KodakChannelMeansOfBilinearAndMalvarHeCutler) {
  REQUIRE_TABLE(table, "kodak", "kodim", 24);
  const struct {
    const char* method;
    double r, g, b;
  } kPublished[] = {{"bilinear", 28.18, 32.66, 28.86}, {"malvar", 33.84, 38.05, 33.53}};
  for (const auto& published : kPublished) {
    const TChannels& ours = table->exact.at(published.method);
    SCOPED_TRACE(published.method);
    EXPECT_NEAR(ours.value[0], published.r, kTolerance);
    EXPECT_NEAR(ours.value[1], published.g, kTolerance);
    EXPECT_NEAR(ours.value[2], published.b, kTolerance);
  }
  PrintAndCheckRounding("Kodak", *table);
}

TEST(PublishedTable, McMasterMeansOfBilinearAndMalvarHeCutler) {
  REQUIRE_TABLE(table, "mcmaster", "mcm", 18);
  EXPECT_NEAR(table->exact.at("bilinear").Mean(), 32.78, kTolerance);
  EXPECT_NEAR(table->exact.at("malvar").Mean(), 34.89, kTolerance);
  PrintAndCheckRounding("McMaster", *table);
}

}  // namespace
