/*
 * Implements TBackend on Qt. The constructor makes a QApplication only when none exists and
 * registers itself as current; the destructor destroys the forms before the application_ member
 * goes. Calls into Qt are wrapped in TKeepFloatingPointFlags, and form windows are TQtWindow
 * peers, found back through WindowOf.
 */
#include "platform/qt/qt_backend.h"

#include <QMessageBox>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/qt/qt_file_dialog.h"
#include "platform/qt/qt_fpu_flags.h"
#include "platform/qt/qt_window.h"

TQtBackend::TQtBackend(int& argc, char** argv) {
  TKeepFloatingPointFlags keep;
  // When a QApplication already exists it is reused and application_ stays null.
  if (QApplication::instance() == nullptr)
    application_ = std::make_unique<QApplication>(argc, argv);
  SetCurrentBackend(this);
}

TQtBackend::~TQtBackend() {
  Application->DestroyForms();  // their windows cannot outlive the QApplication
  // Unregisters only while still current, so a backend installed later stays current.
  if (&CurrentBackend() == this) SetCurrentBackend(nullptr);
}

TQtWindow* TQtBackend::WindowOf(const TForm& form) {
  // dynamic_cast yields null when the peer is not a TQtWindow or the form has none.
  return dynamic_cast<TQtWindow*>(form.Peer());
}

std::unique_ptr<TFormPeer> TQtBackend::CreateFormPeer(TForm& form) {
  return std::make_unique<TQtWindow>(form);
}

namespace {

QWidget* ParentWindow() {
  TForm* main = Application->MainForm();
  // With no main form, or one without a Qt window, the dialog has no parent.
  return main != nullptr ? TQtBackend::WindowOf(*main) : nullptr;
}

}  // namespace

std::optional<std::string> TQtBackend::ExecuteFileDialog(const TFileDialogRequest& request) {
  TKeepFloatingPointFlags keep;
  return RunFileDialog(request, ParentWindow());
}

void TQtBackend::ShowBox(TBoxKind kind, const std::string& title, const std::string& text) {
  TKeepFloatingPointFlags keep;
  // No parent: the box is centred on the screen; exec() makes it modal to the application.
  QMessageBox box(kind == TBoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                  QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TQtBackend::RunMessageLoop(TForm& /*main_form*/) {
  QApplication::exec();
}
