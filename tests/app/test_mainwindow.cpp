/*
 * Shows the window and drains pending events before checking its title and, once the cast proves
 * non-null, its tabbed view.
 */
#include <QApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "app/mainwindow.h"

TEST(MainFrame, StartsWithTitleAndTabbedDocumentArea) {
  MainWindow frame;
  frame.show();
  QApplication::processEvents();
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("QVX"));
  auto* area = qobject_cast<QMdiArea*>(frame.centralWidget());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
}
