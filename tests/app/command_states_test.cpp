// The command states driven through the real handlers: which top entries open and which
// surface is on view after each command, and that disabled commands cannot be chosen.
#include <gtest/gtest.h>

#include "app_harness.h"

namespace {

using app_test::MainWindowTest;

// One expected row per state: which top entries are enabled and which of the two surfaces is
// visible; the three measure entries share one flag because every state here opens or closes them
// together.
struct TState {
  const char* name;
  bool color_transformation, color_recovery, measures;
  bool original_visible, show_visible;
};

// Only File opens at start, and both surfaces show.
constexpr TState kStarted{"Started", false, false, false, true, true};
// After a load only Color Transformation opens and imgShow hides, so imgOriginal is what the user
// sees.
constexpr TState kLoaded{"Loaded", true, false, false, true, false};
// After mosaic only Color recovery opens, and imgOriginal hides behind the shown result.
constexpr TState kMosaicked{"Mosaicked", false, true, false, false, true};
constexpr TState kReconstructed{"Reconstructed", false, false, true, false, true};

// SCOPED_TRACE labels every failing check with the state's name, so a failure after a command says
// which state was expected.
void ExpectState(const TState& s) {
  SCOPED_TRACE(s.name);
  // The first top entry is enabled in every state, so TState has no field for it.
  EXPECT_TRUE(frmMain->N1->Enabled());
  EXPECT_EQ(frmMain->N2->Enabled(), s.color_transformation);
  EXPECT_EQ(frmMain->N4->Enabled(), s.color_recovery);
  EXPECT_EQ(frmMain->MSE1->Enabled(), s.measures);
  EXPECT_EQ(frmMain->PSNR1->Enabled(), s.measures);
  EXPECT_EQ(frmMain->CIELab1->Enabled(), s.measures);
  EXPECT_EQ(frmMain->imgOriginal->Visible(), s.original_visible);
  EXPECT_EQ(frmMain->imgShow->Visible(), s.show_visible);
  // Commands are never disabled one by one.
  for (TMenuItem* command :
       {frmMain->miLoadFile, frmMain->miSaveImage, frmMain->mimosaic, frmMain->miDemosaic,
        frmMain->miPSNRGPlane, frmMain->miPSNRRPlane, frmMain->miPSNRBPlane, frmMain->miPSNRColor,
        frmMain->MeanSE1, frmMain->MeanDCIELab1})
    EXPECT_TRUE(command->Enabled()) << command->Caption();
}

using CommandStatesTest = MainWindowTest;

// Before any load no buffers exist and neither surface holds a picture.
TEST_F(CommandStatesTest, AfterFormCreateOnlyFileOpensAndBothSurfacesShow) {
  EXPECT_FALSE(BuffersAllocated);
  ExpectState(kStarted);
  EXPECT_FALSE(frmMain->imgOriginal->Picture()->HasGraphic());
  EXPECT_FALSE(frmMain->imgShow->Picture()->HasGraphic());
  const std::vector<std::vector<std::string>> closed = {{"Color Transformation", "mosaic"},
                                                        {"Color recovery", "Demosaic"},
                                                        {"MSE", "MeanSE"},
                                                        {"PSNR", "Color"},
                                                        {"CIELab", "MeanDCIELab"}};
  // Each command under a closed top entry must be refused, so Choose returns false.
  for (const auto& command : closed)
    EXPECT_FALSE(Choose(command)) << command[0];
  // A refused command shows no message box.
  EXPECT_TRUE(backend_.Boxes().empty());
}

TEST_F(CommandStatesTest, TheWorkRunsLoadMosaicDemosaicThenMeasures) {
  const std::string picture = WriteBmp("p.bmp", 9, 8);
  ASSERT_TRUE(Load(picture));
  ExpectState(kLoaded);
  // Demosaic and the measures stay refused until mosaic has run.
  EXPECT_FALSE(Choose({"Color recovery", "Demosaic"}));
  EXPECT_FALSE(Choose({"PSNR", "G Plane"}));

  ASSERT_TRUE(Choose({"Color Transformation", "mosaic"}));
  ExpectState(kMosaicked);
  // Color Transformation closes once mosaicked, so mosaic cannot run twice on one picture.
  EXPECT_FALSE(Choose({"Color Transformation", "mosaic"}));  // not twice on one picture

  ASSERT_TRUE(Choose({"Color recovery", "Demosaic"}));
  ExpectState(kReconstructed);
  EXPECT_FALSE(Choose({"Color Transformation", "mosaic"}));
  EXPECT_FALSE(Choose({"Color recovery", "Demosaic"}));

  // Each measure leaves the state at Reconstructed, so they can run in any order, and each shows
  // exactly one message.
  for (const TMeasure& measure : kWindowMeasures) {
    ASSERT_TRUE(ChooseMeasure(measure)) << measure.caption;
    ExpectState(kReconstructed);
  }
  EXPECT_EQ(backend_.Messages().size(), kWindowMeasures.size());
  EXPECT_TRUE(backend_.Errors().empty());

  // Loading again starts over from every state, Loaded included.
  ASSERT_TRUE(Load(picture));
  ExpectState(kLoaded);
  ASSERT_TRUE(Load(picture));
  ExpectState(kLoaded);
  EXPECT_TRUE(backend_.Errors().empty());
}

// The window snapshot and the working images are taken before the measures and compared after, so
// a measure that changed either fails.
TEST_F(CommandStatesTest, AMeasureRunTwiceShowsTheSameTextAndChangesNothing) {
  ASSERT_TRUE(Load(WriteBmp("p.bmp", 12, 11)));
  ASSERT_TRUE(Choose({"Color Transformation", "mosaic"}));
  ASSERT_TRUE(Choose({"Color recovery", "Demosaic"}));
  const auto window = SnapshotOf(*frmMain);
  const auto images = app_test::WorkingState();
  ASSERT_TRUE(Choose({"PSNR", "R Plane"}));
  ASSERT_TRUE(Choose({"PSNR", "R Plane"}));
  ASSERT_TRUE(Choose({"PSNR", "G Plane"}));
  const auto texts = backend_.Messages();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], texts[1]);
  // The G plane is exact, so its PSNR shows the fixed value given to an exact plane.
  EXPECT_EQ(texts[2], "1000000000");  // Demosaic keeps every G of the mosaic
  EXPECT_EQ(SnapshotOf(*frmMain), window);
  EXPECT_EQ(app_test::WorkingState(), images);
  // Any box shown carries the program's title.
  for (const THeadlessBox& box : backend_.Boxes())
    EXPECT_EQ(box.title, "mosaiclab");
}

}  // namespace
