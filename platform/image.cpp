/*
 * Each image registers with its form on construction and unregisters on destruction. Every setter
 * stores its value and reports it to the form's peer, as do changes to the picture.
 */
#include "platform/image.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/form.h"

TImage::TImage(TForm* form) : TComponent(form), form_(form) {
  // Picture changes reach the peer through the same Changed path as the setters.
  picture_.OnChange = [this] { Changed(); };
  form_->AddImage(this);
}

TImage::~TImage() {
  auto& images = form_->images_;
  images.erase(std::remove(images.begin(), images.end(), this), images.end());
}

void TImage::Changed() {
  // Without a peer, for example while the form is being destroyed, changes are not reported.
  if (form_->Peer() != nullptr) form_->Peer()->ImageChanged(*this);
}

void TImage::SetLeft(std::int32_t left) {
  left_ = left;
  Changed();
}

void TImage::SetTop(std::int32_t top) {
  top_ = top;
  Changed();
}

void TImage::SetWidth(std::int32_t width) {
  width_ = std::max(width, 0);
  Changed();
}

void TImage::SetHeight(std::int32_t height) {
  height_ = std::max(height, 0);
  Changed();
}

void TImage::SetVisible(bool visible) {
  visible_ = visible;
  Changed();
}

void TImage::Refresh() {
  // The count rises even when there is no peer to tell.
  ++refresh_count_;
  if (form_->Peer() != nullptr) form_->Peer()->ImageRefresh(*this);
}
