/*
 * Keeps each component in its owner's list from construction to destruction. Destroying an owner
 * deletes what it owns, the last created first, and each deletion removes itself from that list.
 */
#include "platform/object.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) {
    auto& siblings = owner_->components_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
}

void TComponent::DestroyComponents() {
  while (!components_.empty())
    delete components_.back();  // each removes itself from the list
}
