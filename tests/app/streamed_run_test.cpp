// The batch's streamed run of a picture gives the window's texts and files: for generated
// pictures of every awkward size, the samples and the shared corpus, each value is the text the
// window's result box shows (or the same error) and each saved file is byte for byte what the
// window holds or saves. And the run's failures: a decode failing part way leaves no value and no
// file, a save that fails is the error while the values are still computed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../command/whole_picture.h"
#include "../platform/jpeg_craft.h"
#include "../test_support.h"
#include "app_harness.h"
#include "command/heat_map.h"
#include "command/measures.h"
#include "command/memory_budget.h"
#include "command/picture_run.h"
#include "platform/bitmap.h"
#include "platform/bmp/bmp_writer.h"
#include "platform/float_to_str.h"

namespace {

namespace fs = std::filesystem;
using app_test::MainWindowTest;

std::vector<std::uint8_t> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class StreamedRunTest : public MainWindowTest {
 protected:
  // Runs `picture` through the window (load, mosaic, Demosaic, every measure, the saves) and
  // through RunPicture with every file saved, and compares the two.
  void ExpectTheWindows(const std::string& picture) {
    // Labels every failure with the picture, since one test body calls this for many files.
    SCOPED_TRACE(picture);
    const std::string dir = PathOf("saved");
    // The folder is emptied first so files from an earlier picture cannot count toward the four
    // checked at the end; it must exist, because a missing save folder is itself an error (see the
    // failed-save test).
    fs::remove_all(dir);
    fs::create_directories(dir);
    TPictureRunSettings settings;
    settings.save_dir = dir;
    // Asks for the deltae file as well, the fourth of the four files expected below.
    settings.error_map = true;
    // The batch run happens before the window loads anything, so nothing the window does can shape
    // what it returns.
    const TPictureResult result = RunPicture(picture, settings);
    // Default settings give exactly one pair, and everything below reads `pairs[0]`.
    ASSERT_EQ(result.pairs.size(), 1u);
    const TPairResult& streamed = result.pairs[0];

    // Clears records left by an earlier picture, so the error check after `Load` sees only this
    // load's boxes.
    backend_.ClearRecords();
    ASSERT_TRUE(Load(picture));
    ASSERT_TRUE(backend_.Errors().empty()) << backend_.Errors()[0];
    // Once the window has loaded without an error box, the batch must have decoded too; on failure
    // the batch's error is printed.
    ASSERT_TRUE(result.decoded) << streamed.error;
    EXPECT_EQ(result.width, ImageWidth);
    EXPECT_EQ(result.height, ImageHeight);
    // The window saves no original through its menus, so its decoded bitmap is encoded with the
    // same BMP writer and compared with the saved bytes.
    EXPECT_EQ(Bytes(SavedFilePath(dir, picture, "original")),
              EncodeBmp(*frmMain->imgOriginal->Picture()->Graphic()));

    // Order matters: Demosaic works on the mosaic the window holds, and `RecoveredImage` is only
    // filled after it.
    ASSERT_TRUE(Choose({"Color Transformation", "mosaic"}));
    ASSERT_TRUE(Save(PathOf("mosaic.bmp")));
    EXPECT_EQ(Bytes(SavedFilePath(dir, picture, "mosaic")), Bytes(PathOf("mosaic.bmp")));
    ASSERT_TRUE(Choose({"Color recovery", "Demosaic"}));
    ASSERT_TRUE(Save(PathOf("recovered.bmp")));
    EXPECT_EQ(Bytes(SavedFilePath(dir, picture, "recovered")), Bytes(PathOf("recovered.bmp")));

    TBitmap map;
    // Painted from the window's own original and recovered images after Demosaic (height before
    // width), so the batch's deltae file must match a map built from the window's state.
    whole_picture::PaintDeltaEMap(OriginalImage, RecoveredImage, ImageHeight, ImageWidth, map);
    EXPECT_EQ(Bytes(SavedFilePath(dir, picture, "deltae")), EncodeBmp(map));

    // Only the first measure that shows an error box becomes the expected run error; later errors
    // are still checked to have no value.
    std::string first_error;
    // Values are matched by position, so `kWindowMeasures` and `streamed.values` must list the
    // measures in the same order.
    for (std::size_t i = 0; i < kWindowMeasures.size(); ++i) {
      // Cleared on each pass so `Boxes()` holds only this measure's single box.
      backend_.ClearRecords();
      ASSERT_TRUE(ChooseMeasure(kWindowMeasures[i]));
      ASSERT_EQ(backend_.Boxes().size(), 1u);
      const THeadlessBox& box = backend_.Boxes()[0];
      // A Message box carries a value; any other kind is taken as that measure's error.
      if (box.kind == TBoxKind::Message) {
        ASSERT_TRUE(streamed.values[i].has_value()) << kWindowMeasures[i].caption;
        // The batch value must format to exactly the text the window shows, digit for digit.
        EXPECT_EQ(FloatToStr(*streamed.values[i]), box.text) << kWindowMeasures[i].caption;
      } else {
        EXPECT_FALSE(streamed.values[i].has_value()) << kWindowMeasures[i].caption;
        if (first_error.empty()) first_error = box.text;
      }
    }
    // The run counts as failed exactly when at least one measure showed an error box in the
    // window.
    EXPECT_EQ(streamed.failed, !first_error.empty());
    EXPECT_EQ(streamed.error, first_error);
    // Four files: original, mosaic, recovered and deltae. One more would be a temporary file the
    // run did not remove.
    EXPECT_EQ(FilesIn(dir).size(), 4u);  // no temporary file left
  }
};

// A zero-byte file goes through the same comparison as the sized pictures.
TEST_F(StreamedRunTest, GeneratedPicturesOfEveryAwkwardSize) {
  ExpectTheWindows(WriteFile("empty.bmp", {}));
  for (auto [width, height] :
       {std::pair{1, 1}, {2, 5}, {5, 2}, {3, 3}, {6, 10}, {7, 7}, {33, 17}, {64, 300}, {301, 70}}) {
    ExpectTheWindows(WriteBmp("p" + std::to_string(width) + "x" + std::to_string(height) + ".bmp",
                              width, height));
  }
  ExpectTheWindows(
      WriteFile("flat.jpg", jpeg_craft::Craft({.width = 40, .height = 24, .components = 3})));
}

// Files ending in .md are left out; every other sample is run.
TEST_F(StreamedRunTest, TheSamples) {
  for (const auto& entry : fs::directory_iterator(MOSAICLAB_SAMPLES))
    if (entry.path().extension() != ".md") ExpectTheWindows(entry.path().string());
}

TEST_F(StreamedRunTest, TheSharedPictures) {
  REQUIRE_SHARED_IMAGE(kodak, "kodak");
  REQUIRE_SHARED_IMAGE(mcmaster, "mcmaster");
  std::vector<std::string> pictures;
  for (const std::string& folder : {kodak, mcmaster})
    for (const auto& entry : fs::directory_iterator(folder))
      pictures.push_back(entry.path().string());
  // Sorted so the pictures run in a fixed order, whatever order the directory walk gives.
  std::sort(pictures.begin(), pictures.end());
  for (const std::string& picture : pictures)
    ExpectTheWindows(picture);
}

TEST_F(StreamedRunTest, ADecodeFailingPartWayLeavesNoValueAndNoFile) {
  // A progressive file whose second scan is broken: the header reads, the rows never come.
  std::vector<std::uint8_t> bad_scan = jpeg_craft::Craft({.progressive = true, .scans = 2});
  bad_scan[bad_scan.size() - 6] = 5;
  const std::string picture = WriteFile("bad.jpg", bad_scan);
  const std::string dir = PathOf("saved");
  fs::create_directories(dir);
  TPictureRunSettings settings;
  settings.save_dir = dir;
  settings.error_map = true;
  // The header decodes, yet `decoded` must still be false once the rows fail.
  const TPictureResult result = RunPicture(picture, settings);
  EXPECT_TRUE(result.Failed());
  EXPECT_FALSE(result.decoded);
  // `rfind` at position 0 checks that the error begins with the JPEG prefix.
  EXPECT_EQ(result.pairs.at(0).error.rfind("JPEG error #", 0), 0u) << result.pairs[0].error;
  for (const auto& value : result.pairs[0].values)
    EXPECT_FALSE(value.has_value());
  // Not even the original is written when the decode fails part way.
  EXPECT_TRUE(FilesIn(dir).empty());

  // The same settings with a path that does not exist give the open error and no decode.
  const TPictureResult missing = RunPicture(PathOf("none.bmp"), settings);
  EXPECT_EQ(missing.pairs.at(0).error, "Cannot open file " + PathOf("none.bmp") + ".");
  EXPECT_FALSE(missing.decoded);
}

TEST_F(StreamedRunTest, AFailedSaveIsTheErrorWhileTheValuesAreComputed) {
  const std::string picture = WriteBmp("p.bmp", 20, 12);
  TPictureRunSettings settings;
  // This folder does not exist and the run does not create it. The error names the first file it
  // tries, the picture's stem followed by ".original.bmp".
  settings.save_dir = PathOf("no/such/folder");
  const TPictureResult result = RunPicture(picture, settings);
  EXPECT_TRUE(result.Failed());
  EXPECT_TRUE(result.decoded);
  EXPECT_EQ(result.pairs.at(0).error,
            "Cannot create file " + PathOf("no/such/folder/p.original.bmp") + ".");
  // A failed save does not stop the measures: every value is still there.
  for (const auto& value : result.pairs[0].values)
    EXPECT_TRUE(value.has_value());
}

TEST_F(StreamedRunTest, APictureBeyondTheJobsBudgetIsOutOfMemory) {
  const std::string picture = WriteBmp("p.bmp", 20, 12);
  // 1000 bytes is less than a 20 × 12 run needs, so the run fails before decoding.
  TMemoryBudget small(1000);
  TPictureRunSettings settings;
  settings.budget = &small;
  const TPictureResult result = RunPicture(picture, settings);
  EXPECT_EQ(result.pairs.at(0).error, "Out of memory.");
  EXPECT_FALSE(result.decoded);
  // 1 << 30 bytes is enough for the same picture. Afterwards `InUse()` must be back at 0, so every
  // reserved byte is returned.
  TMemoryBudget enough(1 << 30);
  settings.budget = &enough;
  EXPECT_FALSE(RunPicture(picture, settings).Failed());
  EXPECT_EQ(enough.InUse(), 0u);
}

// Sees every row: in order, each stage's row as the window paints it.
class TRecorder : public TPictureObserver {
 public:
  // Keeps the size for `Row`; with default settings the only pair is `DefaultPair()`.
  void Begin(std::int32_t height, std::int32_t width, const std::vector<TRunPair>& pairs) override {
    height_ = height;
    width_ = width;
    EXPECT_EQ(pairs, std::vector<TRunPair>{DefaultPair()});
  }
  // Rows must come in order 0, 1, 2, …: each row number must equal the count already recorded.
  // Each colour stage row is 3 × width bytes, and the delta E row is width doubles.
  void Row(const TPictureRow& row) override {
    EXPECT_EQ(row.pair, 0u);
    EXPECT_EQ(row.row, static_cast<std::int32_t>(original.size()));
    const std::size_t bytes = 3 * static_cast<std::size_t>(width_);
    original.emplace_back(row.original, row.original + bytes);
    mosaic.emplace_back(row.mosaic, row.mosaic + bytes);
    recovered.emplace_back(row.recovered, row.recovered + bytes);
    delta_e.emplace_back(row.delta_e, row.delta_e + width_);
  }
  // `complete` holds one flag per pair, and here there is one pair.
  void End(const std::vector<bool>& complete) override {
    EXPECT_EQ(complete.size(), 1u);
    complete_ = complete.at(0);
  }

