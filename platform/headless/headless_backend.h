// The window system of the tests: no display. File dialogs are answered
// from a script, boxes are recorded, and menu clicks go through the application's dispatch (so
// the default error handler runs) only when the user could reach the item.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

class TMenuItem;
class THeadlessWindow;

struct THeadlessBox {
  TBoxKind kind;
  std::string title;
  std::string text;
  bool operator==(const THeadlessBox&) const = default;
};

class THeadlessBackend : public TBackend {
 public:
  enum TInstall { kInstall, kNotInstalled };
  // Installs itself as the current backend unless told not to; forms must be destroyed first.
  explicit THeadlessBackend(TInstall install = kInstall);
  ~THeadlessBackend() override;
  THeadlessBackend(const THeadlessBackend&) = delete;
  THeadlessBackend& operator=(const THeadlessBackend&) = delete;

  // Script of the file dialogs: each dialog takes the next answer; with none left it is
  // cancelled. A name is confirmed as given (the open dialog accepts names that do not exist).
  void AnswerFileName(std::string path);
  void AnswerCancel();
  std::size_t PendingAnswers() const { return answers_.size(); }
  // Every dialog shown, in order: its kind, filter and the name it opened with.
  const std::vector<TFileDialogRequest>& Dialogs() const { return dialogs_; }

  // Every box shown, in order; and the texts of the message boxes or of the error boxes alone.
  const std::vector<THeadlessBox>& Boxes() const { return boxes_; }
  std::vector<std::string> Messages() const;
  std::vector<std::string> Errors() const;
  // Called for each box as it is shown (while it is "open").
  std::function<void(const THeadlessBox&)> OnBox;
  // Forgets the recorded boxes and dialogs (the script stays).
  void ClearRecords();

  // The menu item reached by the captions from the menu bar down, e.g. {"File", "Load File"};
  // null when there is none.
  static TMenuItem* FindMenuItem(const TForm& form, const std::vector<std::string>& captions);
  // Chooses the item as the user would: only when it and every menu above it are enabled
  // (returns false and runs nothing otherwise), through Application->DispatchClick.
  static bool Click(TMenuItem& item);
  static bool Click(const TForm& form, const std::vector<std::string>& captions);

  // Events for the message loop: RunMessageLoop runs them in order (also those posted while it
  // runs), then returns as if the main form had been closed.
  void Post(std::function<void()> event);

  // The window of a form; null when it has none here.
  const THeadlessWindow* Window(const TForm& form) const;
  std::size_t WindowCount() const { return windows_.size(); }

  // Frame, title and menu bar of every headless window (outer size minus client size).
  static constexpr TExtent kNonClient{8, 46};

  // TBackend
  std::unique_ptr<TFormPeer> CreateFormPeer(TForm& form) override;
  std::optional<std::string> ExecuteFileDialog(const TFileDialogRequest& request) override;
  void ShowBox(TBoxKind kind, const std::string& title, const std::string& text) override;
  void RunMessageLoop(TForm& main_form) override;

 private:
  friend class THeadlessWindow;

  bool installed_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<TFileDialogRequest> dialogs_;
  std::vector<THeadlessBox> boxes_;
  std::deque<std::function<void()>> events_;
  std::vector<THeadlessWindow*> windows_;
};

// A form's window without a display: counts what it was told.
class THeadlessWindow : public TFormPeer {
 public:
  THeadlessWindow(THeadlessBackend& backend, TForm& form);
  ~THeadlessWindow() override;

  TForm& Form() const { return form_; }
  bool Shown() const { return shown_; }
  int FormChanges() const { return form_changes_; }
  int MenuChanges() const { return menu_changes_; }
  int ImageRepaints() const { return image_repaints_; }

  void FormChanged() override { ++form_changes_; }
  void MenuStructureChanged() override { ++menu_changes_; }
  void MenuItemChanged(const TMenuItem&) override { ++menu_changes_; }
  void ImageAdded(TImage&) override { ++image_repaints_; }
  void ImageChanged(TImage&) override { ++image_repaints_; }
  void ImageRefresh(TImage&) override { ++image_repaints_; }
  void Show() override { shown_ = true; }
  TExtent NonClientExtent() const override { return THeadlessBackend::kNonClient; }

 private:
  THeadlessBackend& backend_;
  TForm& form_;
  bool shown_ = false;
  int form_changes_ = 0;
  int menu_changes_ = 0;
  int image_repaints_ = 0;
};
