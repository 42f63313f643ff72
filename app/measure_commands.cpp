// The measures: each compares OriginalImage with RecoveredImage and shows one value. A fault of
// the measure (an empty measured region is 0 / 0) is the command's error and shows no value.
#include "app/measure_items.h"

#include <cstring>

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

TMenuItem* MeasureItem(TfrmMain& form, const TMeasure& measure) {
  const struct {
    const char* member;
    TMenuItem* TfrmMain::*item;
  } items[] = {{"miPSNRGPlane", &TfrmMain::miPSNRGPlane}, {"miPSNRRPlane", &TfrmMain::miPSNRRPlane},
               {"miPSNRBPlane", &TfrmMain::miPSNRBPlane}, {"miPSNRColor", &TfrmMain::miPSNRColor},
               {"MeanSE1", &TfrmMain::MeanSE1},           {"MeanDCIELab1", &TfrmMain::MeanDCIELab1}};
  for (const auto& entry : items) {
    if (std::strcmp(entry.member, measure.member) == 0) return form.*entry.item;
  }
  return nullptr;
}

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
