// The modal file dialogs. Each opens with the name confirmed last time (empty the first time)
// and keeps the name the user confirms.
#pragma once

#include <string>

#include "platform/backend.h"
#include "platform/object.h"

class TFileDialog : public TComponent {
 public:
  // "description|patterns" pairs separated by "|"; patterns separated by ";". Empty: no filter.
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string filter) { filter_ = std::move(filter); }
  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string file_name) { file_name_ = std::move(file_name); }

  // Shows the dialog; true only when the user confirmed a name, which FileName then holds.
  bool Execute();

 protected:
  TFileDialog(TComponent* owner, TFileDialogKind kind) : TComponent(owner), kind_(kind) {}

 private:
  TFileDialogKind kind_;
  std::string filter_;
  std::string file_name_;
};

// Chooses one file to read; a typed name need not exist. Names match the filter in any case.
class TOpenDialog : public TFileDialog {
 public:
  explicit TOpenDialog(TComponent* owner) : TFileDialog(owner, TFileDialogKind::Open) {}
};

// Chooses one name to write; an existing file is replaced without a question.
class TSaveDialog : public TFileDialog {
 public:
  explicit TSaveDialog(TComponent* owner) : TFileDialog(owner, TFileDialogKind::Save) {}
};
