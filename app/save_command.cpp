// Save File: the bitmap of imgShow, as it is, into a BMP file of the chosen name.
#include "app/unit1.h"

void TfrmMain::miSaveImageClick(TObject* /*Sender*/) {
  if (!opdSaveImage->Execute()) return;
  if (!imgShow->Picture()->HasGraphic()) return;  // no load has succeeded yet: nothing, no message
  imgShow->Picture()->SaveToFile(opdSaveImage->FileName());
}
