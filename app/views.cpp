#include "app/views.h"

#include "app/unit1.h"
#include "command/views.h"

void BringShowToFront(TfrmMain& form) {
  form.imgOriginal->SetVisible(false);
  form.imgShow->SetVisible(true);
  form.imgShow->Refresh();
}

void ShowMosaic(TfrmMain& form, TCFASample** cfa, std::int32_t height, std::int32_t width) {
  PaintMosaic(*form.imgShow->Picture()->Bitmap(), cfa, height, width);
  BringShowToFront(form);
}

void ShowRecovered(TfrmMain& form, TRGBPixel** rows, std::int32_t height, std::int32_t width) {
  PaintRecovered(*form.imgShow->Picture()->Bitmap(), rows, height, width);
  BringShowToFront(form);
}
