// Numbers as the user reads them in the "Performance Summary" pane: grouped as the account groups
// them from the first showing on, never cut so that they read as another value, and in plain
// digits where a percentage or a ratio runs into the thousands.
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <string>

#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "framework/document.h"
#include "app/summarypane.h"
#include "framework/appsettings.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

void clickOk(QWidget& d) { Click(d, QStringLiteral("OK")); }

class Numbers : public Scenario {
 protected:
  // A trade file in the default layout: `count` trades of the example's dates, each with the
  // profit/loss `pl(i)`.
  QString tradeFile(const QString& name, int count, const std::function<QString(int)>& pl) {
    QFile out(path(name));
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    for (int i = 0; i < count; ++i) {
      const int day = i % 28 + 1, month = i / 28 % 12 + 1, year = 2000 + i / 336;
      const QString date = QStringLiteral("%1/%2/%3").arg(month).arg(day).arg(year);
      out.write(QStringLiteral("\"ES\",\"%1\",\"3850.00\",\"%1\",\"3888.75\",\"3823.50\",1,\"%2\",\"1325.00\",1,"
                               "\"35.28\",\"1\",0\n")
                    .arg(date, pl(i))
                    .toUtf8());
    }
    return out.fileName();
  }

  // File > Open of one trade file, OK in "Trades File Format"; waits for the new document.
  void openTradeFile(const QString& file) {
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    modals.expect(QStringLiteral("Trades File Format"), clickOk);
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    ASSERT_TRUE(WaitUntil([this] { return modals.finished() && activeWindow(); }));
  }

  SummaryPane* pane() const { return qobject_cast<SummaryPane*>(frame()->summaryPane()); }

  // Every value of the pane shows whole: its lines, joined, are the value, and its row is tall
  // enough for all of them.
  void expectEveryValueWhole(const char* where) {
    QTreeWidget* tree = pane()->tree();
    tree->doItemsLayout();
    Settle();
    QTreeWidgetItem* group = tree->topLevelItem(0);
    ASSERT_TRUE(group);
    for (int row = 0; row < group->childCount(); ++row) {
      const QString value = group->child(row)->text(1);
      const QStringList lines = pane()->shownValueLines(row);
      EXPECT_EQ(lines.join(QString()), value) << where;
      const int room = tree->header()->sectionSize(1);
      for (const QString& line : lines)
        EXPECT_LE(tree->fontMetrics().horizontalAdvance(line), room) << where << ": " << line.toStdString();
      EXPECT_GE(tree->visualItemRect(group->child(row)).height(), tree->fontMetrics().lineSpacing() * lines.size())
          << where << ": " << value.toStdString();
    }
  }
};

// An English (United States) account groups by commas from the first showing of a new
// document's summary on, not only after the next recalculation.
TEST_F(Numbers, ANewDocumentsFirstSummaryGroupsAsTheAccountDoes) {
  ASSERT_TRUE(start());
  const QString file = tradeFile(QStringLiteral("many.csv"), 1503, [](int i) {
    return i % 3 ? QStringLiteral("250.00") : QStringLiteral("-100.00");
  });
  openTradeFile(file);
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("1,503"));
  Settle(200);
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("1,503"));

  // Saved, closed and opened again.
  press(QKeySequence::Save);
  ASSERT_TRUE(WaitUntil([this] { return !activeWindow()->document()->isModified(); }));
  const QString document = activeWindow()->document()->pathName();
  const auto windows = documentWindows().size();
  chooseMenu({QStringLiteral("File"), QStringLiteral("Close")});
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == windows - 1; }));
  modals.expect(QStringLiteral("QFileDialog"), [document](QWidget& d) { AnswerFileDialog(d, {document}); });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  ASSERT_TRUE(WaitUntil([this] { return modals.finished() && activeWindow(); }));
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("1,503")) << "opened again";

  // A new portfolio of that one system.
  chooseMenu({QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("New Portfolio")});
  ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == windows + 1; }));
  modals.expect(QStringLiteral("PortSetupDlg"), [&](QWidget& sheet) {
    modals.expect(QStringLiteral("QFileDialog"), [document](QWidget& d) { AnswerFileDialog(d, {document}); });
    Click(sheet, QStringLiteral("addButton"));
    Settle();
    Click(sheet, QStringLiteral("OK"));
  });
  press(QKeySequence(Qt::Key_F2));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("1,503")) << "new portfolio";
}

