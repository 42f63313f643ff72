// A form's TMainMenu on a QMenuBar: an item with sub items is a QMenu (disabling it disables
// the whole menu), an item without is an action that dispatches the click as a command.
#pragma once

#include <QAction>
#include <map>
#include <vector>

class QMenuBar;
class QWidget;
class TMainMenu;
class TMenuItem;

class TQtMenuBar {
 public:
  explicit TQtMenuBar(QMenuBar& bar) : bar_(bar) {}
  // Builds the bar anew from the menu (null: empty bar).
  void Rebuild(const TMainMenu* menu);
  // Caption and Enabled of one item.
  void Update(const TMenuItem& item);
  // The action of an item (a menu's own action for items with sub items); null if none.
  QAction* ActionOf(const TMenuItem& item) const;

 private:
  void AddItems(const TMenuItem& parent, QWidget& into);

  QMenuBar& bar_;
  std::map<const TMenuItem*, QAction*> actions_;
  std::vector<QObject*> made_;  // the bar's own entries, deleted on a rebuild
};
