// A form's menu bar: a tree of items with a caption, an Enabled flag and a click event. A
// disabled item cannot be opened or chosen, and neither can anything below it.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

class TForm;
class TMainMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  // Appends `item` (not owned: items are owned like every other part of the form).
  void Add(TMenuItem* item);
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_[static_cast<std::size_t>(index)]; }
  TMenuItem* Parent() const { return parent_; }

  // This item and every item above it are enabled: the user can reach it.
  bool Reachable() const;

  TNotifyEvent OnClick;
  // Runs OnClick with this item as the sender (errors propagate; see TApplication::DispatchClick).
  void Click();

 private:
  friend class TMainMenu;
  TForm* Form() const;

  std::string caption_;
  bool enabled_ = true;
  TMenuItem* parent_ = nullptr;
  TMainMenu* menu_ = nullptr;  // set on the root item of a main menu
  std::vector<TMenuItem*> items_;
};

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  // The invisible root whose sub items are the entries of the menu bar, left to right.
  TMenuItem* Items() const { return root_; }
  TForm* Form() const { return form_; }

 private:
  friend class TForm;
  void AttachTo(TForm* form) { form_ = form; }

  TMenuItem* root_;
  TForm* form_ = nullptr;
};
