/*
 * Mirrors a TMainMenu onto a QMenuBar. Rebuild clears the bar and recurses through AddItems, which
 * records each item's QAction in actions_ so that Update and ActionOf can find it later. Only the
 * bar's direct entries are kept in made_; submenus and their actions are Qt children of those
 * entries and are deleted with them.
 */
#include "platform/qt/qt_menu_bar.h"

#include <QMenu>
#include <QMenuBar>

#include "platform/application.h"
#include "platform/menu.h"

void TQtMenuBar::Rebuild(const TMainMenu* menu) {
  bar_.clear();
  // Cleared first, since the actions it maps to are deleted with made_ just below.
  actions_.clear();
  for (QObject* made : made_)
    delete made;
  made_.clear();
  if (menu != nullptr) AddItems(*menu->Items(), bar_);
}

void TQtMenuBar::AddItems(const TMenuItem& parent, QWidget& into) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    const QString caption = QString::fromStdString(item->Caption());
    QAction* action = nullptr;
    QObject* made = nullptr;
    if (item->Count() > 0) {
      auto* menu = new QMenu(caption, &into);
      AddItems(*item, *menu);
      action = menu->menuAction();
      made = menu;
    } else {
      action = new QAction(caption, &into);
      made = action;
      // A click dispatches through the TMenuItem pointer taken when the bar was built.
      QObject::connect(action, &QAction::triggered, [item] { Application->DispatchClick(*item); });
    }
    into.addAction(action);
    // Deeper entries are owned by their parent QMenu, not tracked here.
    if (&into == &bar_) made_.push_back(made);
    action->setEnabled(item->Enabled());
    actions_[item] = action;
  }
}

void TQtMenuBar::Update(const TMenuItem& item) {
  QAction* action = ActionOf(item);
  if (action == nullptr) return;
  action->setText(QString::fromStdString(item.Caption()));
  action->setEnabled(item.Enabled());
}

QAction* TQtMenuBar::ActionOf(const TMenuItem& item) const {
  const auto found = actions_.find(&item);
  return found == actions_.end() ? nullptr : found->second;
}
