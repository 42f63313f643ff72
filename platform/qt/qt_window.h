// A form on Qt: a real top-level window with a real menu bar. The client area is a canvas of
// exactly the form's client size holding the surfaces at its top left; when the window cannot
// be that large (capped to the available screen), the canvas scrolls.
#pragma once

#include <QMainWindow>
#include <map>

#include "platform/backend.h"
#include "platform/qt/qt_menu_bar.h"

class QScrollArea;
class TQtSurface;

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
  // The position last applied, so that a load does not undo the user's moving of the window.
  QPoint applied_position_{-1, -1};
};
