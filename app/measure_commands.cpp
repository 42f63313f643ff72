// The measures: each compares OriginalImage with RecoveredImage and shows one value. A fault of
// the measure (an empty measured region is 0 / 0) is the command's error and shows no value.
// Which measure an item runs is the table's (command/measures.h): each handler names only its
// own item.
#include "app/measure_items.h"

#include <cstring>

#include "app/result_display.h"
#include "app/unit1.h"
#include "command/measures.h"
#include "imaging/working_images.h"

namespace {

// The form's measure items by the names the table gives them.
constexpr struct {
  const char* member;
  TMenuItem* TfrmMain::*item;
} kItems[] = {{"miPSNRGPlane", &TfrmMain::miPSNRGPlane}, {"miPSNRRPlane", &TfrmMain::miPSNRRPlane},
              {"miPSNRBPlane", &TfrmMain::miPSNRBPlane}, {"miPSNRColor", &TfrmMain::miPSNRColor},
              {"MeanSE1", &TfrmMain::MeanSE1},           {"MeanDCIELab1", &TfrmMain::MeanDCIELab1}};

// Runs the measure of the table whose item is `item`.
void ShowMeasure(TfrmMain& form, const TMenuItem* item) {
  for (const TMeasure& measure : kWindowMeasures) {
    if (MeasureItem(form, measure) != item) continue;
    ShowResult(RunMeasure(measure, OriginalImage, RecoveredImage, ImageHeight, ImageWidth));
    return;
  }
}

}  // namespace

TMenuItem* MeasureItem(TfrmMain& form, const TMeasure& measure) {
  if (measure.member == nullptr) return nullptr;
  for (const auto& entry : kItems) {
    if (std::strcmp(entry.member, measure.member) == 0) return form.*entry.item;
  }
  return nullptr;
}

void TfrmMain::miPSNRGPlaneClick(TObject* /*Sender*/) {
  ShowMeasure(*this, miPSNRGPlane);
}

void TfrmMain::miPSNRRPlaneClick(TObject* /*Sender*/) {
  ShowMeasure(*this, miPSNRRPlane);
}

void TfrmMain::miPSNRBPlaneClick(TObject* /*Sender*/) {
  ShowMeasure(*this, miPSNRBPlane);
}

void TfrmMain::miPSNRColorClick(TObject* /*Sender*/) {
  ShowMeasure(*this, miPSNRColor);
}

void TfrmMain::MeanSE1Click(TObject* /*Sender*/) {
  ShowMeasure(*this, MeanSE1);
}

void TfrmMain::MeanDCIELab1Click(TObject* /*Sender*/) {
  ShowMeasure(*this, MeanDCIELab1);
}
