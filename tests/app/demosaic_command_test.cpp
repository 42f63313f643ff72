// "mosaic" and "Demosaic" through the real handlers: the window's one-pass reconstruction gives
// exactly the plain reference's RecoveredImage and view, on small synthetic pictures and on the
// shared corpus (against the hashes recorded from the reference).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app_harness.h"
#include "cfa/demosaic.h"
#include "test_support.h"
#include "tests/cfa/golden.h"
#include "tests/command/whole_picture.h"

namespace {

using whole_picture::PaintRecoveredView;

using app_test::MainWindowTest;
using DemosaicCommandTest = MainWindowTest;

std::vector<std::uint8_t> Rows(const TBitmap& bitmap) {
  std::vector<std::uint8_t> rows;
  for (std::int32_t r = 0; r < bitmap.Height(); ++r)
    rows.insert(rows.end(), bitmap.ScanLine(r), bitmap.ScanLine(r) + 3 * bitmap.Width());
  return rows;
}

// The plain reference of the command: DemosaicCFAReference, the clamp, and the view painted
// into a bitmap of the picture's size.
struct TReferenceResult {
  std::vector<std::int32_t> recovered;
  std::vector<std::uint8_t> view;
};

TReferenceResult ReferenceOfCurrentMosaic() {
  TRowTable<TRGBPixel> out(ImageHeight, ImageWidth);
  DemosaicCFAReference(CFAImage, out.Rows(), ImageHeight, ImageWidth);
  ClampRecovered(out.Rows(), ImageHeight, ImageWidth);
  TBitmap view;
  view.SetPixelFormat(TPixelFormat::pf24bit);
  view.SetSize(ImageWidth, ImageHeight);
  PaintRecoveredView(view, out.Rows(), ImageHeight, ImageWidth);
  TReferenceResult result{{}, Rows(view)};
  for (std::int32_t r = 0; r < ImageHeight; ++r)
    for (std::int32_t c = 0; c < ImageWidth; ++c)
      result.recovered.insert(result.recovered.end(), {out[r][c].R, out[r][c].G, out[r][c].B});
  return result;
}

std::vector<std::int32_t> Recovered() {
  return app_test::WorkingState().recovered;
}

TEST_F(DemosaicCommandTest, TheCommandGivesThePlainReferencesImageAndView) {
  struct Size {
    std::int32_t width, height;
  } sizes[] = {{1, 1}, {2, 2}, {1, 9}, {9, 1}, {3, 3}, {4, 7}, {37, 23}, {64, 48}};
  // Sharp edges and ramps, so that the gradients and weights vary from pixel to pixel.
  auto pixel = [](std::int32_t r, std::int32_t c) -> app_test::TBgr {
    const bool edge = ((r / 3) + (c / 5)) % 2 == 0;
    return {static_cast<std::uint8_t>(edge ? 250 - 7 * c : 11 * r),
            static_cast<std::uint8_t>((r * 37 + c * 91) % 256),
            static_cast<std::uint8_t>(edge ? 3 * r + c : 255 - 13 * c)};
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    ASSERT_TRUE(Load(WriteBmp("p.bmp", s.width, s.height, pixel)));
    ASSERT_TRUE(Choose({"Color Transformation", "mosaic"}));
    const TReferenceResult expected = ReferenceOfCurrentMosaic();
    ASSERT_TRUE(Choose({"Color recovery", "Demosaic"}));
    EXPECT_TRUE(backend_.Boxes().empty());
    EXPECT_EQ(Recovered(), expected.recovered);
    EXPECT_EQ(Rows(*frmMain->imgShow->Picture()->Bitmap()), expected.view);
    // The view is what PaintRecoveredView paints of the reconstruction: repainting changes nothing.
    PaintRecoveredView(*frmMain->imgShow->Picture()->Bitmap(), RecoveredImage, ImageHeight,
                       ImageWidth);
    EXPECT_EQ(Rows(*frmMain->imgShow->Picture()->Bitmap()), expected.view);
    EXPECT_TRUE(frmMain->imgShow->Visible());
    EXPECT_FALSE(frmMain->imgOriginal->Visible());
  }
}

TEST_F(DemosaicCommandTest, SharedPicturesThroughTheWindowMatchTheRecordedHashes) {
  int checked = 0;
  for (const TGolden& g : kGolden) {
    const std::string path = testing_support::SharedImage(g.picture);
    if (path.empty()) continue;
    SCOPED_TRACE(g.picture);
    ASSERT_TRUE(Load(path));
    ASSERT_TRUE(Reconstruct());
    ASSERT_TRUE(backend_.Boxes().empty()) << backend_.Boxes()[0].text;
    EXPECT_EQ(RecoveredHash(RecoveredImage, ImageHeight, ImageWidth), g.hash);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no shared picture present";
}

}  // namespace
