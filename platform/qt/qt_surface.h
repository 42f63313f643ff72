// An image surface on Qt: draws the picture's 24-bit rows at natural size from its top left
// corner; where the picture does not reach, what lies below shows through.
#pragma once

#include <QWidget>

class TImage;

class TQtSurface : public QWidget {
 public:
  TQtSurface(TImage& image, QWidget* parent);
  // Takes bounds and visibility from the image.
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TImage& image_;
};
