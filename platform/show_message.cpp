/*
 * Shows text in the current backend's message box under the application's title.
 */
#include "platform/show_message.h"

#include "platform/application.h"
#include "platform/backend.h"

void ShowMessage(const std::string& text) {
  CurrentBackend().ShowBox(TBoxKind::Message, Application->Title(), text);
}
