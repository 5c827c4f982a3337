/*
 * Shows the main frame, lets pending events run, then checks its title and that its central widget
 * tabs documents.
 */
#include <QApplication>
#include <QMdiArea>

#include <gtest/gtest.h>

#include "app/mainframe.h"

TEST(MainFrame, StartsWithTitleAndTabbedDocumentArea) {
  CMainFrame frame;
  frame.show();
  QApplication::processEvents();
  EXPECT_EQ(frame.windowTitle(), QStringLiteral("QVX"));
  auto* area = qobject_cast<QMdiArea*>(frame.centralWidget());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->viewMode(), QMdiArea::TabbedView);
}
