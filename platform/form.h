// A top-level window: outer position and size, client area, caption, colour, font, menu, and
// the image surfaces placed on it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

class TFormPeer;
class TImage;
class TMainMenu;

// Colours the window classes use: system colours resolved by the backend, or 0xBBGGRR.
enum class TColor : std::uint32_t {
  clBtnFace = 0x8000000F,
  clWindowText = 0x80000008,
  clWhite = 0x00FFFFFF,
};

struct TFont {
  std::string Name = "MS Sans Serif";
  std::int32_t Height = -11;  // negative: character height in pixels (8 points at 96 dpi)
  TColor Color = TColor::clWindowText;
};

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // The outer frame's position and size.
  std::int32_t Left() const { return left_; }
  std::int32_t Top() const { return top_; }
  void SetLeft(std::int32_t left);
  void SetTop(std::int32_t top);
  std::int32_t Width() const;
  std::int32_t Height() const;
  void SetWidth(std::int32_t width);
  void SetHeight(std::int32_t height);

  // The client area; the frame grows or shrinks around it.
  std::int32_t ClientWidth() const { return client_width_; }
  std::int32_t ClientHeight() const { return client_height_; }
  void SetClientWidth(std::int32_t width);
  void SetClientHeight(std::int32_t height);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  const TFont& Font() const { return font_; }
  void SetFont(TFont font);
  bool Sizeable() const { return sizeable_; }
  void SetSizeable(bool sizeable);

  TMainMenu* Menu() const { return menu_; }
  void SetMenu(TMainMenu* menu);

  // The surfaces in creation order; each lies above the ones before it.
  const std::vector<TImage*>& Images() const { return images_; }

  // Run once, after the form and all its parts exist and before it is first shown.
  TNotifyEvent OnCreate;
  void DoCreate();

  void Show();
  bool Showing() const { return showing_; }

  // The window system's side; null while the form is being destroyed.
  TFormPeer* Peer() const { return peer_.get(); }

 private:
  friend class TImage;
  void AddImage(TImage* image);
  void Changed();

  std::unique_ptr<TFormPeer> peer_;
  std::int32_t left_ = 0;
  std::int32_t top_ = 0;
  std::int32_t client_width_ = 0;
  std::int32_t client_height_ = 0;
  std::string caption_;
  TColor color_ = TColor::clBtnFace;
  TFont font_;
  bool sizeable_ = true;
  bool showing_ = false;
  TMainMenu* menu_ = nullptr;
  std::vector<TImage*> images_;
};
