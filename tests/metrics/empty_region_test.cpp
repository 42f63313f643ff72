// Every measure of an image without a measured region (height or width at most 6) fails with
// the invalid operation of 0 / 0, and leaves no floating-point flag behind.
#include <gtest/gtest.h>

#include <cfenv>
#include <functional>

#include "metrics/cielab.h"
#include "metrics/mean_color_distance.h"
#include "metrics/psnr.h"
#include "metrics/reference.h"
#include "metrics_test_support.h"
#include "platform/errors.h"

namespace {

using metrics_test::FilledImage;
using metrics_test::Plane;

using TMeasure = std::function<void(metrics_test::TImage&, metrics_test::TImage&)>;

// Pairs a measure's label, used in failure messages, with a callable that runs it on two images
// and discards its value.
struct Measure {
  const char* name;
  TMeasure run;
};

// Both PSNR planes are taken from the G channel; `reference` picks the metrics_reference form over
// the fast one, given the same rows and sizes.
long double RunPlane(metrics_test::TImage& a, metrics_test::TImage& b, bool reference) {
  auto pa = Plane(a, &TRGBPixel::G);
  auto pb = Plane(b, &TRGBPixel::G);
  return reference ? metrics_reference::PlanePSNR(pa->Rows(), pb->Rows(), a.Height(), a.Width())
                   : PlanePSNR(pa->Rows(), pb->Rows(), a.Height(), a.Width());
}

// Four measures, each in a fast form and a metrics_reference form, so both forms are held to the
// same empty-region behaviour.
const Measure kMeasures[] = {
    {"PlanePSNR", [](auto& a, auto& b) { RunPlane(a, b, false); }},
    {"ColorPSNR", [](auto& a, auto& b) { ColorPSNR(a.Rows(), b.Rows(), a.Height(), a.Width()); }},
    {"MeanColorDistance",
     [](auto& a, auto& b) { MeanColorDistance(a.Rows(), b.Rows(), a.Height(), a.Width()); }},
    {"MeanDeltaE", [](auto& a, auto& b) { MeanDeltaE(a.Rows(), b.Rows(), a.Height(), a.Width()); }},
    {"reference PlanePSNR", [](auto& a, auto& b) { RunPlane(a, b, true); }},
    {"reference ColorPSNR",
     [](auto& a, auto& b) {
       metrics_reference::ColorPSNR(a.Rows(), b.Rows(), a.Height(), a.Width());
     }},
    {"reference MeanColorDistance",
     [](auto& a, auto& b) {
       metrics_reference::MeanColorDistance(a.Rows(), b.Rows(), a.Height(), a.Width());
     }},
    {"reference MeanDeltaE",
     [](auto& a, auto& b) {
       metrics_reference::MeanDeltaE(a.Rows(), b.Rows(), a.Height(), a.Width());
     }},
};

// The flags checked after each run: invalid operation, division by zero and overflow.
constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

TEST(EmptyRegionTest, EveryMeasureFailsWithInvalidOperation) {
  struct Size {
    std::int32_t height, width;
  };
  for (const Measure& measure : kMeasures) {
    // Each size has a side of at most 6, so rows or columns 3 .. side - 4 hold nothing (a side of
    // 6 gives 3 .. 2); 0 x 0 and 1 x 1 are the smallest cases.
    for (const Size size :
         {Size{6, 6}, Size{6, 40}, Size{40, 6}, Size{1, 1}, Size{0, 0}, Size{3, 9}}) {
      auto first = FilledImage(size.height, size.width, {1, 2, 3});
      auto second = FilledImage(size.height, size.width, {4, 5, 6});
      try {
        measure.run(*first, *second);
        // Reached only when the measure returns instead of throwing, which an empty region must
        // not allow.
        ADD_FAILURE() << measure.name << " returned for " << size.height << "x" << size.width;
      } catch (const EInvalidOp& error) {
        EXPECT_EQ(error.Message(), "Invalid floating point operation");
      }
      // Checked whether or not the measure threw, so a flag left by the failing path is also an
      // error.
      EXPECT_EQ(std::fetestexcept(kFaults), 0) << measure.name;
    }
  }
}

TEST(EmptyRegionTest, SevenBySevenMeasuresOnePixelAndRaisesNoFlag) {
  for (const Measure& measure : kMeasures) {
    auto first = FilledImage(7, 7, {1, 2, 3});
    // In a 7 x 7 image the region is the single pixel (3, 3), so changing only it gives every
    // measure one nonzero difference to average.
    auto second = FilledImage(7, 7, {1, 2, 3});
    (*second)[3][3] = {200, 100, 50};
    // Cleared before each run, so a flag left by an earlier measure is not blamed on this one.
    std::feclearexcept(kFaults);
    EXPECT_NO_THROW(measure.run(*first, *second)) << measure.name;
    EXPECT_EQ(std::fetestexcept(kFaults), 0) << measure.name;
  }
}

}  // namespace
