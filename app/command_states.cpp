/*
 * Turns each command state into one row of switches (which top entries are enabled, which surface
 * is visible) and applies that row to the form. RowOf holds the table and ApplyCommandState writes
 * it out.
 */
#include "app/command_states.h"

#include "app/unit1.h"

namespace {

// Both leaves imgOriginal and imgShow visible, Original hides imgShow, and Show hides imgOriginal.
enum class TOnView { Both, Original, Show };

struct TStateRow {
  bool color_transformation;  // "Color Transformation"
  bool color_recovery;        // "Color recovery"
  bool measures;              // "MSE", "PSNR", "CIELab"
  TOnView on_view;
};

TStateRow RowOf(TCommandState state) {
  switch (state) {
    case TCommandState::Started:
      return {false, false, false, TOnView::Both};
    case TCommandState::Loaded:
      return {true, false, false, TOnView::Original};
    case TCommandState::Mosaicked:
      return {false, true, false, TOnView::Show};
    case TCommandState::Reconstructed:
      return {false, false, true, TOnView::Show};
  }
  // Reached only for a value outside the four enumerators, which falls back to the Started row.
  return {false, false, false, TOnView::Both};
}

}  // namespace

void ApplyCommandState(TfrmMain& form, TCommandState state) {
  const TStateRow row = RowOf(state);
  // Loaded, for example, gives Original: imgOriginal stays visible and imgShow is hidden.
  form.imgOriginal->SetVisible(row.on_view != TOnView::Show);
  form.imgShow->SetVisible(row.on_view != TOnView::Original);
  form.N1->SetEnabled(true);
  form.N2->SetEnabled(row.color_transformation);
  form.N4->SetEnabled(row.color_recovery);
  form.MSE1->SetEnabled(row.measures);
  form.PSNR1->SetEnabled(row.measures);
  form.CIELab1->SetEnabled(row.measures);
}
