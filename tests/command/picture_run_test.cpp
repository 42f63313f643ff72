// The streamed run with several (pattern, method) pairs: pair by pair, the values are the
// measures over the whole original and the whole reconstruction that ReconstructImage makes of
// the whole mosaic, and the files are those pictures' views and heat maps, bit for bit, on
// awkward sizes, the samples, and methods that ask for any number of rows ahead (up to the whole
// picture); pairs on one pattern share its mosaic file; a picture too small for a method fails
// that pair alone; a decode failing part way fails every pair and leaves no file; an observer
// sees every pair's rows, and one that throws ends the run.
#include "command/picture_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "cfa/bilinear.h"
#include "command/load_picture.h"
#include "command/measures.h"
#include "command/memory_budget.h"
#include "command/transform.h"
#include "command/views.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "tests/platform/jpeg_craft.h"
#include "tests/test_support.h"
#include "whole_picture.h"

namespace {

namespace fs = std::filesystem;

// A method for the run's sake: grey pixels of each sample (the stripe's G), handed back only once
// `kAhead` rows beyond have been asked for, the rows kept in a ring of its own.
template <std::int32_t kAhead>
void GreyStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                  const TMethodRows& rows) {
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<std::vector<std::uint8_t>> kept(kAhead + 1, std::vector<std::uint8_t>(w));
  std::int32_t asked = 0;
  for (std::int32_t r = 0; r < height; ++r) {
    for (; asked < height && asked <= r + kAhead; ++asked) {
      const TMosaicRow row = rows.input(asked);
      std::vector<std::uint8_t>& into = kept[static_cast<std::size_t>(asked % (kAhead + 1))];
      for (std::size_t c = 0; c < w; ++c)
        into[c] = pattern.IsStripe() ? static_cast<std::uint8_t>(row.pairs[c].G) : row.samples[c];
    }
    TRGBPixel* out = rows.output(r);
    const std::vector<std::uint8_t>& from = kept[static_cast<std::size_t>(r % (kAhead + 1))];
    for (std::size_t c = 0; c < w; ++c)
      out[c] = {from[c], from[c], from[c]};
    if (rows.done) rows.done(r);
  }
}

void GreyReference(const TCfaPattern& pattern, const TMosaicImage& mosaic, TRGBPixel** out,
                   std::int32_t height, std::int32_t width) {
  for (std::int32_t r = 0; r < height; ++r)
    for (std::int32_t c = 0; c < width; ++c) {
      const std::int32_t s = pattern.IsStripe() ? mosaic.pairs[r][c].G : mosaic.samples[r][c];
      out[r][c] = {s, s, s};
    }
}

bool Any(const TCfaPattern&) {
  return true;
}
std::string AnySize(const TCfaPattern&, std::int32_t, std::int32_t) {
  return "";
}
std::uint64_t Rows(const TCfaPattern&, std::int32_t, std::int32_t width) {
  return 64 * (static_cast<std::uint64_t>(width) + 1);
}

// The picture whole: its reference holds it.
void HeldStreamed(const TCfaPattern& pattern, std::int32_t height, std::int32_t width,
                  const TMethodRows& rows) {
  StreamedByReference(GreyReference, pattern, height, width, rows);
}

template <std::int32_t kAhead>
const TMethod kGrey = {"grey",  "grey", "every pattern",      Any,
                       AnySize, Rows,   GreyStreamed<kAhead>, GreyReference};
const TMethod kHeld = {
    "held",       "grey, the picture held", "every pattern", Any, AnySize, Rows, HeldStreamed,
    GreyReference};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Encoded(const TBitmap& bitmap) {
  const std::vector<std::uint8_t> bytes = EncodeBmp(bitmap);
  return std::string(bytes.begin(), bytes.end());
}

