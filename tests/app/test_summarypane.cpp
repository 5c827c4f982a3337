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

// A value wider than its column goes on more lines only at blanks between words: a number is
// never broken, whatever its marks or sign ("$150,000,000," over "000.00" reads as $150
// million), and a currency or percent sign stays with it. What cannot be broken takes a line of
// its own, wider than the column, for the pane to make room for.
TEST(SummaryValueLines, ANumberIsNeverBrokenAndWordsWrapBeforeIt) {
  const QFontMetrics m(QFont(QStringLiteral("DejaVu Sans"), 10));
  const struct {
    QString value;
    QString widthOf;  // the column is as wide as this text
    QStringList lines;
  } cases[] = {
      {QStringLiteral("$150,000,000,000.00"), QStringLiteral("$150,000,000,000."), {QStringLiteral("$150,000,000,000.00")}},
      {QStringLiteral("$522,364,547,170.00"), QStringLiteral("$522,364,54"), {QStringLiteral("$522,364,547,170.00")}},
      {QStringLiteral("150.000.000.000,00 €"), QStringLiteral("150.000.000.000,0"), {QStringLiteral("150.000.000.000,00 €")}},
      {QStringLiteral("1 500 000 000,25 €"), QStringLiteral("1 500 000"), {QStringLiteral("1 500 000 000,25 €")}},
      {QString::fromUtf8("1\u202F500\u202F000,25\u00A0€"), QStringLiteral("1"), {QString::fromUtf8("1\u202F500\u202F000,25\u00A0€")}},
      {QStringLiteral("($150,000,000.00)"), QStringLiteral("($150,000,000.0"), {QStringLiteral("($150,000,000.00)")}},
      {QStringLiteral("-$1,500.25"), QStringLiteral("-$1,"), {QStringLiteral("-$1,500.25")}},
      {QStringLiteral("12.5 %"), QStringLiteral("12.5"), {QStringLiteral("12.5 %")}},
      {QStringLiteral("123456789012"), QStringLiteral("1"), {QStringLiteral("123456789012")}},
      {QStringLiteral("Ratio 12.5"), QStringLiteral("Ratio 12."), {QStringLiteral("Ratio "), QStringLiteral("12.5")}},
      {QStringLiteral("$1,500.25 in 3 trades"), QStringLiteral("$1,500.25 in 3"),
       {QStringLiteral("$1,500.25 in 3 "), QStringLiteral("trades")}},
      {QStringLiteral("$1,500.25 in 3 trades"), QStringLiteral("$1,500.25 in 3 trades"),
       {QStringLiteral("$1,500.25 in 3 trades")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const QStringList lines = SummaryValueLines(c.value, m, m.horizontalAdvance(c.widthOf));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(lines.join(QString()), c.value);
  }
  EXPECT_TRUE(SummaryValueLines(QString(), m, 10).isEmpty());
  EXPECT_EQ(SummaryValueMinimumWidth(QStringLiteral("$1,500.25 in 3 trades"), m),
            m.horizontalAdvance(QStringLiteral("$1,500.25")));
}

// The list gives a long value's row the height of its lines; in a pane too narrow for the
// labels beside a long number, the labels give way (ending in an ellipsis) and the number keeps
// one line, whole, inside its column.
TEST_F(SummaryPaneTest, TheLabelsGiveWayToALongNumber) {
  SummaryItems items = EsItems();
  const QString longest = QStringLiteral("$522,364,547,170,000.00");
  items.add("Final Equity of the Account:", longest.toStdString(), "Equity at the end.");
  items.add("Trades and profit:", "$1,500.25 in 3 trades of the last month", "A longer text.");
  QTreeWidget* tree = pane->tree();
  const QFontMetrics m = tree->fontMetrics();
  window.setCentralWidget(new QWidget);  // what the pane leaves of the window
  // The narrower width is below the pane's least: the pane stops there.
  for (int paneWidth : {600, 120}) {
    SCOPED_TRACE(paneWidth);
    window.resizeDocks({pane}, {paneWidth}, Qt::Horizontal);
    pane->ShowSummary(items);
    QTest::qWait(0);
    tree->doItemsLayout();
    QTreeWidgetItem* group = tree->topLevelItem(0);
    EXPECT_GE(tree->header()->sectionSize(1), m.horizontalAdvance(longest));
    EXPECT_LE(tree->header()->sectionSize(0) + tree->header()->sectionSize(1), tree->viewport()->width() + 1);
    EXPECT_EQ(pane->shownValueLines(2), QStringList{longest});
    for (int row = 0; row < group->childCount(); ++row) {
      const QStringList lines = pane->shownValueLines(row);
      EXPECT_EQ(lines.join(QString()), group->child(row)->text(1));
      const QRect cell = tree->visualItemRect(group->child(row));
      EXPECT_GE(cell.height(), m.lineSpacing() * lines.size()) << row;
    }
  }
  // At the narrow width the labels were cut for the number, and the long text took lines.
  EXPECT_LT(tree->header()->sectionSize(0), m.horizontalAdvance(QStringLiteral("Final Equity of the Account:")));
  EXPECT_GT(pane->shownValueLines(3).size(), 1);
  pane->OnCopySummary();
  EXPECT_NE(ui.clipboard.find("Final Equity of the Account:\t$522,364,547,170,000.00\r\n"), std::string::npos);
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
