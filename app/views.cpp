/*
 * Sets the surfaces' visibility directly, outside ApplyCommandState, then repaints imgShow.
 */
#include "app/views.h"

#include "app/unit1.h"

void BringShowToFront(TfrmMain& form) {
  form.imgOriginal->SetVisible(false);
  form.imgShow->SetVisible(true);
  form.imgShow->Refresh();
}
