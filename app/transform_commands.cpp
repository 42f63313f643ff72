// "mosaic" and "Demosaic": each writes its working image, paints it and then moves the state on.
#include "app/command_guard.h"
#include "app/command_states.h"
#include "app/unit1.h"
#include "app/views.h"
#include "cfa/demosaic.h"
#include "cfa/mosaic.h"
#include "imaging/working_images.h"

void TfrmMain::mimosaicClick(TObject* /*Sender*/) {
  WithFloatingPointFaults([&] {
    SampleMosaic(OriginalImage, CFAImage, ImageHeight, ImageWidth);
    ShowMosaic(*this, CFAImage, ImageHeight, ImageWidth);
  });
  ApplyCommandState(*this, TCommandState::Mosaicked);
}

void TfrmMain::miDemosaicClick(TObject* /*Sender*/) {
  WithFloatingPointFaults([&] {
    DemosaicCFA(CFAImage, RecoveredImage, ImageHeight, ImageWidth);
    ClampRecovered(RecoveredImage, ImageHeight, ImageWidth);
    ShowRecovered(*this, RecoveredImage, ImageHeight, ImageWidth);
  });
  ApplyCommandState(*this, TCommandState::Reconstructed);
}
