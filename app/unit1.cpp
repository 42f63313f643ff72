// The layout of the main window, as the form designer would store it, and FormCreate.
#include "app/unit1.h"

#include "app/command_states.h"
#include "imaging/working_images.h"

// Null until main's Application->CreateForm(frmMain) creates the window.
TfrmMain* frmMain = nullptr;

namespace {

// The item is owned by the form. A given handler is bound as a member pointer, so a click calls it
// on `form`. With a null parent the item is left for the caller to place, as the top entries are.
TMenuItem* NewItem(TfrmMain* form, TMenuItem* parent, const char* caption,
                   void (TfrmMain::*handler)(TObject*) = nullptr) {
  auto* item = new TMenuItem(form);
  item->SetCaption(caption);
  if (handler != nullptr)
    item->OnClick = [form, handler](TObject* sender) { (form->*handler)(sender); };
  if (parent != nullptr) parent->Add(item);
  return item;
}

// The surfaces both sit at the client area's top left corner and overlap. The size given here is
// only the initial one, because loading a picture refits both surfaces.
TImage* NewSurface(TfrmMain* form, std::int32_t width, std::int32_t height) {
  auto* image = new TImage(form);
  image->SetLeft(0);
  image->SetTop(0);
  image->SetWidth(width);
  image->SetHeight(height);
  return image;
}

}  // namespace

TfrmMain::TfrmMain(TComponent* Owner) : TForm(Owner) {
  SetCaption("");
  SetSizeable(true);
  SetColor(TColor::clBtnFace);
  SetFont(TFont{"MS Sans Serif", -11, TColor::clWindowText});
  OnCreate = [this](TObject* sender) { FormCreate(sender); };

  // Members in declaration order; the menu bar is assembled below in its left-to-right order.
  opdLoadImage = new TOpenDialog(this);
  MainMenu1 = new TMainMenu(this);
  TMenuItem* bar = MainMenu1->Items();
  // The top entries get no parent here; the loop below puts them on the bar.
  N1 = NewItem(this, nullptr, "File");
  miLoadFile = NewItem(this, N1, "Load File", &TfrmMain::miLoadFileClick);
  imgOriginal = NewSurface(this, 169, 185);
  imgShow = NewSurface(this, 201, 209);
  N2 = NewItem(this, nullptr, "Color Transformation");
  mimosaic = NewItem(this, N2, "mosaic", &TfrmMain::mimosaicClick);
  N4 = NewItem(this, nullptr, "Color recovery");
  miDemosaic = NewItem(this, N4, "Demosaic", &TfrmMain::miDemosaicClick);
  PSNR1 = NewItem(this, nullptr, "PSNR");
  miPSNRGPlane = NewItem(this, PSNR1, "G Plane", &TfrmMain::miPSNRGPlaneClick);
  miPSNRRPlane = NewItem(this, PSNR1, "R Plane", &TfrmMain::miPSNRRPlaneClick);
  miPSNRBPlane = NewItem(this, PSNR1, "B Plane", &TfrmMain::miPSNRBPlaneClick);
  miPSNRColor = NewItem(this, PSNR1, "Color", &TfrmMain::miPSNRColorClick);
  opdSaveImage = new TSaveDialog(this);
  // Save File joins N1 after Load File, so the File menu lists Load File first.
  miSaveImage = NewItem(this, N1, "Save File", &TfrmMain::miSaveImageClick);
  CIELab1 = NewItem(this, nullptr, "CIELab");
  MeanDCIELab1 = NewItem(this, CIELab1, "MeanDCIELab", &TfrmMain::MeanDCIELab1Click);
  MSE1 = NewItem(this, nullptr, "MSE");
  MeanSE1 = NewItem(this, MSE1, "MeanSE", &TfrmMain::MeanSE1Click);

  // The bar reads File, Color Transformation, Color recovery, MSE, PSNR, CIELab from left to
  // right, which differs from the creation order above.
  for (TMenuItem* entry : {N1, N2, N4, MSE1, PSNR1, CIELab1})
    bar->Add(entry);
  SetMenu(MainMenu1);

  // The outer frame last, so that the menu bar lies inside the outer size.
  SetLeft(228);
  SetTop(190);
  SetWidth(696);
  SetHeight(480);
}

// No working images exist yet, so the Started state leaves only File enabled and both surfaces
// visible.
void TfrmMain::FormCreate(TObject* /*Sender*/) {
  BuffersAllocated = false;
  ApplyCommandState(*this, TCommandState::Started);
}
