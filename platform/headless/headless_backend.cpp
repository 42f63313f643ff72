/*
 * A backend that shows nothing. It records every box and dialog, answers dialogs from a
 * first-in-first-out script, and runs posted events in order until none are left. Each headless
 * window adds itself to windows_ when constructed and removes itself when destroyed, so Window and
 * WindowCount reflect only live peers.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>

#include "platform/application.h"
#include "platform/form.h"
#include "platform/menu.h"

// installed_ records whether this backend made itself current, so the destructor undoes only that.
THeadlessBackend::THeadlessBackend(TInstall install) : installed_(install == kInstall) {
  if (installed_) SetCurrentBackend(this);
}

THeadlessBackend::~THeadlessBackend() {
  // Destroying the forms destroys their windows, which erase themselves from windows_, so this has
  // to happen while that vector still exists.
  if (!windows_.empty()) Application->DestroyForms();  // the windows cannot outlive the backend
  // A backend installed after this one stays current.
  if (installed_ && &CurrentBackend() == this) SetCurrentBackend(nullptr);
}

void THeadlessBackend::AnswerFileName(std::string path) {
  answers_.emplace_back(std::move(path));
}

void THeadlessBackend::AnswerCancel() {
  answers_.emplace_back(std::nullopt);
}

std::vector<std::string> THeadlessBackend::Messages() const {
  std::vector<std::string> texts;
  // Texts keep the order in which the boxes were shown.
  for (const THeadlessBox& box : boxes_)
    if (box.kind == TBoxKind::Message) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> THeadlessBackend::Errors() const {
  std::vector<std::string> texts;
  for (const THeadlessBox& box : boxes_)
    if (box.kind == TBoxKind::Error) texts.push_back(box.text);
  return texts;
}

void THeadlessBackend::ClearRecords() {
  boxes_.clear();
  dialogs_.clear();
}

// Each caption selects the first child whose caption matches exactly, so among duplicates the
// first wins; an empty list returns the menu's root item.
TMenuItem* THeadlessBackend::FindMenuItem(const TForm& form,
                                          const std::vector<std::string>& captions) {
  if (form.Menu() == nullptr) return nullptr;
  TMenuItem* item = form.Menu()->Items();
  for (const std::string& caption : captions) {
    TMenuItem* next = nullptr;
    for (int i = 0; i < item->Count() && next == nullptr; ++i)
      if (item->Items(i)->Caption() == caption) next = item->Items(i);
    if (next == nullptr) return nullptr;
    item = next;
  }
  return item;
}

bool THeadlessBackend::Click(TMenuItem& item) {
  if (!item.Reachable()) return false;
  Application->DispatchClick(item);
  return true;
}

bool THeadlessBackend::Click(const TForm& form, const std::vector<std::string>& captions) {
  TMenuItem* item = FindMenuItem(form, captions);
  // An item that cannot be found returns false without dispatching anything.
  return item != nullptr && Click(*item);
}

void THeadlessBackend::Post(std::function<void()> event) {
  events_.push_back(std::move(event));
}

const THeadlessWindow* THeadlessBackend::Window(const TForm& form) const {
  for (const THeadlessWindow* window : windows_)
    if (&window->Form() == &form) return window;
  return nullptr;
}

std::unique_ptr<TFormPeer> THeadlessBackend::CreateFormPeer(TForm& form) {
  return std::make_unique<THeadlessWindow>(*this, form);
}

std::optional<std::string> THeadlessBackend::ExecuteFileDialog(const TFileDialogRequest& request) {
  // The request is recorded even when the script is empty and the dialog is cancelled.
  dialogs_.push_back(request);
  if (answers_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void THeadlessBackend::ShowBox(TBoxKind kind, const std::string& title, const std::string& text) {
  boxes_.push_back(THeadlessBox{kind, title, text});
  // The handler already finds the box at the end of Boxes().
  if (OnBox) OnBox(boxes_.back());
}

void THeadlessBackend::RunMessageLoop(TForm& /*main_form*/) {
  while (!events_.empty()) {
    // The event leaves the queue before it runs, so events it posts join the same queue and run in
    // this loop.
    std::function<void()> event = std::move(events_.front());
    events_.pop_front();
    event();
  }
}

THeadlessWindow::THeadlessWindow(THeadlessBackend& backend, TForm& form)
    : backend_(backend), form_(form) {
  backend_.windows_.push_back(this);
}

THeadlessWindow::~THeadlessWindow() {
  auto& windows = backend_.windows_;
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}
