// The pictures of samples/ through the window's own commands on the headless backend: Load File,
// mosaic, Save File, Demosaic, Save File, then the six measures. Each box's text and
// each saved file's hash are the recorded ones, so a fresh clone without the shared pictures
// still checks the whole chain to the last bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_harness.h"
#include "tests/samples_expected.h"

namespace {

using SamplesTest = app_test::MainWindowTest;

TEST_F(SamplesTest, TextsAndSavedFilesAreTheRecordedOnes) {
  const std::vector<std::vector<std::string>> measures = {
      {"PSNR", "G Plane"}, {"PSNR", "R Plane"}, {"PSNR", "B Plane"},
      {"PSNR", "Color"},   {"MSE", "MeanSE"},   {"CIELab", "MeanDCIELab"}};
  for (const TSampleExpected& sample : kSamples) {
    SCOPED_TRACE(sample.file);
    backend_.ClearRecords();
    ASSERT_TRUE(Load(samples_expected::SamplePath(sample.file)));
    ASSERT_TRUE(backend_.Boxes().empty()) << backend_.Boxes()[0].text;
    EXPECT_EQ(ImageWidth, sample.width);
    EXPECT_EQ(ImageHeight, sample.height);
    ASSERT_TRUE(Choose({"Color Transformation", "mosaic"}));
    ASSERT_TRUE(Save(PathOf("mosaic.bmp")));
    ASSERT_TRUE(Choose({"Color recovery", "Demosaic"}));
    ASSERT_TRUE(Save(PathOf("recovered.bmp")));
    EXPECT_EQ(samples_expected::FileHash(PathOf("mosaic.bmp")), sample.mosaic);
    EXPECT_EQ(samples_expected::FileHash(PathOf("recovered.bmp")), sample.recovered);
    backend_.ClearRecords();
    for (const auto& measure : measures)
      ASSERT_TRUE(Choose(measure));
    EXPECT_TRUE(backend_.Errors().empty());
    EXPECT_EQ(backend_.Messages(),
              std::vector<std::string>(sample.texts.begin(), sample.texts.end()));
  }
}

}  // namespace
