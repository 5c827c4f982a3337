#pragma once
// The commands that every report window offers, and the two menus that show them: the menu bar
// (File: Save to File, Print; Edit: Copy; Help) and the right-click menu (Save to File, Copy,
// Print, Help). The window connects the first three to its own handlers; Help shows the help
// topic of the window.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>

#include <memory>

struct ReportActions {
  QAction* saveToFile = nullptr;
  QAction* print = nullptr;
  QAction* copy = nullptr;  // Ctrl+C
  QAction* help = nullptr;
};

// Actions owned by `owner`, with objectNames for tests.
ReportActions createReportActions(QWidget* owner);
void addReportDialogMenu(QMenuBar& menuBar, const ReportActions& actions);
std::unique_ptr<QMenu> createReportContextMenu(const ReportActions& actions, QWidget* parent);
// Shows the right-click menu with its top-left corner at `globalPos`; a chosen item triggers
// its action.
void showReportContextMenu(const ReportActions& actions, QWidget* parent, const QPoint& globalPos);
