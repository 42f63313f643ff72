// The measures: each compares OriginalImage with RecoveredImage and shows one value. A fault of
// the measure (an empty measured region is 0 / 0) is the command's error and shows no value.
#include "app/result_display.h"
#include "app/unit1.h"
#include "command/measures.h"
#include "imaging/working_images.h"

namespace {

void ShowMeasure(const char* member) {
  ShowResult(RunMeasure(kMeasures[MeasureIndex(member)], OriginalImage, RecoveredImage,
                        ImageHeight, ImageWidth));
}

}  // namespace

void TfrmMain::miPSNRGPlaneClick(TObject* /*Sender*/) {
  ShowMeasure("miPSNRGPlane");
}

void TfrmMain::miPSNRRPlaneClick(TObject* /*Sender*/) {
  ShowMeasure("miPSNRRPlane");
}

void TfrmMain::miPSNRBPlaneClick(TObject* /*Sender*/) {
  ShowMeasure("miPSNRBPlane");
}

void TfrmMain::miPSNRColorClick(TObject* /*Sender*/) {
  ShowMeasure("miPSNRColor");
}

void TfrmMain::MeanSE1Click(TObject* /*Sender*/) {
  ShowMeasure("MeanSE1");
}

void TfrmMain::MeanDCIELab1Click(TObject* /*Sender*/) {
  ShowMeasure("MeanDCIELab1");
}
