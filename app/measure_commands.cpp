// The measures: each compares OriginalImage with RecoveredImage and shows one value. A fault of
// the measure (an empty measured region is 0 / 0) is the command's error and shows no value.
#include "app/command_guard.h"
#include "app/result_display.h"
#include "app/unit1.h"
#include "imaging/working_images.h"
#include "metrics/cielab/cielab.h"
#include "metrics/distance/mean_color_distance.h"
#include "metrics/psnr/psnr.h"

namespace {

// The plane commands: both planes of the whole image, the measure, the value; the planes are
// released after the value was shown, and on an error as well.
void ShowPlanePSNR(TChannel channel) {
  TRowTable<std::int32_t> first(ImageHeight, ImageWidth);
  TRowTable<std::int32_t> second(ImageHeight, ImageWidth);
  const long double value = WithFloatingPointFaults([&] {
    ExtractChannel(OriginalImage, first.Rows(), ImageHeight, ImageWidth, channel);
    ExtractChannel(RecoveredImage, second.Rows(), ImageHeight, ImageWidth, channel);
    return PlanePSNR(first.Rows(), second.Rows(), ImageHeight, ImageWidth);
  });
  ShowResult(value);
}

}  // namespace

void TfrmMain::miPSNRGPlaneClick(TObject* /*Sender*/) {
  ShowPlanePSNR(TChannel::G);
}

void TfrmMain::miPSNRRPlaneClick(TObject* /*Sender*/) {
  ShowPlanePSNR(TChannel::R);
}

void TfrmMain::miPSNRBPlaneClick(TObject* /*Sender*/) {
  ShowPlanePSNR(TChannel::B);
}

void TfrmMain::miPSNRColorClick(TObject* /*Sender*/) {
  ShowResult(WithFloatingPointFaults(
      [] { return ColorPSNR(OriginalImage, RecoveredImage, ImageHeight, ImageWidth); }));
}

void TfrmMain::MeanSE1Click(TObject* /*Sender*/) {
  ShowResult(WithFloatingPointFaults(
      [] { return MeanColorDistance(OriginalImage, RecoveredImage, ImageHeight, ImageWidth); }));
}

void TfrmMain::MeanDCIELab1Click(TObject* /*Sender*/) {
  ShowResult(WithFloatingPointFaults(
      [] { return MeanDeltaE(OriginalImage, RecoveredImage, ImageHeight, ImageWidth); }));
}
