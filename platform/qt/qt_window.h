// A form on Qt: a real top-level window with a real menu bar. The client area is a canvas of
// exactly the form's client size holding the surfaces at its top left; when the window cannot
// be that large on the screen, the canvas scrolls.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <map>

#include "platform/backend.h"
#include "platform/qt/qt_menu_bar.h"

class QScrollArea;
class TQtSurface;

// Where a window's outer frame `window` goes so that all of it lies in a screen's free `area`:
// where it fits, it stays as it is; otherwise it keeps its place and shrinks to the area's edge,
// and moves (as far as it needs, no farther) only when the room left from its place is less
// than it needs and less than half the area. Never larger than the area; an empty area changes
// nothing.
QRect FitOnScreen(const QRect& window, const QRect& area);

class TQtWindow : public QMainWindow, public TFormPeer {
 public:
  explicit TQtWindow(TForm& form);
  ~TQtWindow() override;

  TForm& Form() const { return form_; }
  QWidget* Canvas() const { return canvas_; }
  QScrollArea* ScrollArea() const { return scroll_; }
  TQtSurface* SurfaceOf(const TImage& image) const;
  const TQtMenuBar& MenuBar() const { return menu_bar_; }

  void FormChanged() override;
  void MenuStructureChanged() override;
  void MenuItemChanged(const TMenuItem& item) override;
  void ImageAdded(TImage& image) override;
  void ImageChanged(TImage& image) override;
  void ImageRefresh(TImage& image) override;
  void Show() override;
  TExtent NonClientExtent() const override;

 private:
  void ApplyLook();
  void ApplyGeometry();

  TForm& form_;
  QScrollArea* scroll_;
  QWidget* canvas_;
  TQtMenuBar menu_bar_;
  std::map<const TImage*, TQtSurface*> surfaces_;
  // The form's position last taken, so that a load does not undo the user's moving of the window.
  QPoint applied_position_{-1, -1};
  // Where the window's frame would be, screen aside, and where the last fit put it.
  QPoint place_, fitted_at_;
};
