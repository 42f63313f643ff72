// The main window: its layout (menu bar and two image surfaces) and its command handlers.
#pragma once

#include "platform/dialogs.h"
#include "platform/form.h"
#include "platform/image.h"
#include "platform/menu.h"

class TfrmMain : public TForm {
 public:
  TOpenDialog* opdLoadImage;
  TMainMenu* MainMenu1;
  TMenuItem* N1;
  TMenuItem* miLoadFile;
  TImage* imgOriginal;
  TImage* imgShow;
  TMenuItem* N2;
  TMenuItem* mimosaic;
  TMenuItem* N4;
  TMenuItem* miDemosaic;
  TMenuItem* PSNR1;
  TMenuItem* miPSNRGPlane;
  TMenuItem* miPSNRRPlane;
  TMenuItem* miPSNRBPlane;
  TMenuItem* miPSNRColor;
  TSaveDialog* opdSaveImage;
  TMenuItem* miSaveImage;
  TMenuItem* CIELab1;
  TMenuItem* MeanDCIELab1;
  TMenuItem* MSE1;
  TMenuItem* MeanSE1;

  void miLoadFileClick(TObject* Sender);
  void mimosaicClick(TObject* Sender);
  void miDemosaicClick(TObject* Sender);
  void miPSNRGPlaneClick(TObject* Sender);
  void miPSNRRPlaneClick(TObject* Sender);
  void miPSNRBPlaneClick(TObject* Sender);
  void miPSNRColorClick(TObject* Sender);
  void miSaveImageClick(TObject* Sender);
  void FormCreate(TObject* Sender);
  void MeanDCIELab1Click(TObject* Sender);
  void MeanSE1Click(TObject* Sender);

  // Builds the window from its layout; FormCreate runs afterwards (TApplication::CreateForm).
  explicit TfrmMain(TComponent* Owner);
};

extern TfrmMain* frmMain;
