// The measure commands: their values reach the message box as FloatToStr text; a picture too
// small for the measured region shows the floating-point error instead and changes nothing.
#include <gtest/gtest.h>

#include "app_harness.h"
#include "platform/float_to_str.h"

namespace {

using app_test::MainWindowTest;
using MeasureCommandsTest = MainWindowTest;

TEST_F(MeasureCommandsTest, ASixPixelSidedPictureShowsTheInvalidOperationAndChangesNothing) {
  for (auto [width, height] : {std::pair{6, 10}, std::pair{10, 6}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    ASSERT_TRUE(Load(WriteBmp("small.bmp", width, height)));
    ASSERT_TRUE(Reconstruct());
    const TWindowSnapshot window = SnapshotOf(*frmMain);
    const app_test::TWorkingState images = app_test::WorkingState();
    for (const auto& measure : kWindowMeasures) {
      backend_.ClearRecords();
      ASSERT_TRUE(ChooseMeasure(measure));
      ASSERT_EQ(backend_.Boxes().size(), 1u) << measure.caption;
      EXPECT_EQ(backend_.Boxes()[0],
                (THeadlessBox{TBoxKind::Error, "mosaiclab", "Invalid floating point operation."}))
          << measure.caption;
      EXPECT_TRUE(SnapshotOf(*frmMain) == window) << measure.caption;
      EXPECT_TRUE(app_test::WorkingState() == images) << measure.caption;
    }
  }
}

TEST_F(MeasureCommandsTest, ValuesOfAKnownReconstruction) {
  // Every pixel grey 100: the reconstruction is exact, every PSNR is the fixed 10^9 and both
  // distances are 0.
  ASSERT_TRUE(Load(WriteBmp("grey.bmp", 9, 8, [](std::int32_t, std::int32_t) {
    return app_test::TBgr{100, 100, 100};
  })));
  ASSERT_TRUE(Reconstruct());
  for (const auto& measure : kWindowMeasures)
    ASSERT_TRUE(ChooseMeasure(measure));
  EXPECT_EQ(backend_.Messages(), (std::vector<std::string>{"1000000000", "1000000000", "1000000000",
                                                           "1000000000", "0", "0"}));
  EXPECT_TRUE(backend_.Errors().empty());
}

TEST_F(MeasureCommandsTest, PlaneValueOfAReconstructionOffByOneEverywhere) {
  // Drive the handler directly on working images prepared by hand: R off by one everywhere.
  ASSERT_TRUE(Load(WriteBmp("p.bmp", 8, 8)));
  for (std::int32_t r = 0; r < ImageHeight; ++r)
    for (std::int32_t c = 0; c < ImageWidth; ++c) {
      RecoveredImage[r][c] = OriginalImage[r][c];
      RecoveredImage[r][c].R += 1;
    }
  frmMain->miPSNRRPlaneClick(frmMain->miPSNRRPlane);
  frmMain->miPSNRGPlaneClick(frmMain->miPSNRGPlane);
  EXPECT_EQ(backend_.Messages(), (std::vector<std::string>{"48.1308036086791", "1000000000"}));
}

// The table names the window's measures: each item it names is the one captioned so, and its
// click shows that measure's value (the six values of one reconstruction differ, so a handler
// that ran another row's measure would show another text).
TEST_F(MeasureCommandsTest, EachItemRunsItsRowOfTheTable) {
  ASSERT_TRUE(Load(WriteBmp("p.bmp", 23, 17)));
  ASSERT_TRUE(Reconstruct());
  std::size_t items = 0;
  for (const TMeasure& measure : kWindowMeasures) {
    TMenuItem* item = MeasureItem(*frmMain, measure);
    EXPECT_EQ(item != nullptr, measure.member != nullptr) << measure.caption;
    if (item == nullptr) continue;
    ++items;
    EXPECT_EQ(item->Caption(), measure.caption);
    backend_.ClearRecords();
    ASSERT_TRUE(THeadlessBackend::Click(*item));
    EXPECT_EQ(backend_.Messages(),
              std::vector<std::string>{FloatToStr(
                  RunMeasure(measure, OriginalImage, RecoveredImage, ImageHeight, ImageWidth))})
        << measure.caption;
  }
  EXPECT_EQ(items, 6u);
  EXPECT_EQ(DefaultMeasures().size(), items);
}

}  // namespace
