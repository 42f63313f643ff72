// An image surface on a form: draws its picture at natural size from its top left corner,
// neither stretched nor centred, clipped to its own bounds.
#pragma once

#include <cstdint>

#include "platform/object.h"
#include "platform/picture.h"

class TForm;

class TImage : public TComponent {
 public:
  // Placed on `form`, above the surfaces made before it; owned by it.
  explicit TImage(TForm* form);
  ~TImage() override;

  TForm* Form() const { return form_; }
  TPicture* Picture() { return &picture_; }
  const TPicture* Picture() const { return &picture_; }

  std::int32_t Left() const { return left_; }
  std::int32_t Top() const { return top_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  void SetLeft(std::int32_t left);
  void SetTop(std::int32_t top);
  void SetWidth(std::int32_t width);
  void SetHeight(std::int32_t height);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // Repaints at once (after the bitmap was written through ScanLine).
  void Refresh();
  // How many times Refresh was called (observable by tests).
  int RefreshCount() const { return refresh_count_; }

 private:
  void Changed();

  TForm* form_;
  TPicture picture_;
  std::int32_t left_ = 0;
  std::int32_t top_ = 0;
  std::int32_t width_ = 105;
  std::int32_t height_ = 105;
  bool visible_ = true;
  int refresh_count_ = 0;
};