// Amounts of hundreds of billions keep every digit, in the pane's default width and in a narrow
// pane; Copy gives them whole. Percentages and ratios in the thousands and beyond read as plain
// grouped digits, never "2959.%" or "5.224000e+08%".
TEST_F(Numbers, LargeAmountsAndPercentagesShowWhole) {
  ASSERT_TRUE(start());
  const QString file = tradeFile(QStringLiteral("huge.csv"), 6, [](int i) {
    return i == 1 ? QStringLiteral("-1000.00") : QStringLiteral("130591136792.50");
  });
  openTradeFile(file);
  Settle(200);
  const QString net = summaryValue(QStringLiteral("Net Profit:"));
  EXPECT_TRUE(net.startsWith(QStringLiteral("$652,955,"))) << net.toStdString();
  expectEveryValueWhole("default width");

  frame()->resizeDocks({pane()}, {160}, Qt::Horizontal);
  Settle(200);
  expectEveryValueWhole("narrow pane");

  const QRegularExpression plain(QStringLiteral("^-?[0-9]{1,3}(,[0-9]{3})+%?$"));
  for (const char* label : {"Return on Starting Equity:", "Return - Drawdown Ratio:"}) {
    const QString value = summaryValue(QString::fromLatin1(label));
    EXPECT_TRUE(plain.match(value).hasMatch()) << label << " " << value.toStdString();
  }

  pane()->contextMenu()->actions().at(1)->trigger();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains(QStringLiteral("Net Profit:\t") + net + QStringLiteral("\r\n"))) << copied.toStdString();
}

// At the pane's default width every label of the examples' summaries shows whole ("Return on
// Starting E…" read as a cut figure), and so does every value.
TEST_F(Numbers, TheDefaultWidthShowsEveryLabelWhole) {
  const QFont systemFont = QApplication::font();
  struct Case {
    const char* example;
    int points;  // the system font's size; 0 as the test sets it
  } cases[] = {{"es-futures.qvx", 0}, {"cl-crude.qvx", 0}, {"futures-portfolio.qvxport", 0},
               {"es-futures.qvx", 11}, {"futures-portfolio.qvxport", 14}};
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.example);
    SCOPED_TRACE(name.toStdString() + " " + std::to_string(c.points));
    QFont font = systemFont;
    if (c.points > 0) font.setPointSize(c.points);
    QApplication::setFont(font);
    // A first start: no window placement or documents kept from the case before.
    AppSettings::setMainGeometry({});
    AppSettings::setMainState({});
    AppSettings::setOpenDocuments({}, -1);
    ASSERT_TRUE(start({example(name)}));
    Settle(200);
    QTreeWidget* tree = pane()->tree();
    const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    QTreeWidgetItem* group = tree->topLevelItem(0);
    ASSERT_TRUE(group);
    ASSERT_GT(group->childCount(), 10);
    const int room = tree->header()->sectionSize(0) - tree->indentation() - 2 * margin;
    for (int row = 0; row < group->childCount(); ++row) {
      const QString label = group->child(row)->text(0);
      EXPECT_LE(tree->fontMetrics().horizontalAdvance(label), room) << label.toStdString();
    }
    expectEveryValueWhole("default width");
    // A document whose files were found elsewhere asks to be saved: not now.
    modals.answerOthers([](QWidget& d) { Click(d, QStringLiteral("No")); });
    quit();
    modals.answerOthers(nullptr);
  }
  QApplication::setFont(systemFont);
}

}  // namespace
}  // namespace scenario