TBitmap Bitmap24(std::int32_t height, std::int32_t width) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width, height);
  return bitmap;
}

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// The pattern's mosaic of a whole picture, and its view.
struct TWholeMosaic {
  std::vector<std::vector<TCFASample>> pair_rows;
  std::vector<std::vector<std::uint8_t>> sample_rows;
  std::vector<TCFASample*> pairs;
  std::vector<std::uint8_t*> samples;
  TBitmap view;

  TWholeMosaic(const TCfaPattern& pattern, TRGBPixel** original, std::int32_t h, std::int32_t w)
      : view(Bitmap24(h, w)) {
    const std::size_t width = static_cast<std::size_t>(w);
    for (std::int32_t r = 0; r < h; ++r) {
      pair_rows.emplace_back(width);
      sample_rows.emplace_back(width);
    }
    for (std::int32_t r = 0; r < h; ++r) {
      pairs.push_back(pair_rows[r].data());
      samples.push_back(sample_rows[r].data());
      SampleMosaicRowOf(pattern, r, original[r], pairs[r], samples[r], w);
      PaintMosaicViewRow(pattern, r, {pairs[r], samples[r]}, view.ScanLine(r), w);
    }
  }
  TMosaicImage Image(const TCfaPattern& pattern) {
    return pattern.IsStripe() ? TMosaicImage{pairs.data(), nullptr}
                              : TMosaicImage{nullptr, samples.data()};
  }
};

