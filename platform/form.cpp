/*
 * TForm keeps each property in its own field and, after every setter stores a value, tells the
 * window system's peer through Changed, so the peer reads the new state rather than being handed
 * it. The peer comes from the current backend when the form is constructed and is reset first when
 * the form is destroyed, so from then on every notice to it is skipped. Outer size is derived: the
 * client size plus the peer's non-client extent.
 */
#include "platform/form.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/image.h"
#include "platform/menu.h"

TForm::TForm(TComponent* owner) : TComponent(owner) {
  // Every property exists by now: the peer reads them as it is made.
  peer_ = CurrentBackend().CreateFormPeer(*this);
}

TForm::~TForm() {
  // The window goes first, so that nothing is drawn from parts already destroyed.
  peer_.reset();
  // The menu is released from this form before the owned components are destroyed.
  if (menu_ != nullptr) menu_->AttachTo(nullptr);
  DestroyComponents();
}

void TForm::Changed() {
  // No notice while there is no peer: before the constructor has assigned it and after the
  // destructor has reset it.
  if (peer_) peer_->FormChanged();
}

void TForm::SetLeft(std::int32_t left) {
  left_ = left;
  Changed();
}

void TForm::SetTop(std::int32_t top) {
  top_ = top;
  Changed();
}

std::int32_t TForm::Width() const {
  // With a client width of 100 and a headless extent of 8 this gives 108; without a peer it is the
  // client width alone.
  return client_width_ + (peer_ ? peer_->NonClientExtent().width : 0);
}

std::int32_t TForm::Height() const {
  return client_height_ + (peer_ ? peer_->NonClientExtent().height : 0);
}

void TForm::SetWidth(std::int32_t width) {
  // Setting 108 with an extent of 8 stores a client width of 100; a value smaller than the frame
  // leaves 0 after the clamp in SetClientWidth.
  SetClientWidth(width - (peer_ ? peer_->NonClientExtent().width : 0));
}

void TForm::SetHeight(std::int32_t height) {
  SetClientHeight(height - (peer_ ? peer_->NonClientExtent().height : 0));
}

void TForm::SetClientWidth(std::int32_t width) {
  client_width_ = std::max(width, 0);
  Changed();
}

void TForm::SetClientHeight(std::int32_t height) {
  client_height_ = std::max(height, 0);
  Changed();
}

void TForm::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed();
}

void TForm::SetColor(TColor color) {
  color_ = color;
  Changed();
}

void TForm::SetFont(TFont font) {
  font_ = std::move(font);
  Changed();
}

void TForm::SetSizeable(bool sizeable) {
  sizeable_ = sizeable;
  Changed();
}

void TForm::SetMenu(TMainMenu* menu) {
  // The old menu is detached before the new one is attached, so passing the current menu detaches
  // and reattaches it; the peer is told even when the menu becomes null.
  if (menu_ != nullptr) menu_->AttachTo(nullptr);
  menu_ = menu;
  if (menu_ != nullptr) menu_->AttachTo(this);
  if (peer_) peer_->MenuStructureChanged();
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TForm::Show() {
  showing_ = true;
  if (peer_) peer_->Show();
}

void TForm::AddImage(TImage* image) {
  images_.push_back(image);
  // The image is in Images() before the peer hears of it.
  if (peer_) peer_->ImageAdded(*image);
}
