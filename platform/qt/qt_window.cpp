#include "platform/qt/qt_window.h"

#include <QApplication>
#include <QFontInfo>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "platform/form.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "platform/qt/qt_fpu_flags.h"
#include "platform/qt/qt_surface.h"

namespace {

QColor ColorOf(TColor color, const QPalette& system) {
  switch (color) {
    case TColor::clBtnFace:
      return system.color(QPalette::Button);
    case TColor::clWindowText:
      return system.color(QPalette::WindowText);
    default: {
      const auto bgr = static_cast<std::uint32_t>(color);
      return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    }
  }
}

// The form's font, or a sans-serif face of the same pixel height where the named one is absent.
QFont FontOf(const TFont& font) {
  QFont qfont(QString::fromStdString(font.Name));
  qfont.setStyleHint(QFont::SansSerif);
  if (font.Height < 0) qfont.setPixelSize(-font.Height);
  if (font.Height > 0) qfont.setPixelSize(font.Height);  // cell height: near enough
  if (!QFontInfo(qfont).exactMatch()) qfont.setFamily(qfont.defaultFamily());
  return qfont;
}

// One axis of FitOnScreen: the window's start and extent within [low, high).
std::pair<int, int> FitSpan(int start, int extent, int low, int high) {
  const int room = high - low;
  extent = std::min(extent, room);
  start = std::max(start, low);
  if (start + extent > high) {
    const int left = high - start;
    if (left >= std::min(extent, room / 2))
      extent = left;  // shrinks from its place
    else
      start = high - extent;  // too little room left there: it moves
  }
  return {start, extent};
}

}  // namespace

QRect FitOnScreen(const QRect& window, const QRect& area) {
  if (area.isEmpty()) return window;
  const auto [x, width] = FitSpan(window.x(), window.width(), area.x(), area.x() + area.width());
  const auto [y, height] = FitSpan(window.y(), window.height(), area.y(), area.y() + area.height());
  return QRect(x, y, width, height);
}

TQtWindow::TQtWindow(TForm& form)
    : form_(form), scroll_(new QScrollArea(this)), canvas_(new QWidget), menu_bar_(*menuBar()) {
  TKeepFloatingPointFlags keep;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_->setWidgetResizable(false);
  scroll_->setWidget(canvas_);
  setCentralWidget(scroll_);
  // The window system's window exists from the start, so that the frame's extent is known
  // before the form's outer size is first set.
  create();
  ApplyLook();
}

TQtWindow::~TQtWindow() = default;

TQtSurface* TQtWindow::SurfaceOf(const TImage& image) const {
  const auto found = surfaces_.find(&image);
  return found == surfaces_.end() ? nullptr : found->second;
}

void TQtWindow::ApplyLook() {
  setWindowTitle(QString::fromStdString(form_.Caption()));
  QPalette palette = QApplication::palette();
  const QColor background = ColorOf(form_.Color(), palette);
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, ColorOf(form_.Font().Color, palette));
  setPalette(palette);
  scroll_->viewport()->setAutoFillBackground(true);
  canvas_->setAutoFillBackground(true);
  setFont(FontOf(form_.Font()));
}

void TQtWindow::ApplyGeometry() {
  const QPoint position(form_.Left(), form_.Top());
  const QSize client(form_.ClientWidth(), form_.ClientHeight());
  canvas_->setFixedSize(client);
  // The window's own place: the form's position when that changes, else where the user moved
  // the window. Every fit starts from it, so that a move made for one size is not kept when the
  // size changes again.
  if (position != applied_position_) {
    place_ = position;
    applied_position_ = position;
  } else if (pos() != fitted_at_) {
    place_ = pos();
  }
  const QPoint& place = place_;
  // The outer frame holds the menu bar and the client area.
  const QSize frame = frameGeometry().size() - geometry().size();
  QSize wanted(client.width() + frame.width(),
               client.height() + menuBar()->sizeHint().height() + frame.height());
  const QScreen* screen = QGuiApplication::screenAt(place);
  if (screen == nullptr) screen = this->screen();
  QRect outer(place, wanted);
  if (screen != nullptr) {
    const QRect area = screen->availableGeometry();
    outer = FitOnScreen(outer, area);
    // Cut one way only, the window grows the other way by the scroll bar, if there is room, so
    // that the picture still shows whole that way.
    const bool across = outer.width() < wanted.width(), down = outer.height() < wanted.height();
    if (across != down) {
      if (across) wanted.rheight() += scroll_->horizontalScrollBar()->sizeHint().height();
      if (down) wanted.rwidth() += scroll_->verticalScrollBar()->sizeHint().width();
      outer = FitOnScreen(QRect(place, wanted), area);
    }
  }
  const QSize inner = (outer.size() - frame).expandedTo(QSize(1, 1));
  if (inner != size()) resize(inner);  // whatever size the user had given it
  if (outer.topLeft() != pos()) move(outer.topLeft());
  fitted_at_ = pos();
}

void TQtWindow::FormChanged() {
  TKeepFloatingPointFlags keep;
  ApplyLook();
  ApplyGeometry();
}

void TQtWindow::MenuStructureChanged() {
  TKeepFloatingPointFlags keep;
  menu_bar_.Rebuild(form_.Menu());
  ApplyGeometry();
}

void TQtWindow::MenuItemChanged(const TMenuItem& item) {
  TKeepFloatingPointFlags keep;
  menu_bar_.Update(item);
}

void TQtWindow::ImageAdded(TImage& image) {
  TKeepFloatingPointFlags keep;
  auto* surface = new TQtSurface(image, canvas_);
  surface->raise();  // above every surface made before
  surfaces_[&image] = surface;
}

void TQtWindow::ImageChanged(TImage& image) {
  TKeepFloatingPointFlags keep;
  if (TQtSurface* surface = SurfaceOf(image)) surface->Sync();
}

void TQtWindow::ImageRefresh(TImage& image) {
  TKeepFloatingPointFlags keep;
  if (TQtSurface* surface = SurfaceOf(image); surface != nullptr && surface->isVisible())
    surface->repaint();
}

void TQtWindow::Show() {
  TKeepFloatingPointFlags keep;
  ApplyGeometry();
  show();
}

TExtent TQtWindow::NonClientExtent() const {
  const QSize frame = frameGeometry().size() - geometry().size();
  return TExtent{frame.width(), frame.height() + menuBar()->sizeHint().height()};
}
