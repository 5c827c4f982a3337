/*
 * Builds one set of actions for a report window and puts the same objects into its menu bar and
 * its right-click menu, so a change to an action shows in both. The actions belong to the window
 * and must outlive the menus, which only refer to them.
 */
#include "reports/reportmenus.h"

#include <QKeySequence>

#include "framework/helpwindow.h"

namespace {
// Adding the action to the owner as well lets its shortcut work while no menu holds it.
QAction* makeAction(QWidget* owner, const char* text, const char* name) {
  auto* action = new QAction(QObject::tr(text), owner);
  action->setObjectName(QLatin1String(name));
  owner->addAction(action);
  return action;
}
}  // namespace

ReportActions createReportActions(QWidget* owner) {
  ReportActions a;
  a.saveToFile = makeAction(owner, "&Save to File...", "reportSaveToFile");
  a.print = makeAction(owner, "&Print...", "reportPrint");
  a.copy = makeAction(owner, "&Copy", "reportCopy");
  a.copy->setShortcut(QKeySequence::Copy);
  a.copy->setShortcutContext(Qt::WindowShortcut);
  a.help = makeAction(owner, "&Help", "reportHelp");
  QObject::connect(a.help, &QAction::triggered, owner, [owner] { ShowHelpFor(owner); });
  return a;
}

void addReportDialogMenu(QMenuBar& menuBar, const ReportActions& actions) {
  QMenu* file = menuBar.addMenu(QObject::tr("&File"));
  file->addAction(actions.saveToFile);
  file->addAction(actions.print);
  QMenu* edit = menuBar.addMenu(QObject::tr("&Edit"));
  edit->addAction(actions.copy);
  // Help sits on the bar itself, with no menu under it.
  menuBar.addAction(actions.help);
}

std::unique_ptr<QMenu> createReportContextMenu(const ReportActions& actions, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  menu->setObjectName(QStringLiteral("reportContextMenu"));
  menu->addAction(actions.saveToFile);
  menu->addAction(actions.copy);
  menu->addAction(actions.print);
  menu->addAction(actions.help);
  return menu;
}

void showReportContextMenu(const ReportActions& actions, QWidget* parent, const QPoint& globalPos) {
  std::unique_ptr<QMenu> menu = createReportContextMenu(actions, parent);
  // Blocks until the menu closes; the menu is then destroyed, while its actions stay with their
  // owner.
  menu->exec(globalPos);
}
