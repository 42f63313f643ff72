// The picture of an image surface: holds one graphic (a bitmap) or none.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/bitmap.h"

class TPicture {
 public:
  // The bitmap held, made (empty) when the picture holds none.
  TBitmap* Bitmap();
  // The bitmap held, or null.
  const TBitmap* Graphic() const { return bitmap_.get(); }
  bool HasGraphic() const { return bitmap_ != nullptr; }

  // Reads a BMP file; on any error the previous picture stays.
  void LoadFromFile(const std::string& path);
  // Writes the graphic as a BMP file; nothing at all when the picture holds no graphic.
  void SaveToFile(const std::string& path) const;

  // Exchanges `bitmap` with the picture's bitmap (made when there is none), without copying.
  void TakeBitmap(TBitmap& bitmap);

  // Called after the picture changed as a whole (not after writes through ScanLine).
  std::function<void()> OnChange;

 private:
  void Changed();

  std::unique_ptr<TBitmap> bitmap_;
};
