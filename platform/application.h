// The application object: creates the forms, runs the message loop, and is the default error
// handler of every menu command (the error box, after which the loop goes on).
#pragma once

#include <string>

#include "platform/form.h"
#include "platform/object.h"

class TMenuItem;

class TApplication : public TComponent {
 public:
  TApplication() : TComponent(nullptr) {}

  void Initialize();

  // Creates a form owned by the application, stores it in `reference`, then runs its creation
  // handler. The first form created is the main form.
  template <class TFormClass>
  void CreateForm(TFormClass*& reference) {
    auto* form = new TFormClass(this);
    reference = form;
    if (main_form_ == nullptr) main_form_ = form;
    form->DoCreate();
  }

  // Shows the main form and runs the message loop until it is closed; an error escaping the loop
  // is shown in the error box.
  void Run();

  TForm* MainForm() const { return main_form_; }
  // Destroys every form (a test's clean slate); the next form created is the main form.
  void DestroyForms();

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // Runs the item's click handler as a command: an error it raises is shown in the error box.
  void DispatchClick(TMenuItem& item);

  // The default error handler, for the exception being handled (call inside a catch): the error
  // box with the platform error's message, or an empty message for any other exception.
  void HandleException(TObject* sender);
  // The error box for a message: ErrorBoxText(message), titled with Title().
  void ShowException(const std::string& message);

 private:
  TForm* main_form_ = nullptr;
  std::string title_;
};

extern TApplication* Application;
