// "mosaic" and "Demosaic": each writes its working image, paints it and then moves the state on.
#include "app/command_states.h"
#include "app/unit1.h"
#include "app/views.h"
#include "command/transform.h"
#include "imaging/working_images.h"

void TfrmMain::mimosaicClick(TObject* /*Sender*/) {
  MosaicCommand(OriginalImage, CFAImage, *imgShow->Picture()->Bitmap(), ImageHeight, ImageWidth);
  BringShowToFront(*this);
  ApplyCommandState(*this, TCommandState::Mosaicked);
}

void TfrmMain::miDemosaicClick(TObject* /*Sender*/) {
  DemosaicCommand(CFAImage, RecoveredImage, *imgShow->Picture()->Bitmap(), ImageHeight,
                  ImageWidth);
  BringShowToFront(*this);
  ApplyCommandState(*this, TCommandState::Reconstructed);
}
