/*
 * Hands kind, filter and name to the backend; cancelling leaves the name unchanged.
 */
#include "platform/dialogs.h"

bool TFileDialog::Execute() {
  std::optional<std::string> chosen =
      CurrentBackend().ExecuteFileDialog(TFileDialogRequest{kind_, filter_, file_name_});
  if (!chosen) return false;
  file_name_ = std::move(*chosen);
  return true;
}
