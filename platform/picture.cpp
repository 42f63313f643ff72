/*
 * Holds at most one bitmap, made empty on first request or exchanged with a loaded one; OnChange
 * fires after either.
 */
#include "platform/picture.h"

#include "platform/bmp/bmp_reader.h"
#include "platform/bmp/bmp_writer.h"

TBitmap* TPicture::Bitmap() {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TBitmap>();
    Changed();
  }
  return bitmap_.get();
}

void TPicture::LoadFromFile(const std::string& path) {
  // Loading into a local leaves the held bitmap untouched when LoadBmpFile throws.
  TBitmap loaded;
  LoadBmpFile(path, loaded);
  TakeBitmap(loaded);
}

void TPicture::SaveToFile(const std::string& path) const {
  if (bitmap_) SaveBmpFile(*bitmap_, path);
}

void TPicture::TakeBitmap(TBitmap& bitmap) {
  if (!bitmap_) bitmap_ = std::make_unique<TBitmap>();
  bitmap_->Swap(bitmap);
  Changed();
}

void TPicture::Changed() {
  if (OnChange) OnChange();
}
