// The "Performance Summary" pane on real widgets: its list, help text, Copy and double clicks.
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/summarypane.h"
#include "support/recordinguiservices.h"

namespace {

SummaryItems EsItems() {
  SummaryItems items;
  items.title = "ES";
  items.add("Net Profit:", "1.234,50 €", "Gross profit plus gross loss.");
  items.add("Trades", "50", "Total number of trades.");
  return items;
}

class SummaryPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pane = new SummaryPane(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, pane);
    window.resize(700, 500);
    pane->setActiveDocumentProvider([this] { return doc; });
    pane->setToggleResults([this] {
      ++toggles;
      doc.resultsOpen = !doc.resultsOpen;
    });
    window.show();
    QTest::qWait(0);
  }

  void doubleClickCaption() {
    // The caption is the strip above the pane's contents.
    const QPoint caption(pane->width() / 2, pane->widget()->geometry().top() / 2);
    QTest::mouseDClick(pane, Qt::LeftButton, Qt::NoModifier, caption);
  }

  RecordingUiServices ui;
  QMainWindow window;
  SummaryPane* pane = nullptr;
  summarypane::ActiveDocument doc{true, false, true, false};
  int toggles = 0;
};

TEST_F(SummaryPaneTest, ShowsOneExpandedGroupWithReadOnlyLinesAndTheirHelp) {
  SummaryItems items = EsItems();
  items.labels.push_back("Missing value:");  // fewer values and help texts than labels
  pane->ShowSummary(items);
  QTreeWidget* tree = pane->tree();
  EXPECT_TRUE(tree->isHeaderHidden());
  EXPECT_EQ(tree->columnCount(), 2);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* group = tree->topLevelItem(0);
  EXPECT_EQ(group->text(0), "ES");
  EXPECT_TRUE(group->isFirstColumnSpanned());
  EXPECT_TRUE(group->isExpanded());
  ASSERT_EQ(group->childCount(), 3);
  EXPECT_EQ(group->child(0)->text(1), QString::fromUtf8("1.234,50 €"));
  EXPECT_EQ(group->child(2)->text(0), "Missing value:");
  EXPECT_EQ(group->child(2)->text(1), "");
  EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);

  tree->setCurrentItem(group->child(1));
  EXPECT_EQ(pane->helpLabel()->text(), "Total number of trades.");
  EXPECT_EQ(pane->helpLabel()->toolTip(), "Total number of trades.");
  EXPECT_TRUE(pane->helpLabel()->wordWrap());
  tree->setCurrentItem(group->child(2));
  EXPECT_EQ(pane->helpLabel()->text(), "");

  pane->ShowSummary(EsItems());  // a new summary replaces the old one
  EXPECT_EQ(tree->topLevelItemCount(), 1);
  EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
}

TEST_F(SummaryPaneTest, CopyPutsUnicodeTextWithTabsAndLineBreaks) {
  pane->ShowSummary(EsItems());
  pane->OnCopySummary();
  EXPECT_EQ(ui.clipboard, "ES\t\r\nNet Profit:\t1.234,50 €\r\nTrades\t50\r\n");
  pane->contextMenu()->actions().at(1)->trigger();
  EXPECT_EQ(ui.clipboard, "ES\t\r\nNet Profit:\t1.234,50 €\r\nTrades\t50\r\n");
}

TEST_F(SummaryPaneTest, CaptionDoubleClickNeverFloatsAndTogglesUnderTheRules) {
  pane->ShowSummary(EsItems());
  doubleClickCaption();
  EXPECT_FALSE(pane->isFloating());
  EXPECT_EQ(toggles, 1);
  EXPECT_TRUE(doc.resultsOpen);

  doc.busy = true;  // an open window can still be closed
  doubleClickCaption();
  EXPECT_EQ(toggles, 2);
  doubleClickCaption();  // closed and busy: nothing at all
  EXPECT_EQ(toggles, 2);
  EXPECT_FALSE(pane->isFloating());

  doc = {true, false, false, false};  // no trades
  doubleClickCaption();
  EXPECT_EQ(toggles, 2);
}

TEST_F(SummaryPaneTest, DoubleClickOnTheListTogglesAndMenuFollowsTheDocument) {
  pane->ShowSummary(EsItems());
  QTest::mouseDClick(pane->tree()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 5));
  EXPECT_EQ(toggles, 1);

  doc.busy = true;
  QMenu* menu = pane->contextMenu();
  QAction* view = menu->actions().at(0);
  QAction* copy = menu->actions().at(1);
  EXPECT_EQ(view->text(), "View Full Results");
  EXPECT_EQ(copy->text(), "Copy");
  EXPECT_TRUE(view->isEnabled());
  EXPECT_TRUE(view->isChecked());
  EXPECT_FALSE(copy->isEnabled());
  view->trigger();
  EXPECT_EQ(toggles, 2);

  doc = {};  // no document: the command does nothing
  pane->OnViewFullResults();
  EXPECT_EQ(toggles, 2);
}

}  // namespace
