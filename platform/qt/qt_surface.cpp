/*
 * A QWidget that mirrors a TImage. Sync copies the image's bounds and visibility onto the widget
 * and queues a repaint. paintEvent copies only the exposed part of the bitmap into a BGR888 QImage
 * and draws it.
 */
#include "platform/qt/qt_surface.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <cstring>

#include "platform/image.h"

TQtSurface::TQtSurface(TImage& image, QWidget* parent) : QWidget(parent), image_(image) {
  Sync();
}

void TQtSurface::Sync() {
  setGeometry(image_.Left(), image_.Top(), image_.Width(), image_.Height());
  setVisible(image_.Visible());
  update();
}

void TQtSurface::paintEvent(QPaintEvent* event) {
  const TBitmap* bitmap = image_.Picture()->Graphic();
  if (bitmap == nullptr || bitmap->Empty()) return;
  // Clipping to the bitmap keeps reads inside it: a 100x50 exposed rectangle over a 40x30 bitmap
  // copies just 40x30.
  const QRect area = event->rect().intersected(QRect(0, 0, bitmap->Width(), bitmap->Height()));
  if (area.isEmpty()) return;
  // Only the rows and columns to be drawn are converted, one row at a time through ScanLine.
  QImage part(area.width(), area.height(), QImage::Format_BGR888);
  const std::size_t bytes = 3 * static_cast<std::size_t>(area.width());
  for (int r = 0; r < area.height(); ++r)
    std::memcpy(part.scanLine(r), bitmap->ScanLine(area.top() + r) + 3 * area.left(), bytes);
  QPainter painter(this);
  painter.drawImage(area.topLeft(), part);
}
