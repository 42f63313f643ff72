/*
 * Keeps the parent and child links of the menu tree consistent as items are added and destroyed,
 * and tells the form's peer of each change. An item finds its form by climbing to the root, whose
 * menu_ points to its TMainMenu; an item outside an attached menu, or on a form without a peer,
 * only stores the change.
 */
#include "platform/menu.h"

#include <algorithm>
#include <cassert>

#include "platform/backend.h"
#include "platform/form.h"

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  // Unlinks from the parent and orphans the children, so no item keeps a pointer to this one.
  if (parent_ != nullptr) {
    auto& siblings = parent_->items_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (TMenuItem* item : items_)
    item->parent_ = nullptr;
}

TForm* TMenuItem::Form() const {
  // Only a root with menu_ set leads to a form.
  const TMenuItem* root = this;
  while (root->parent_ != nullptr)
    root = root->parent_;
  return root->menu_ != nullptr ? root->menu_->Form() : nullptr;
}

void TMenuItem::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (TForm* form = Form(); form != nullptr && form->Peer() != nullptr)
    form->Peer()->MenuItemChanged(*this);
}

void TMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (TForm* form = Form(); form != nullptr && form->Peer() != nullptr)
    form->Peer()->MenuItemChanged(*this);
}

void TMenuItem::Add(TMenuItem* item) {
  // The item must not already be in a tree.
  assert(item != nullptr && item->parent_ == nullptr);
  item->parent_ = this;
  items_.push_back(item);
  if (TForm* form = Form(); form != nullptr && form->Peer() != nullptr)
    form->Peer()->MenuStructureChanged();
}

// One disabled item on the way up makes this item unreachable.
bool TMenuItem::Reachable() const {
  for (const TMenuItem* item = this; item != nullptr; item = item->parent_)
    if (!item->enabled_) return false;
  return true;
}

void TMenuItem::Click() {
  if (OnClick) OnClick(this);
}

// menu_ marks the root so that Form can reach this menu.
TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner), root_(new TMenuItem(this)) {
  root_->menu_ = this;
}

TMainMenu::~TMainMenu() {
  // An attached menu has its form drop it first.
  if (form_ != nullptr) form_->SetMenu(nullptr);
}
