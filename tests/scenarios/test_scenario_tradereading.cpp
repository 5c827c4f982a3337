// Trade files whose contents the reader cannot take as they are, met as a user meets them: a
// data-source file emptied by another program and reloaded, files with impossible dates or
// a withdrawal's amount without its sign opened through File > Open, and a file whose layout
// the user cancels.
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "app/charttoolbar.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "scenarios/scenario.h"

namespace scenario {
namespace {

ChartToolBar* toolBar(MainWindow* frame) { return qobject_cast<ChartToolBar*>(frame->chartToolBar()); }

void clickOk(QWidget& d) { Click(d, QStringLiteral("OK")); }

bool writeFile(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class TradeReading : public Scenario {};

TEST_F(TradeReading, AFileLeftWithOnlyAByteOrderMarkDoesNotTakeTheTradesAwayOnReload) {
  ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
  Settle(100);
  const QString net = summaryValue(QStringLiteral("Net Profit:"));
  ASSERT_FALSE(net.isEmpty());

  // Another program empties the data-source file, leaving its byte-order mark and a line break.
  ASSERT_TRUE(writeFile(path(QStringLiteral("es-futures-default.csv")), QByteArray("\xEF\xBB\xBF\r\n")));
  modals.expect(QStringLiteral("Trades file is empty."), clickOk);
  modals.expect(QStringLiteral("Can't reload trades from trades file"), clickOk);
  press(QKeySequence(QStringLiteral("Alt+R")));
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);
  EXPECT_EQ(summaryValue(QStringLiteral("Net Profit:")), net);
}

TEST_F(TradeReading, ImpossibleDatesAreNamedByLineAndTheirTradeShowsNoDate) {
  ASSERT_TRUE(start());
  // Six trades of the example file; the second enters on 13/45/2021, the last exits on 2/31/2021.
  QFile source(example(QStringLiteral("es-futures-default.csv")));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = source.readAll().split('\n').mid(0, 6);
  ASSERT_EQ(lines.size(), 6);
  lines[1].replace("1/7/2021", "13/45/2021");
  lines[5].replace(QByteArray(lines[5]).split(',')[3], "\"2/31/2021 2:55:00 PM\"");
  const QString file = path(QStringLiteral("impossible.csv"));
  ASSERT_TRUE(writeFile(file, lines.join('\n') + '\n'));

  modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
  modals.expect(QStringLiteral("Trades File Format"), clickOk);
  modals.expect(QStringLiteral("Dates on 2 lines could not be read (lines 2, 6). Those trades are read without them."),
                clickOk);
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  EXPECT_TRUE(WaitUntil([this] { return activeWindow() && activeWindow()->windowTitle().startsWith("impossible"); }));
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);

  // The range runs from the first trade, dated, to the last, which has no date: its picker
  // says so rather than showing today's date as the trade's.
  ChartToolBar* bar = toolBar(frame());
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->lastTrade()->text(), QStringLiteral("6"));
  EXPECT_EQ(bar->startDate()->date(), QDate(2021, 1, 6));
  EXPECT_EQ(bar->endDate()->text(), QStringLiteral("No date"));
  EXPECT_NE(bar->endDate()->date(), QDate::currentDate());
}

TEST_F(TradeReading, AWithdrawalWrittenWithoutItsSignTakesTheMoneyOutAndIsNamedOnce) {
  // Five trades of the example file, then $15,000 withdrawn: written with its minus sign in
  // one file and without it, as platforms often write it, in the other.
  ASSERT_TRUE(start());
  QFile source(example(QStringLiteral("es-futures-default.csv")));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray trades = source.readAll().split('\n').mid(0, 5).join('\n') + '\n';
  const auto withdrawal = [](const char* amount) {
    return QByteArray(R"("Cash","1/22/2021 4:00:00 PM","0","1/22/2021 4:00:00 PM","0","0",0,")") + amount +
           R"(","0",0,"0","1",Withdrawal)" + '\n';
  };
  const QString finalEquity = QStringLiteral("Final Equity:");
  const auto open = [this](const QString& file, const QString& title, const QString& notice = {}) {
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    modals.expect(QStringLiteral("Trades File Format"), clickOk);
    if (!notice.isEmpty()) modals.expect(notice, clickOk);
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    EXPECT_TRUE(WaitUntil([this, title] { return activeWindow() && activeWindow()->windowTitle().startsWith(title); }));
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  };

  const QString signedFile = path(QStringLiteral("signed.csv"));
  ASSERT_TRUE(writeFile(signedFile, trades + withdrawal("-15000")));
  open(signedFile, QStringLiteral("signed"));
  const QString want = summaryValue(finalEquity);
  ASSERT_FALSE(want.isEmpty());

  const QString unsignedFile = path(QStringLiteral("unsigned.csv"));
  ASSERT_TRUE(writeFile(unsignedFile, trades + withdrawal("15000")));
  open(unsignedFile, QStringLiteral("unsigned"),
       QStringLiteral("On line 6 the sign of the amount disagrees with its trade type: the word decides, a "
                      "withdrawal taking the amount out"));
  EXPECT_EQ(summaryValue(finalEquity), want);
  EXPECT_EQ(summaryValue(QStringLiteral("Number of Trades:")), QStringLiteral("5"));
}

TEST_F(TradeReading, CancelInTradesFileFormatOpensNothing) {
  ASSERT_TRUE(start());
  const QString file = example(QStringLiteral("es-futures-default.csv"));
  const int windows = documentWindows().size();
  modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
  modals.expect(QStringLiteral("Trades File Format"), [](QWidget& d) { Click(d, QStringLiteral("Cancel")); });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);

  // No window named after the file, no file written beside it, and nothing to pick again from
  // the recent files.
  EXPECT_EQ(documentWindows().size(), windows);
  for (ChildFrame* window : documentWindows()) EXPECT_FALSE(window->windowTitle().startsWith("es-futures"));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("es-futures-default.qvx"))));
  for (const QStringList& item : menuPaths())
    EXPECT_FALSE(item.join('/').contains(QStringLiteral("es-futures-default"))) << item.join('/').toStdString();
}

}  // namespace
}  // namespace scenario
