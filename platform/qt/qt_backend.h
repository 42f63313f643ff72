// The desktop backend on Qt6 Widgets: owns the QApplication (unless one exists already) and
// installs itself as the current backend for its lifetime.
#pragma once

#include <QApplication>
#include <memory>

#include "platform/backend.h"

class TQtWindow;

class TQtBackend : public TBackend {
 public:
  TQtBackend(int& argc, char** argv);
  ~TQtBackend() override;
  TQtBackend(const TQtBackend&) = delete;
  TQtBackend& operator=(const TQtBackend&) = delete;

  // The Qt window of a form made on this backend; null when it has none.
  static TQtWindow* WindowOf(const TForm& form);

  std::unique_ptr<TFormPeer> CreateFormPeer(TForm& form) override;
  std::optional<std::string> ExecuteFileDialog(const TFileDialogRequest& request) override;
  void ShowBox(TBoxKind kind, const std::string& title, const std::string& text) override;
  void RunMessageLoop(TForm& main_form) override;

 private:
  std::unique_ptr<QApplication> application_;
};
