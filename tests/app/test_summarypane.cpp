// The "Performance Summary" pane on real widgets: its list, help text, Copy and double clicks.
#include <QLabel>
#include <QMainWindow>
#include <QHeaderView>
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

// A value wider than its column is never cut: it goes on more lines, broken after a separator
// where one fits, and each line fits the column.
TEST(SummaryValueLines, EveryCharacterShownAndLinesBreakAfterSeparators) {
  const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 10));
  const QString amount = QStringLiteral("$522,364,547,170.00");
  EXPECT_EQ(SummaryValueLines(amount, m, m.horizontalAdvance(amount)), QStringList{amount});
  const QStringList halves = SummaryValueLines(amount, m, m.horizontalAdvance(QStringLiteral("$522,364,54")));
  EXPECT_EQ(halves, (QStringList{QStringLiteral("$522,364,"), QStringLiteral("547,170.00")}));
  // No separator within reach: the line ends where the width does; one character at the least.
  const QString digits = QStringLiteral("123456789012");
  for (int width : {m.horizontalAdvance(QStringLiteral("1234")), 1, 0}) {
    const QStringList lines = SummaryValueLines(digits, m, width);
    EXPECT_EQ(lines.join(QString()), digits) << width;
    for (const QString& line : lines)
      EXPECT_TRUE(line.size() == 1 || m.horizontalAdvance(line) <= width) << line.toStdString();
  }
  EXPECT_TRUE(SummaryValueLines(QString(), m, 10).isEmpty());
}

// A long amount wraps between its groups of digits or before its currency sign: a decimal mark
// never ends a line ("$150,000,000,000." over "00" reads as a whole number), nor does a sign.
TEST(SummaryValueLines, DecimalsStayWithTheirPointAndSignsWithTheirNumber) {
  const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 10));
  const struct {
    QString value;
    QString widthOf;  // the column is as wide as this text
    QStringList lines;
  } cases[] = {
      {QStringLiteral("$150,000,000,000.00"), QStringLiteral("$150,000,000,000."),
       {QStringLiteral("$150,000,000,"), QStringLiteral("000.00")}},
      {QStringLiteral("150.000.000.000,00 €"), QStringLiteral("150.000.000.000,0"),
       {QStringLiteral("150.000.000."), QStringLiteral("000,00 €")}},
      {QStringLiteral("1 500 000 000,25 €"), QStringLiteral("1 500 000 000,2"),
       {QStringLiteral("1 500 000 "), QStringLiteral("000,25 €")}},
      {QStringLiteral("($150,000,000.00)"), QStringLiteral("($150,000,000.0"),
       {QStringLiteral("($150,000,"), QStringLiteral("000.00)")}},
      {QStringLiteral("-$1,500.25"), QStringLiteral("-$1,500."), {QStringLiteral("-$1,"), QStringLiteral("500.25")}},
      {QStringLiteral("Ratio 12.5"), QStringLiteral("Ratio 12."), {QStringLiteral("Ratio "), QStringLiteral("12.5")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    EXPECT_EQ(SummaryValueLines(c.value, m, m.horizontalAdvance(c.widthOf)), c.lines);
  }
}

// The list gives a long value's row the height of its lines, also after the column narrows.
TEST_F(SummaryPaneTest, LongValuesTakeTheRowsTheirLinesNeed) {
  SummaryItems items = EsItems();
  items.add("Final Equity:", "$522,364,547,170,000.00", "Equity at the end.");
  pane->ShowSummary(items);
  QTreeWidget* tree = pane->tree();
  for (int width : {tree->viewport()->width(), 40}) {
    if (width != tree->viewport()->width()) {
      tree->header()->setStretchLastSection(false);
      tree->header()->resizeSection(1, width);
    }
    QTest::qWait(0);
    tree->doItemsLayout();
    QTreeWidgetItem* group = tree->topLevelItem(0);
    for (int row = 0; row < group->childCount(); ++row) {
      const QStringList lines = pane->shownValueLines(row);
      EXPECT_EQ(lines.join(QString()), group->child(row)->text(1));
      const QRect cell = tree->visualItemRect(group->child(row));
      EXPECT_GE(cell.height(), tree->fontMetrics().lineSpacing() * lines.size()) << row << " at " << width;
    }
  }
  EXPECT_GT(pane->shownValueLines(2).size(), 1);
  pane->OnCopySummary();
  EXPECT_NE(ui.clipboard.find("Final Equity:\t$522,364,547,170,000.00\r\n"), std::string::npos);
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
