// Load File through the real handler: the dialog, the copy into OriginalImage, the fitting of
// window and surfaces, imgShow's bitmap kept over loads, and failures that change nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "app_harness.h"
#include "command/picture_run.h"
#include "platform/jpeg_craft.h"
#include "test_support.h"

namespace {

using app_test::MainWindowTest;
using app_test::TBgr;
using LoadCommandTest = MainWindowTest;

TEST_F(LoadCommandTest, DialogFilterAndTheNameRememberedForTheNextOpening) {
  const std::string first = WriteBmp("first.bmp", 3, 2);
  ASSERT_TRUE(Load(first));
  backend_.AnswerCancel();
  ASSERT_TRUE(Choose({"File", "Load File"}));
  ASSERT_TRUE(Load(PathOf("none.jpg")));  // a typed name that does not exist
  ASSERT_TRUE(Load(first));

  const auto& dialogs = backend_.Dialogs();
  ASSERT_EQ(dialogs.size(), 4u);
  const std::string opened_with[] = {"", first, first, PathOf("none.jpg")};
  for (std::size_t i = 0; i < dialogs.size(); ++i) {
    EXPECT_EQ(dialogs[i].kind, TFileDialogKind::Open);
    EXPECT_EQ(dialogs[i].filter, "Image file |*.JPG; *.JPEG; *.BMP");
    EXPECT_EQ(dialogs[i].file_name, opened_with[i]) << i;
  }
}

TEST_F(LoadCommandTest, EveryPixelIsCopiedBlueGreenRedWhicheverWayTheRowsAreStored) {
  auto pixel = [](std::int32_t r, std::int32_t c) -> TBgr {
    if (r == 0 && c == 0) return {10, 20, 30};
    return app_test::Varied(r, c);
  };
  for (bool top_down : {false, true}) {
    SCOPED_TRACE(top_down ? "top-down" : "bottom-up");
    ASSERT_TRUE(Load(WriteFile("p.bmp", app_test::Bmp24(5, 4, pixel, top_down))));
    ASSERT_EQ(ImageWidth, 5);
    ASSERT_EQ(ImageHeight, 4);
    EXPECT_EQ(OriginalImage[0][0].R, 30);
    EXPECT_EQ(OriginalImage[0][0].G, 20);
    EXPECT_EQ(OriginalImage[0][0].B, 10);
    for (std::int32_t r = 0; r < 4; ++r)
      for (std::int32_t c = 0; c < 5; ++c) {
        const TBgr bgr = pixel(r, c);
        const TRGBPixel p = OriginalImage[r][c];
        EXPECT_TRUE(p.B == bgr[0] && p.G == bgr[1] && p.R == bgr[2]) << r << "," << c;
      }
  }
  EXPECT_TRUE(backend_.Boxes().empty());
}

// The bitmap of imgShow as rows of bytes: white where nothing was painted.
std::vector<std::uint8_t> Row(const TBitmap& bitmap, std::int32_t r) {
  return {bitmap.ScanLine(r), bitmap.ScanLine(r) + 3 * bitmap.Width()};
}

TEST_F(LoadCommandTest, FitsWindowAndSurfacesAndKeepsTheTopLeftOfImgShowsBitmap) {
  ASSERT_TRUE(Load(WriteBmp("small.bmp", 320, 240)));
  const TBitmap& show = *frmMain->imgShow->Picture()->Bitmap();
  EXPECT_EQ(show.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Row(show, 0), std::vector<std::uint8_t>(3 * 320, 0xFF)) << "made white";
  ASSERT_TRUE(Choose({"Color Transformation", "mosaic"}));
  const std::vector<std::uint8_t> painted_top = Row(show, 0);
  const std::vector<std::uint8_t> painted_bottom = Row(show, 239);

  ASSERT_TRUE(Load(WriteBmp("large.bmp", 640, 480)));
  for (TImage* surface : {frmMain->imgOriginal, frmMain->imgShow}) {
    EXPECT_EQ(surface->Width(), 640);
    EXPECT_EQ(surface->Height(), 480);
  }
  EXPECT_EQ(frmMain->ClientWidth(), 640);
  EXPECT_EQ(frmMain->ClientHeight(), 480);
  EXPECT_EQ(frmMain->Width(), 640 + THeadlessBackend::kNonClient.width);
  ASSERT_EQ(show.Width(), 640);
  ASSERT_EQ(show.Height(), 480);
  std::vector<std::uint8_t> expected = painted_top;
  expected.resize(3 * 640, 0xFF);
  EXPECT_EQ(Row(show, 0), expected);
  EXPECT_EQ(Row(show, 240), std::vector<std::uint8_t>(3 * 640, 0xFF));
  EXPECT_EQ(ImageWidth, 640);
  EXPECT_EQ(ImageHeight, 480);

  ASSERT_TRUE(Load(WriteBmp("again.bmp", 320, 240)));
  EXPECT_EQ(frmMain->ClientWidth(), 320);
  EXPECT_EQ(frmMain->ClientHeight(), 240);
  EXPECT_EQ(frmMain->imgShow->Width(), 320);
  EXPECT_EQ(frmMain->imgOriginal->Height(), 240);
  ASSERT_EQ(show.Width(), 320);
  EXPECT_EQ(Row(show, 0), painted_top);
  EXPECT_EQ(Row(show, 239), painted_bottom);
  EXPECT_TRUE(BuffersAllocated);
}

TEST_F(LoadCommandTest, AnEmptyBmpFileIsAPictureOfNoPixels) {
  ASSERT_TRUE(Load(WriteFile("empty.bmp", {})));
  EXPECT_TRUE(backend_.Boxes().empty());
  EXPECT_TRUE(BuffersAllocated);
  EXPECT_EQ(ImageWidth, 0);
  EXPECT_EQ(ImageHeight, 0);
  EXPECT_EQ(frmMain->ClientWidth(), 0);
  EXPECT_TRUE(frmMain->N2->Enabled());
  ASSERT_TRUE(Load(WriteBmp("p.bmp", 2, 2)));
  EXPECT_EQ(ImageWidth, 2);
}

TEST_F(LoadCommandTest, AJpegFileGoesToTheJpegDecoder) {
  ASSERT_TRUE(Load(testing_support::Fixture("jpeg/onepixel.jpg")));
  EXPECT_TRUE(backend_.Boxes().empty());
  EXPECT_EQ(ImageWidth, frmMain->imgOriginal->Picture()->Bitmap()->Width());
  EXPECT_GT(ImageWidth, 0);
  EXPECT_TRUE(frmMain->N2->Enabled());
}

// Cancelling, or a file that cannot be read, leaves the window, its menu, both surfaces and
// pictures and the working images exactly as they were, in every state.
TEST_F(LoadCommandTest, CancelAndFailedLoadsChangeNothing) {
  const std::string jpeg_named_bmp = PathOf("jpeg.bmp");
  std::filesystem::copy_file(testing_support::Fixture("jpeg/onepixel.jpg"), jpeg_named_bmp);
  const std::string bmp_named_jpg = WriteFile("bmp.jpg", app_test::Bmp24(2, 2, app_test::Varied));
  const std::string empty_jpg = WriteFile("empty.jpg", {});
  const std::string missing = PathOf("missing.bmp");
  const std::string folder = PathOf("folder.bmp");
  std::filesystem::create_directory(folder);
  // Small files claiming pictures whose working set no machine here holds.
  std::vector<std::uint8_t> huge_bmp = app_test::Bmp24(1, 1, app_test::Varied);
  for (int field : {18, 22})
    for (int i = 0; i < 4; ++i)
      huge_bmp[field + i] = static_cast<std::uint8_t>(60000 >> (8 * i));
  const std::string huge_bmp_path = WriteFile("huge.bmp", huge_bmp);
  const std::string huge_jpeg_path = WriteFile(
      "huge.jpg",
      jpeg_craft::Craft({.width = 65500, .height = 65500, .components = 3, .data_bytes = 2}));
  struct Failure {
    std::string path;  // empty: cancel the dialog
    std::string shown;
  } failures[] = {{"", ""},
                  {missing, "Cannot open file " + missing + "."},
                  {jpeg_named_bmp, "Bitmap image is not valid."},
                  {bmp_named_jpg, "JPEG error #52."},
                  {empty_jpg, "JPEG error #41."},
                  {folder, "Cannot open file " + folder + "."},
                  {huge_bmp_path, "Out of memory."},
                  {huge_jpeg_path, "Out of memory."}};

  const std::string picture = WriteBmp("p.bmp", 10, 9);
  const std::vector<std::vector<std::string>> steps = {{},
                                                       {"File", "Load File"},
                                                       {"Color Transformation", "mosaic"},
                                                       {"Color recovery", "Demosaic"}};
  for (const auto& step : steps) {
    if (!step.empty()) {
      if (step[1] == "Load File") backend_.AnswerFileName(picture);
      ASSERT_TRUE(Choose(step));
    }
    for (const Failure& failure : failures) {
      SCOPED_TRACE((step.empty() ? std::string("Started") : step[1]) + " / " + failure.path);
      const TWindowSnapshot window = SnapshotOf(*frmMain);
      const app_test::TWorkingState images = app_test::WorkingState();
      backend_.ClearRecords();
      if (failure.path.empty()) {
        backend_.AnswerCancel();
        ASSERT_TRUE(Choose({"File", "Load File"}));
        EXPECT_TRUE(backend_.Boxes().empty());
      } else {
        ASSERT_TRUE(Load(failure.path));
        ASSERT_EQ(backend_.Boxes().size(), 1u);
        EXPECT_EQ(backend_.Boxes()[0].kind, TBoxKind::Error);
        EXPECT_EQ(backend_.Boxes()[0].title, "mosaiclab");
        EXPECT_EQ(backend_.Boxes()[0].text, failure.shown);
      }
      EXPECT_TRUE(SnapshotOf(*frmMain) == window);
      EXPECT_TRUE(app_test::WorkingState() == images);
    }
  }
  // The window stays usable.
  ASSERT_TRUE(Choose({"PSNR", "G Plane"}));
  EXPECT_EQ(backend_.Messages().back(), "1000000000");
}

// Whether this process runs libjpeg's plain float inverse DCT, the one that can raise the
// "invalid" flag inside a decode (the vector one never converts a float to an integer); else the
// test runs again in a fresh process that does (the library picks its code once).
bool InPlainIdctProcess(const char* test) {
  const char* forced = std::getenv("JSIMD_FORCENONE");
  if (forced != nullptr && std::string(forced) == "1") return true;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "JSIMD_FORCENONE=1 '" + self + "' --gtest_filter=" + test +
                              " >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << test << " failed with the plain inverse DCT";
  return false;
}

// A floating-point fault inside the decode fails the load at the decode step, with the window
// and the working images as they were, as every other failed load; the batch reports it as the
// picture's decode error.
TEST_F(LoadCommandTest, AFaultInsideTheDecodeFailsTheLoadWithNothingChanged) {
  if (!InPlainIdctProcess("LoadCommandTest.AFaultInsideTheDecode*")) return;
  const std::string extreme = WriteFile("extreme.jpg", jpeg_craft::ExtremeCoefficients());
  ASSERT_TRUE(Load(WriteBmp("p.bmp", 10, 9)));
  ASSERT_TRUE(Reconstruct());
  const TWindowSnapshot window = SnapshotOf(*frmMain);
  const app_test::TWorkingState images = app_test::WorkingState();
  backend_.ClearRecords();
  ASSERT_TRUE(Load(extreme));
  EXPECT_EQ(backend_.Errors(), std::vector<std::string>{"Invalid floating point operation."});
  EXPECT_TRUE(SnapshotOf(*frmMain) == window);
  EXPECT_TRUE(app_test::WorkingState() == images);
  EXPECT_TRUE(ChooseMeasure(kWindowMeasures[0]));  // the measures are there, over the same images

  const TPictureResult batch = RunPicture(extreme, TPictureRunSettings{});
  ASSERT_EQ(batch.pairs.size(), 1u);
  EXPECT_EQ(batch.pairs[0].error, "Invalid floating point operation.");
  EXPECT_FALSE(batch.decoded);
  for (const auto& value : batch.pairs[0].values)
    EXPECT_FALSE(value.has_value());
  // The same block under a table of ones raises nothing and loads.
  backend_.ClearRecords();
  ASSERT_TRUE(Load(WriteFile("tame.jpg", jpeg_craft::ExtremeCoefficients(1))));
  EXPECT_TRUE(backend_.Errors().empty());
}

// Memory that fails after the previous images were released (the address space limited in a
// child process): no images remain, so only "File" is offered, and the error says why.
TEST_F(LoadCommandTest, MemoryFailingAfterTheReleaseLeavesOnlyFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit lets through";
#endif
  ASSERT_TRUE(Load(WriteBmp("small.bmp", 10, 9)));
  ASSERT_TRUE(Reconstruct());
  const std::string large = WriteBmp("large.bmp", 3000, 2000);  // 18 MB, images of 192 MB
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for the decoded picture and imgShow's bitmap, not for the working images.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::FILE* status = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (status == nullptr || std::fscanf(status, "%lu", &pages) != 1) _exit(10);
    std::fclose(status);
    const rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (80u << 20);
    const rlimit address_space{limit, limit};
    if (setrlimit(RLIMIT_AS, &address_space) != 0) _exit(11);
    backend_.ClearRecords();
    if (!Load(large)) _exit(12);
    const bool refused = backend_.Errors() == std::vector<std::string>{"Out of memory."};
    const bool no_images = !BuffersAllocated && OriginalImage == nullptr;
    const bool only_file = frmMain->N1->Enabled() && !frmMain->N2->Enabled() &&
                           !frmMain->N4->Enabled() && !frmMain->PSNR1->Enabled() &&
                           !frmMain->MSE1->Enabled() && !frmMain->CIELab1->Enabled();
    const bool fitted = frmMain->ClientWidth() == 3000;  // the steps before stay done
    _exit(refused ? (no_images ? (only_file ? (fitted ? 0 : 4) : 3) : 2) : 1);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  ASSERT_TRUE(WIFEXITED(wait_status));
  EXPECT_EQ(WEXITSTATUS(wait_status), 0)
      << "1: no Out of memory, 2: images left, 3: menus other than File, 4: not fitted";
}

}  // namespace
