#include "platform/qt/qt_window.h"

#include <QApplication>
#include <QFontInfo>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <algorithm>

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

}  // namespace

TQtWindow::TQtWindow(TForm& form)
    : form_(form), scroll_(new QScrollArea(this)), canvas_(new QWidget), menu_bar_(*menuBar()) {
  TKeepFloatingPointFlags keep;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_->setWidgetResizable(false);
  scroll_->setWidget(canvas_);
  setCentralWidget(scroll_);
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
  // The window holds the menu bar and the client area, but no more than the screen has room for.
  const QSize frame = frameGeometry().size() - geometry().size();
  QSize wanted(client.width(), client.height() + menuBar()->sizeHint().height());
  if (const QScreen* screen = this->screen())
    wanted = wanted.boundedTo(screen->availableGeometry().size() - frame);
  wanted = wanted.expandedTo(QSize(1, 1));
  if (wanted != size()) resize(wanted);  // whatever size the user had given it
  if (position != applied_position_) {
    move(position);
    applied_position_ = position;
  }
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
