#pragma once
// The help window as a user sees it: whether it shows, the page and the title it shows.
#include <QApplication>
#include <QTextBrowser>
#include <QWidget>

namespace helptest {

inline QWidget* HelpWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("helpWindow")) return w;
  return nullptr;
}

inline QTextBrowser* HelpBrowser() {
  QWidget* window = HelpWindow();
  return window ? window->findChild<QTextBrowser*>(QStringLiteral("helpBrowser")) : nullptr;
}

inline bool HelpShown() { return HelpWindow() && HelpWindow()->isVisible(); }

// The page shown, without its folder; empty while the window is closed.
inline QString ShownPage() {
  if (!HelpShown()) return QString();
  return HelpBrowser()->source().fileName();
}

// The title of the page shown; empty while the window is closed.
inline QString ShownTitle() { return HelpShown() ? HelpBrowser()->documentTitle() : QString(); }

inline void CloseHelp() {
  if (QWidget* w = HelpWindow()) w->close();
}

}  // namespace helptest
