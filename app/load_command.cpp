// Load File: decode the chosen picture, fit the window and both surfaces to it, prepare imgShow's
// bitmap, make new working images from it, and enter the Loaded state.
#include "app/command_states.h"
#include "app/unit1.h"
#include "command/load_picture.h"
#include "imaging/working_images.h"
#include "platform/bitmap.h"

namespace {

constexpr const char* kLoadFilter = "Image file |*.JPG; *.JPEG; *.BMP";

// Steps from the release of the previous images to the allocation of the new ones. Should one
// of them fail (memory), no images remain, so only "File" stays available.
void FitAndAllocate(TfrmMain& form, const TBitmap& picture) {
  try {
    if (BuffersAllocated) ReleaseWorkingImages();
    ImageWidth = picture.Width();
    ImageHeight = picture.Height();
    form.imgOriginal->SetWidth(ImageWidth);
    form.imgOriginal->SetHeight(ImageHeight);
    form.SetClientWidth(ImageWidth);
    form.SetClientHeight(ImageHeight);
    // Kept over loads: the previous view stays in the top left corner, new area is white.
    TBitmap* show = form.imgShow->Picture()->Bitmap();
    show->SetPixelFormat(TPixelFormat::pf24bit);
    show->SetWidth(picture.Width());
    show->SetHeight(picture.Height());
    form.imgShow->SetWidth(ImageWidth);
    form.imgShow->SetHeight(ImageHeight);
    AllocateWorkingImages();
  } catch (...) {
    ReleaseWorkingImages();
    BuffersAllocated = false;
    ApplyCommandState(form, TCommandState::Started);
    throw;
  }
}

}  // namespace

void TfrmMain::miLoadFileClick(TObject* /*Sender*/) {
  opdLoadImage->SetFilter(kLoadFilter);
  if (!opdLoadImage->Execute()) return;
  const std::string path = opdLoadImage->FileName();

  // The reader follows the name; the picture is decoded aside (its faults and a picture too
  // large for memory fail here), so that any error up to here leaves imgOriginal as it was
  // (even without an empty bitmap where it had none).
  TBitmap decoded;
  DecodePicture(path, decoded);
  imgOriginal->Picture()->TakeBitmap(decoded);
  imgOriginal->Refresh();
  TBitmap().Swap(decoded);  // the previous picture, now in `decoded`, goes at once

  const TBitmap& picture = *imgOriginal->Picture()->Bitmap();
  FitAndAllocate(*this, picture);
  CopyBitmapToImage(picture, OriginalImage, ImageHeight, ImageWidth);
  ApplyCommandState(*this, TCommandState::Loaded);
}