class PictureRunTest : public ::testing::Test {
 protected:
  PictureRunTest()
      : root_(fs::temp_directory_path() / ("mosaiclab-pairs-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~PictureRunTest() override { fs::remove_all(root_); }

  // A picture with smooth parts, edges and texture, as a 24-bit BMP.
  std::string Picture(const std::string& name, std::int32_t width, std::int32_t height) {
    TBitmap bitmap = Bitmap24(height, width);
    std::uint32_t noise = 99;
    for (std::int32_t r = 0; r < height; ++r)
      for (std::int32_t c = 0; c < width; ++c) {
        noise = noise * 1103515245u + 12345u;
        std::uint8_t* p = bitmap.ScanLine(r) + 3 * c;
        p[0] = static_cast<std::uint8_t>(c * 9 + (noise >> 28));
        p[1] = static_cast<std::uint8_t>(c > width / 2 ? 220 - 3 * r : 30 + (noise >> 27));
        p[2] = static_cast<std::uint8_t>(r * 13 + c * 5);
      }
    const std::string path = (root_ / name).string();
    SaveBmpFile(bitmap, path);
    return path;
  }

  // Runs `picture` through every pair at once, saving everything, and compares each pair with
  // the whole pictures.
  void ExpectTheWholePictures(const std::string& picture, const std::vector<TRunPair>& pairs,
                              const std::vector<const TMeasure*>& measures = DefaultMeasures(),
                              std::int32_t border = kDefaultBorder) {
    SCOPED_TRACE(picture);
    SCOPED_TRACE(border);
    const fs::path dir = root_ / "saved";
    fs::remove_all(dir);
    fs::create_directories(dir);
    TPictureRunSettings settings;
    settings.pairs = pairs;
    settings.save_dir = dir.string();
    settings.error_map = true;
    settings.pair_names = true;
    settings.measures = measures;
    settings.border = border;
    const TPictureResult result = RunPicture(picture, settings);
    ASSERT_TRUE(result.decoded) << result.pairs.at(0).error;
    ASSERT_EQ(result.pairs.size(), pairs.size());

    TBitmap decoded;
    DecodePicture(FullPath(picture), decoded);
    const std::int32_t h = decoded.Height(), w = decoded.Width();
    EXPECT_EQ(result.height, h);
    EXPECT_EQ(result.width, w);
    TRowTable<TRGBPixel> original(h, w), recovered(h, w);
    CopyBitmapToImage(decoded, original.Rows(), h, w);
    std::set<std::string> files = {SaveName(picture) + ".original.bmp"};
    EXPECT_EQ(ReadFile(SavedFilePath(dir.string(), picture, "original")), Encoded(decoded));

    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const TRunPair& pair = pairs[i];
      const TPairResult& got = result.pairs[i];
      SCOPED_TRACE(pair.Name());
      TWholeMosaic mosaic(pair.pattern, original.Rows(), h, w);
      const std::string mosaic_kind = SavedKind(TSavedImage::kMosaic, pair, true);
      files.insert(SaveName(picture) + "." + mosaic_kind + ".bmp");
      EXPECT_EQ(ReadFile(SavedFilePath(dir.string(), picture, mosaic_kind)), Encoded(mosaic.view));
      const std::string too_small = pair.method->too_small(pair.pattern, h, w);
      if (!too_small.empty()) {
        EXPECT_TRUE(got.failed);
        EXPECT_EQ(got.error, too_small);
        for (const auto& value : got.values)
          EXPECT_FALSE(value.has_value());
        continue;
      }
      ReconstructImage(*pair.method, pair.pattern, mosaic.Image(pair.pattern), recovered.Rows(), h,
                       w);
      TBitmap view = Bitmap24(h, w), map;
      whole_picture::PaintRecoveredView(view, recovered.Rows(), h, w);
      whole_picture::PaintDeltaEMap(original.Rows(), recovered.Rows(), h, w, map);
      for (const TSavedImage image : {TSavedImage::kRecovered, TSavedImage::kDeltaE}) {
        const std::string kind = SavedKind(image, pair, true);
        files.insert(SaveName(picture) + "." + kind + ".bmp");
        EXPECT_EQ(ReadFile(SavedFilePath(dir.string(), picture, kind)),
                  Encoded(image == TSavedImage::kRecovered ? view : map))
            << kind;
      }
      std::string first_error;
      for (std::size_t m = 0; m < settings.measures.size(); ++m) {
        const TMeasure& measure = *settings.measures[m];
        try {
          const long double value =
              RunMeasure(measure, original.Rows(), recovered.Rows(), h, w, border);
          ASSERT_TRUE(got.values[m].has_value()) << measure.caption;
          EXPECT_EQ(*got.values[m], value) << measure.caption;  // to the bit
        } catch (const Exception& e) {
          EXPECT_FALSE(got.values[m].has_value()) << measure.caption;
          if (first_error.empty()) first_error = e.Message() + ".";
        }
      }
      EXPECT_EQ(got.error, first_error);
      EXPECT_EQ(got.failed, !first_error.empty());
    }
    EXPECT_EQ(FilesIn(dir), files);  // one mosaic a pattern, no temporary file left
  }

  // Every method of the table on each of these patterns it takes, and the test's own.
  static std::vector<TRunPair> EveryPair() {
    std::vector<TRunPair> pairs;
    for (const char* name : {"stripe", "rggb", "gbrg", "quad", "xtrans", "RGB/GBR"}) {
      const TCfaPattern pattern = ParsePattern(name);
      for (const TMethod& method : Methods())
        if (method.accepts(pattern)) pairs.push_back(MakePair(pattern, method));
    }
    pairs.push_back({ParsePattern("rggb"), &kGrey<15>});
    pairs.push_back({ParsePattern("stripe"), &kHeld});
    return pairs;
  }

  fs::path root_;
};

TEST_F(PictureRunTest, EveryPairIsItsWholePictureOnAwkwardSizes) {
  for (auto [width, height] :
       {std::pair{1, 1}, {2, 5}, {5, 2}, {3, 3}, {6, 10}, {7, 7}, {33, 17}, {64, 300}, {301, 70}})
    ExpectTheWholePictures(
        Picture("p" + std::to_string(width) + "x" + std::to_string(height) + ".bmp", width, height),
        EveryPair());
}

// The PSNRs that share one pass's channel sums and the measures that share one conversion to
// sRGB Lab give their own accumulators' values, whichever of them are chosen, in any order, inside
// any border.
TEST_F(PictureRunTest, SharedPassesGiveEachMeasuresOwnValue) {
  const auto named = [](std::initializer_list<const char*> columns) {
    std::vector<const TMeasure*> measures;
    for (const char* column : columns)
      measures.push_back(MeasureOfColumn(column));
    return measures;
  };
  std::vector<const TMeasure*> all;
  for (const TMeasure& measure : kMeasures)
    all.push_back(&measure);
  const std::vector<std::vector<const TMeasure*>> choices = {
      all,
      named({"Zipper", "CPSNR", "G Plane", "DE76"}),
      named({"DE2000", "PSNR_B", "DE76", "Color"}),
      named({"PSNR_R", "Zipper", "DE2000", "MeanDCIELab"}),
  };
  const std::vector<TRunPair> pairs = {DefaultPair(),
                                       MakePair(ParsePattern("rggb"), ParseMethod("malvar"))};
  for (auto [width, height] : {std::pair{1, 1}, {5, 2}, {7, 7}, {12, 12}, {33, 17}, {64, 40}})
    for (const std::int32_t border : {0, 3, 5})
      for (const auto& measures : choices)
        ExpectTheWholePictures(
            Picture("p" + std::to_string(width) + "x" + std::to_string(height) + ".bmp", width,
                    height),
            pairs, measures, border);
}

TEST_F(PictureRunTest, EveryPairIsItsWholePictureOnTheSamples) {
  for (const auto& entry : fs::directory_iterator(MOSAICLAB_SAMPLES))
    if (entry.path().extension() != ".md")
      ExpectTheWholePictures(entry.path().string(), EveryPair());
}

// However many rows ahead a method asks for (the ring holds 15 beyond the row handed back for a
// pair; the rest are the pair's own copies), on a picture taller than every ring, alone or beside
// pairs that ask for few.
TEST_F(PictureRunTest, MethodsThatAskForAnyNumberOfRowsAhead) {
  const std::string picture = Picture("tall.bmp", 37, 203);
  const TCfaPattern rggb = ParsePattern("rggb");
  for (const TMethod* method :
       {&kGrey<0>, &kGrey<14>, &kGrey<15>, &kGrey<16>, &kGrey<40>, &kHeld}) {
    SCOPED_TRACE(method->name);
    ExpectTheWholePictures(picture, {{rggb, method}});
    ExpectTheWholePictures(picture,
                           {{ParsePattern("stripe"), &kGrey<0>}, {rggb, method}, DefaultPair()});
  }
}

TEST_F(PictureRunTest, SavedNamesWithAndWithoutPairs) {
  const TRunPair tile = ParsePair("GRB/BGR:bilinear");
  const struct {
    TSavedImage image;
    const TRunPair pair;
    bool pair_names;
    const char* kind;
  } cases[] = {
      {TSavedImage::kOriginal, tile, true, "original"},
      {TSavedImage::kMosaic, DefaultPair(), false, "mosaic"},
      {TSavedImage::kRecovered, DefaultPair(), false, "recovered"},
      {TSavedImage::kDeltaE, DefaultPair(), false, "deltae"},
      {TSavedImage::kMosaic, DefaultPair(), true, "stripe.mosaic"},
      {TSavedImage::kMosaic, tile, true, "GRB-BGR.mosaic"},
      {TSavedImage::kRecovered, tile, true, "GRB-BGR.bilinear.recovered"},
      {TSavedImage::kDeltaE, DefaultPair(), true, "stripe.gradient.deltae"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SavedKind(c.image, c.pair, c.pair_names), c.kind);
  EXPECT_EQ(SavedFilePath("out/", "in/a.b.jpg", "stripe.mosaic"), "out/a.b.stripe.mosaic.bmp");
}

// A 1 x 1 picture: the window's pair runs (its measures have no region), bilinear does not begin;
// both mosaics are saved, as the window saves a mosaic before any Demosaic.
TEST_F(PictureRunTest, APictureTooSmallForAMethodFailsThatPairAlone) {
  const std::string picture = Picture("dot.bmp", 1, 1);
  TPictureRunSettings settings;
  settings.pairs = {DefaultPair(), ParsePair("rggb:bilinear")};
  settings.save_dir = (root_ / "saved").string();
  settings.pair_names = true;
  fs::create_directories(settings.save_dir);
  const TPictureResult result = RunPicture(picture, settings);
  ASSERT_TRUE(result.decoded);
  EXPECT_EQ(result.pairs[0].error, "Invalid floating point operation.");
  EXPECT_EQ(result.pairs[1].error, "bilinear: a 1 × 1 picture is too small for pattern rggb");
  EXPECT_EQ(FilesIn(settings.save_dir),
            (std::set<std::string>{"dot.original.bmp", "dot.rggb.mosaic.bmp",
                                   "dot.stripe.gradient.recovered.bmp", "dot.stripe.mosaic.bmp"}));

  // No pair that begins: the picture is still read whole and its mosaic saved.
  fs::remove_all(settings.save_dir);
  fs::create_directories(settings.save_dir);
  settings.pairs = {ParsePair("rggb:bilinear")};
  const TPictureResult alone = RunPicture(picture, settings);
  EXPECT_TRUE(alone.decoded);
  EXPECT_EQ(alone.pairs.at(0).error, result.pairs[1].error);
  EXPECT_EQ(FilesIn(settings.save_dir),
            (std::set<std::string>{"dot.original.bmp", "dot.rggb.mosaic.bmp"}));
}

TEST_F(PictureRunTest, ADecodeFailingPartWayFailsEveryPairAndLeavesNoFile) {
  std::vector<std::uint8_t> bad_scan = jpeg_craft::Craft({.progressive = true, .scans = 2});
  bad_scan[bad_scan.size() - 6] = 5;  // the second scan broken: the header reads, no row comes
  const std::string picture = (root_ / "bad.jpg").string();
  std::ofstream(picture, std::ios::binary)
      .write(reinterpret_cast<const char*>(bad_scan.data()),
             static_cast<std::streamsize>(bad_scan.size()));
  TPictureRunSettings settings;
  settings.pairs = {DefaultPair(), ParsePair("rggb:bilinear"), {ParsePattern("quad"), &kGrey<3>}};
  settings.save_dir = (root_ / "saved").string();
  settings.error_map = true;
  settings.pair_names = true;
  fs::create_directories(settings.save_dir);
  const TPictureResult result = RunPicture(picture, settings);
  EXPECT_FALSE(result.decoded);
  ASSERT_EQ(result.pairs.size(), 3u);
  for (const TPairResult& pair : result.pairs) {
    EXPECT_TRUE(pair.failed);
    EXPECT_EQ(pair.error.rfind("JPEG error #", 0), 0u) << pair.error;
    EXPECT_EQ(pair.error, result.pairs[0].error);
    EXPECT_EQ(pair.values.size(), settings.measures.size());
    for (const auto& value : pair.values)
      EXPECT_FALSE(value.has_value());
  }
  EXPECT_TRUE(FilesIn(settings.save_dir).empty());
}

// Whether this process runs libjpeg's plain float inverse DCT, which can raise the "invalid"
// flag inside a decode; else the test runs again in a fresh process that does (the library picks
// its code once).
bool InPlainIdctProcess(const char* test) {
  const char* forced = std::getenv("JSIMD_FORCENONE");
  if (forced != nullptr && std::string(forced) == "1") return true;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string command =
      "JSIMD_FORCENONE=1 '" + self + "' --gtest_filter=" + test + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << test << " failed with the plain inverse DCT";
  return false;
}

// A fault the decode raised is found only once its last row is out, when every file has had
// all its rows: the picture fails with it and none of its files is kept.
TEST_F(PictureRunTest, AFaultFoundAfterTheLastRowLeavesNoFile) {
  if (!InPlainIdctProcess("PictureRunTest.AFaultFoundAfterTheLastRow*")) return;
  const std::vector<std::uint8_t> extreme = jpeg_craft::ExtremeCoefficients();
  const std::string picture = (root_ / "extreme.jpg").string();
  std::ofstream(picture, std::ios::binary)
      .write(reinterpret_cast<const char*>(extreme.data()),
             static_cast<std::streamsize>(extreme.size()));
  TPictureRunSettings settings;
  settings.save_dir = (root_ / "saved").string();
  settings.error_map = true;
  fs::create_directories(settings.save_dir);
  const TPictureResult result = RunPicture(picture, settings);
  EXPECT_FALSE(result.decoded);
  EXPECT_EQ(result.pairs.at(0).error, "Invalid floating point operation.");
  EXPECT_TRUE(FilesIn(settings.save_dir).empty());
}

// A JPEG the decoder completes is measured as it made it, its warnings in the result; a clean
// one has none.
TEST_F(PictureRunTest, TheDecodersWarningsGoWithTheResult) {
  std::ifstream in(testing_support::Fixture("jpeg/cmyk-13x9.jpg"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"whole.jpg", whole, {}},
      {"cut.jpg",
       whole.substr(0, 500),  // inside the scan
       {"Premature end of JPEG file", "Corrupt JPEG data: premature end of data segment"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string picture = (root_ / c.name).string();
    std::ofstream(picture, std::ios::binary) << c.bytes;
    const TPictureResult result = RunPicture(picture, TPictureRunSettings{});
    EXPECT_TRUE(result.decoded);
    EXPECT_FALSE(result.Failed()) << result.pairs[0].ErrorText();
    EXPECT_EQ(result.warnings, c.warnings);
  }
}

// Keeps every pair's rows as they pass (pairs come from their own threads).
class TPairRecorder : public TPictureObserver {
 public:
  void Begin(std::int32_t height, std::int32_t width, const std::vector<TRunPair>& pairs) override {
    width_ = width;
    (void)height;
    views.resize(pairs.size());
    names.clear();
    for (const TRunPair& pair : pairs)
      names.push_back(pair.Name());
  }
  void Row(const TPictureRow& row) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t bytes = 3 * static_cast<std::size_t>(width_);
    TViews& kept = views.at(row.pair);
    EXPECT_EQ(row.row, static_cast<std::int32_t>(kept.recovered.size()));
    kept.original.emplace_back(row.original, row.original + bytes);
    kept.mosaic.emplace_back(row.mosaic, row.mosaic + bytes);
    kept.recovered.emplace_back(row.recovered, row.recovered + bytes);
    if (row.heat_map != nullptr) kept.heat_map.emplace_back(row.heat_map, row.heat_map + bytes);
  }
  void End(const std::vector<bool>& pairs_complete) override { complete = pairs_complete; }

  struct TViews {
    std::vector<std::vector<std::uint8_t>> original, mosaic, recovered, heat_map;
  };
  std::vector<std::string> names;
  std::vector<TViews> views;
  std::vector<bool> complete;

 private:
  std::int32_t width_ = 0;
  std::mutex mutex_;
};

// The observer sees each pair's rows as the files have them: the picture, its pattern's mosaic,
// its reconstruction and heat map.
TEST_F(PictureRunTest, AnObserverSeesEveryRowOfEveryPair) {
  const std::string picture = Picture("p.bmp", 29, 61);
  TPairRecorder recorder;
  TPictureRunSettings settings;
  settings.pairs = {DefaultPair(),
                    ParsePair("xtrans:bilinear"),
                    ParsePair("rggb:bilinear"),
                    {ParsePattern("rggb"), &kGrey<20>}};
  settings.observer = &recorder;
  settings.save_dir = (root_ / "saved").string();
  settings.error_map = true;
  settings.pair_names = true;
  fs::create_directories(settings.save_dir);
  ASSERT_FALSE(RunPicture(picture, settings).Failed());
  EXPECT_EQ(recorder.complete, std::vector<bool>(4, true));
  EXPECT_EQ(recorder.names, (std::vector<std::string>{"stripe:gradient", "xtrans:bilinear",
                                                      "rggb:bilinear", "rggb:grey"}));
  TBitmap decoded;
  DecodePicture(FullPath(picture), decoded);
  const auto rows_of = [](const std::string& file) {
    TBitmap bitmap;
    DecodePicture(FullPath(file), bitmap);
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::int32_t r = 0; r < bitmap.Height(); ++r)
      rows.emplace_back(bitmap.ScanLine(r), bitmap.ScanLine(r) + 3 * bitmap.Width());
    return rows;
  };
  const auto original = rows_of(SavedFilePath(settings.save_dir, picture, "original"));
  for (std::size_t i = 0; i < settings.pairs.size(); ++i) {
    const TRunPair& pair = settings.pairs[i];
    SCOPED_TRACE(pair.Name());
    const TPairRecorder::TViews& seen = recorder.views[i];
    const auto file = [&](TSavedImage image) {
      return rows_of(SavedFilePath(settings.save_dir, picture, SavedKind(image, pair, true)));
    };
    EXPECT_EQ(seen.original, original);
    EXPECT_EQ(seen.mosaic, file(TSavedImage::kMosaic));
    EXPECT_EQ(seen.recovered, file(TSavedImage::kRecovered));
    EXPECT_EQ(seen.heat_map, file(TSavedImage::kDeltaE));
  }
}

// An observer that throws on one pair's rows ends the run with its error, whichever stage waited
// on which (every ring overrun), and leaves no file behind.
TEST_F(PictureRunTest, AnObserverThatThrowsOnOnePairEndsTheRun) {
  struct TFailing : TPictureObserver {
    void Begin(std::int32_t, std::int32_t, const std::vector<TRunPair>&) override {}
    void Row(const TPictureRow& row) override {
      if (row.pair == 1 && row.row == 40) throw std::runtime_error("observer failed");
    }
    void End(const std::vector<bool>&) override {}
  } failing;
  const std::string picture = Picture("tall.bmp", 21, 400);
  TPictureRunSettings settings;
  settings.pairs = {DefaultPair(), {ParsePattern("rggb"), &kGrey<2>}, ParsePair("rggb:bilinear")};
  settings.observer = &failing;
  settings.save_dir = (root_ / "saved").string();
  fs::create_directories(settings.save_dir);
  EXPECT_THROW(RunPicture(picture, settings), std::runtime_error);
  EXPECT_TRUE(FilesIn(settings.save_dir).empty());
}

// The run reserves what its pairs hold; a pair that must copy rows it cannot hold in the ring,
// with no memory left for them, fails with "Out of memory." while the others are measured.
TEST_F(PictureRunTest, CopiesBeyondTheBudgetFailTheirPairAlone) {
  const std::string picture = Picture("p.bmp", 40, 90);
  TPictureRunSettings settings;
  settings.pairs = {DefaultPair(), {ParsePattern("rggb"), &kHeld}};
  struct TReserved : TPictureObserver {
    TMemoryBudget* budget = nullptr;
    std::uint64_t reserved = 0;
    void Begin(std::int32_t, std::int32_t, const std::vector<TRunPair>&) override {
      reserved = budget->InUse();
    }
    void Row(const TPictureRow&) override {}
    void End(const std::vector<bool>&) override {}
  } probe;
  TMemoryBudget plenty(std::uint64_t{1} << 30);
  probe.budget = &plenty;
  settings.budget = &plenty;
  settings.observer = &probe;
  ASSERT_FALSE(RunPicture(picture, settings).Failed());
  EXPECT_EQ(plenty.InUse(), 0u);
  ASSERT_GT(probe.reserved, 0u);

  TMemoryBudget exact(probe.reserved);
  probe.budget = &exact;
  settings.budget = &exact;
  const TPictureResult result = RunPicture(picture, settings);
  EXPECT_FALSE(result.pairs[0].failed) << result.pairs[0].error;
  EXPECT_EQ(result.pairs[1].error, "Out of memory.");
  EXPECT_EQ(exact.InUse(), 0u);
}

}  // namespace
