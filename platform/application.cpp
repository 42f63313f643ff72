/*
 * Runs the main form's message loop on the current backend, and turns any exception escaping that
 * loop or a menu item's click handler into one error box. The box shows the platform error's
 * message, or an empty message for any other exception.
 */
#include "platform/application.h"

#include <exception>

#include "platform/backend.h"
#include "platform/errors.h"
#include "platform/menu.h"
#include "platform/messages.h"

// Never destroyed: the forms go with their backend (see the backends' destructors), not at exit.
TApplication* Application = new TApplication;

void TApplication::Initialize() {}

void TApplication::Run() {
  if (main_form_ == nullptr) return;
  try {
    main_form_->Show();
    CurrentBackend().RunMessageLoop(*main_form_);
  } catch (...) {
    HandleException(this);
  }
}

void TApplication::DestroyForms() {
  // Cleared before the forms are destroyed, so the next CreateForm makes its form the main form
  // again.
  main_form_ = nullptr;
  DestroyComponents();
}

void TApplication::DispatchClick(TMenuItem& item) {
  try {
    item.Click();
  } catch (...) {
    HandleException(&item);
  }
}

void TApplication::HandleException(TObject* /*sender*/) {
  std::string message;
  const std::exception_ptr current = std::current_exception();
  // When called outside a catch there is no exception to inspect, so the box shows an empty
  // message.
  if (current == nullptr) return ShowException(message);
  try {
    // Rethrowing the stored exception is how its type is found; a type other than Exception leaves
    // the message empty.
    std::rethrow_exception(current);
  } catch (const Exception& error) {
    message = error.Message();
  } catch (...) {
  }
  ShowException(message);
}

void TApplication::ShowException(const std::string& message) {
  CurrentBackend().ShowBox(TBoxKind::Error, title_, ErrorBoxText(message));
}
