// The main window as built from its layout: properties, surfaces and the menu bar's captions.
#include <gtest/gtest.h>

#include "app_harness.h"

namespace {

using app_test::MainWindowTest;
using LayoutTest = MainWindowTest;

// These are the values the layout stores; Load File later refits the window and surfaces to the
// picture, so they hold only for a freshly created window.
TEST_F(LayoutTest, WindowPropertiesAndSurfaces) {
  EXPECT_EQ(frmMain->Left(), 228);
  EXPECT_EQ(frmMain->Top(), 190);
  EXPECT_EQ(frmMain->Width(), 696);
  EXPECT_EQ(frmMain->Height(), 480);
  EXPECT_EQ(frmMain->Caption(), "");
  EXPECT_TRUE(frmMain->Sizeable());
  EXPECT_EQ(frmMain->Color(), TColor::clBtnFace);
  EXPECT_EQ(frmMain->Font().Name, "MS Sans Serif");
  EXPECT_EQ(frmMain->Font().Height, -11);
  EXPECT_EQ(frmMain->Menu(), frmMain->MainMenu1);

  struct Surface {
    TImage* image;
    std::int32_t width, height;
  } surfaces[] = {{frmMain->imgOriginal, 169, 185}, {frmMain->imgShow, 201, 209}};
  // Images() lists the surfaces in stacking order, with index 0 below. Both sit at 0,0, so imgShow
  // covers imgOriginal wherever it is visible.
  ASSERT_EQ(frmMain->Images().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Surface& s = surfaces[i];
    EXPECT_EQ(frmMain->Images()[i], s.image) << "imgOriginal below, imgShow above";
    EXPECT_EQ(s.image->Left(), 0);
    EXPECT_EQ(s.image->Top(), 0);
    EXPECT_EQ(s.image->Width(), s.width);
    EXPECT_EQ(s.image->Height(), s.height);
  }
  // The backend must have made a window for the form.
  EXPECT_TRUE(backend_.Window(*frmMain) != nullptr);
}

TEST_F(LayoutTest, MenuBarCaptionsLeftToRight) {
  // Each entry is level, caption and enabled flag, in menu order. The flags match the Started
  // state, with every top entry but File closed and every item under them enabled.
  const std::vector<TMenuItemSnapshot> expected = {
      {1, "File", true},      {2, "Load File", true},
      {2, "Save File", true}, {1, "Color Transformation", false},
      {2, "mosaic", true},    {1, "Color recovery", false},
      {2, "Demosaic", true},  {1, "MSE", false},
      {2, "MeanSE", true},    {1, "PSNR", false},
      {2, "G Plane", true},   {2, "R Plane", true},
      {2, "B Plane", true},   {2, "Color", true},
      {1, "CIELab", false},   {2, "MeanDCIELab", true}};
  EXPECT_EQ(SnapshotOf(*frmMain).menu, expected);

  // This ties each member name used by other tests to its caption, so a swapped member would fail
  // here and not show up as a wrong command elsewhere.
  struct Member {
    TMenuItem* item;
    const char* caption;
  } members[] = {{frmMain->N1, "File"},
                 {frmMain->miLoadFile, "Load File"},
                 {frmMain->miSaveImage, "Save File"},
                 {frmMain->N2, "Color Transformation"},
                 {frmMain->mimosaic, "mosaic"},
                 {frmMain->N4, "Color recovery"},
                 {frmMain->miDemosaic, "Demosaic"},
                 {frmMain->MSE1, "MSE"},
                 {frmMain->MeanSE1, "MeanSE"},
                 {frmMain->PSNR1, "PSNR"},
                 {frmMain->miPSNRGPlane, "G Plane"},
                 {frmMain->miPSNRRPlane, "R Plane"},
                 {frmMain->miPSNRBPlane, "B Plane"},
                 {frmMain->miPSNRColor, "Color"},
                 {frmMain->CIELab1, "CIELab"},
                 {frmMain->MeanDCIELab1, "MeanDCIELab"}};
  for (const Member& m : members)
    EXPECT_EQ(m.item->Caption(), m.caption);
}

}  // namespace
