/*
 * Builds a titled window, 1024 by 700, around a tabbed document area.
 */
#include "app/mainframe.h"

#include <QMdiArea>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("QVX"));
  auto* area = new QMdiArea(this);
  area->setViewMode(QMdiArea::TabbedView);
  setCentralWidget(area);
  resize(1024, 700);
}