  // Both stay -1 until `Begin` runs.
  std::int32_t height_ = -1, width_ = -1;
  bool complete_ = false;
  std::vector<std::vector<std::uint8_t>> original, mosaic, recovered;
  std::vector<std::vector<double>> delta_e;
};

TEST_F(StreamedRunTest, AnObserverSeesEveryRowOfEveryStage) {
  // Width 23 gives rows of 69 bytes; only those bytes of each scan line are compared.
  const std::string picture = WriteBmp("p.bmp", 23, 11);
  TRecorder recorder;
  TPictureRunSettings settings;
  settings.observer = &recorder;
  ASSERT_FALSE(RunPicture(picture, settings).Failed());
  EXPECT_TRUE(recorder.complete_);
  // One recorded row for each of the 11 picture rows.
  ASSERT_EQ(recorder.original.size(), 11u);

  ASSERT_TRUE(Load(picture));
  ASSERT_TRUE(Choose({"Color Transformation", "mosaic"}));
  const TBitmap& view = *frmMain->imgShow->Picture()->Graphic();
  const TBitmap& decoded = *frmMain->imgOriginal->Picture()->Graphic();
  for (std::int32_t r = 0; r < 11; ++r) {
    EXPECT_TRUE(
        std::equal(recorder.original[r].begin(), recorder.original[r].end(), decoded.ScanLine(r)));
    EXPECT_TRUE(std::equal(recorder.mosaic[r].begin(), recorder.mosaic[r].end(), view.ScanLine(r)));
  }
  ASSERT_TRUE(Choose({"Color recovery", "Demosaic"}));
  double sum = 0;
  for (std::int32_t r = 0; r < 11; ++r) {
    EXPECT_TRUE(
        std::equal(recorder.recovered[r].begin(), recorder.recovered[r].end(), view.ScanLine(r)));
    for (std::int32_t c = 0; c < 23; ++c) {
      // Each delta E is non-negative, and the total is positive, so the recovered picture differs
      // from the original somewhere.
      EXPECT_GE(recorder.delta_e[r][c], 0);
      sum += recorder.delta_e[r][c];
    }
  }
  EXPECT_GT(sum, 0);
}

// An observer that fails part way ends the run with its error, whichever stage was waiting on
// which (the picture is taller than every ring), and leaves no file behind.
TEST_F(StreamedRunTest, AnObserverThatThrowsEndsTheRun) {
  // Throws on row 5 and ignores every other callback.
  struct TFailing : TPictureObserver {
    void Begin(std::int32_t, std::int32_t, const std::vector<TRunPair>&) override {}
    void Row(const TPictureRow& row) override {
      if (row.row == 5) throw std::runtime_error("observer failed");
    }
    void End(const std::vector<bool>&) override {}
  } failing;
  const std::string picture = WriteBmp("tall.bmp", 21, 400);
  const std::string dir = PathOf("saved");
  fs::create_directories(dir);
  TPictureRunSettings settings;
  settings.save_dir = dir;
  settings.observer = &failing;
  // The observer's exception comes out of `RunPicture` itself instead of being turned into an
  // error in the result.
  EXPECT_THROW(RunPicture(picture, settings), std::runtime_error);
  EXPECT_TRUE(FilesIn(dir).empty());
}

}  // namespace
