// "Edit/Add Trades", "Edit/Add Trade" and "Set Date Range" on screen (offscreen), with the
// nested dialogs answered through the dialog runner's script.
// The engine header comes before Qt's: a member named "slots" meets Qt's keyword macro otherwise.
#include "engine/calc/marketsystem.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "dialogs/editadddialog.h"
#include "dialogs/edittradedialog.h"
#include "dialogs/setdaterangedlg.h"
#include "dialogs/tradelisttablemodel.h"
#include "framework/dialogrunner.h"
#include "reports/marketsystemreports.h"
#include "reports/reportprinting.h"
#include "support/recordinguiservices.h"
#include "support/widgetlookup.h"

namespace {

using platform::OleDate;

using widgettest::child;
using widgettest::typeInto;

// Makes a trade of size 1 that is opened at 9:30 and closed at 16:00 on the same day of January
// 2024. The day must therefore lie between 1 and 31.
Trade Dated(double pl, int day) {
  Trade t;
  t.m_profitLoss = pl;
  t.m_hasProfitLoss = 1;
  t.m_size = 1;
  t.m_direction = 1;
  t.m_exitDate = OleDate::fromCivil(2024, 1, day, 16, 0, 0);
  t.m_entryDate = OleDate::fromCivil(2024, 1, day, 9, 30, 0);
  return t;
}

// Four trades in exit order, the whole range in natural order.
void FourTrades(MarketSystem& ms) {
  // The profits are 100, 200, 300 and 400 and the days run from 2 to 5 January, so a trade can be
  // recognised by its profit after the list has been changed.
  Sequence& s = ms.m_sequence;
  for (int i = 0; i < 4; ++i) s.m_trades.Edit().push_back(Dated(100.0 * (i + 1), i + 2));
  // These counts, the order and the last index, which is inclusive, all describe the same four
  // trades. Whoever adds a trade here has to change them together.
  s.m_capacity = s.m_tradeCount = s.m_riskCount = 4;
  s.m_order = {0, 1, 2, 3};
  s.m_orderLength = 4;
  s.m_firstTrade = 0;
  s.m_lastTrade = 3;
  s.m_hasDates = 1;
  ms.m_info.displayLcid = 0x0409;
}

// Answers the dialogs that the window under test opens, by object name.
class Answers {
 public:
  Answers()
      : m_script([this](QDialog& d) {
          // The name is recorded even when no answer is set, so a test can tell which dialogs were
          // opened. A dialog without an answer counts as cancelled, which keeps a test from
          // waiting for input.
          shown.push_back(d.objectName().toStdString());
          auto it = answers.find(d.objectName().toStdString());
          return it == answers.end() ? int(QDialog::Rejected) : it->second(d);
        }) {}
  std::map<std::string, std::function<int(QDialog&)>> answers;
  std::vector<std::string> shown;

 private:
  // Declared last, so it is built after the map and the list that its callback uses and destroyed
  // before them. Moving it up would let the callback outlive what it reads.
  ScopedDialogScript m_script;
};

// Gives the profits in the order in which the list stores its trades, not in the order given by
// order().
std::vector<double> ProfitLosses(const TradeListModel& list) {
  std::vector<double> pl;
  for (const Trade& t : list.trades()) pl.push_back(t.m_profitLoss);
  return pl;
}

void selectRows(QTableView* view, std::initializer_list<int> rows) {
  view->clearSelection();
  for (const int r : rows)
    view->selectionModel()->select(view->model()->index(r, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

}  // namespace

TEST(TradeListTableModel, MakesTheFourteenColumnTextsOfEachRow) {
  MarketSystem ms;
  FourTrades(ms);
  Trade& t = ms.m_sequence.m_trades.Edit()[1];
  t.m_symbol = "ES";
  t.m_entryPrice = 4000;
  t.m_hasEntryPrice = 1;
  t.m_conversionFactor = 0.5;
  t.m_risk = -1250.5;
  t.m_hasRisk = 1;
  t.m_size = 12000;
  t.m_direction = -1;
  t.m_tradeType = kTradeCostFee;
  t.m_exitDate = OleDate::fromCivil(2024, 1, 3, 0, 0, 0);
  TradeListModel list(ms);
  TradeListTableModel table(list, 0x0409);
  // Qt's tester checks the model's signals and indexes for as long as it lives and aborts on a
  // violation. It therefore also watches the refill at the end of the test.
  QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);

  ASSERT_EQ(table.rowCount(), 4);
  ASSERT_EQ(table.columnCount(), 14);
  EXPECT_EQ(table.headerData(12, Qt::Horizontal).toString(), QStringLiteral("Conv Currency"));
  std::vector<std::string> row;
  for (int c = 0; c < 14; ++c) row.push_back(table.data(table.index(1, c)).toString().toStdString());
  // The row number is the index plus one. The entry price is shown converted, 4000 times 0.5,
  // while the profit and the risk stay as they are. The exit at midnight is written without a
  // time, unlike the entry at 9:30.
  EXPECT_EQ(row, (std::vector<std::string>{"2", "ES", "1/3/2024 9:30:00 AM", "2000.000", "1/3/2024", "", "", "200.00",
                                           "-1,250.50", "12,000", "Short", "", "0.500000", "Cost/Fee"}));
  t.m_size = 0;
  t.m_direction = 0;
  t.m_conversionFactor = 0;
  // A new list is made from the system after the changes. It shows a size and a direction of 0 as
  // blank, and a conversion factor of 0 as 1.
  TradeListModel plain(ms);
  TradeListTableModel plainTable(plain, 0x0409);
  EXPECT_EQ(plainTable.cellText(1, 9), "");
  EXPECT_EQ(plainTable.cellText(1, 10), "");
  EXPECT_EQ(plainTable.cellText(1, 12), "1.000000");
  // The role may carry a vertical alignment as well, so only the horizontal part is compared.
  EXPECT_EQ(table.data(table.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
            Qt::AlignLeft);
  table.refill();
  EXPECT_EQ(table.rowCount(), 4);
}

TEST(EditTradeDialog, ASizeThatIsNotAnIntegerKeepsTheSameTradeShown) {
  RecordingUiServices ui;
  // The second value is the number of the trade to show first, counted from 1, and the third is
  // the language id.
  EditTradeDialog dlg({{Dated(100, 2), Dated(200, 3)}, 1, 0x0409});
  dlg.show();
  auto* number = child<QLineEdit>(dlg, "tradeNumberEdit");
  auto* size = child<QLineEdit>(dlg, "sizeEdit");
  EXPECT_EQ(number->text(), QStringLiteral("1"));
  EXPECT_EQ(child<QLineEdit>(dlg, "profitLossEdit")->text(), QStringLiteral("100.00"));

  // The profit typed here is valid, but the size after it is not. Neither may be stored, since the
  // fields of a trade are saved together or not at all.
  typeInto(child<QLineEdit>(dlg, "profitLossEdit"), QStringLiteral("150"));
  typeInto(size, QStringLiteral("x"));
  ui.expectMessage("Enter an integer.");
  QTest::mouseClick(child<QPushButton>(dlg, "nextButton"), Qt::LeftButton);
  EXPECT_EQ(number->text(), QStringLiteral("1"));
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.trades()[0].m_profitLoss, 100);  // nothing saved

  // The sign of a size is dropped, so -4 is stored as 4; the direction has a field of its own.
  typeInto(size, QStringLiteral("-4"));
  QTest::mouseClick(child<QPushButton>(dlg, "nextButton"), Qt::LeftButton);
  EXPECT_EQ(number->text(), QStringLiteral("2"));
  EXPECT_EQ(dlg.trades()[0].m_profitLoss, 150);
  EXPECT_EQ(dlg.trades()[0].m_size, 4);
  // Next on the last trade goes back to the first, where the fields show the stored values and not
  // the text that was typed.
  QTest::mouseClick(child<QPushButton>(dlg, "nextButton"), Qt::LeftButton);
  EXPECT_EQ(number->text(), QStringLiteral("1"));
  EXPECT_EQ(size->text(), QStringLiteral("4"));
}

TEST(EditTradeDialog, EnterAddsATradeAndSaveAndCloseKeepsTheEdits) {
  RecordingUiServices ui;
  EditTradeDialog dlg({{Dated(100, 2)}, 1, 0x0409});
  dlg.show();
  auto* entryCheck = child<QCheckBox>(dlg, "entryCheck");
  EXPECT_TRUE(child<QDateEdit>(dlg, "entryDateEdit")->isEnabled());
  // Without the check mark the trade has no entry date: both pickers are switched off, and the
  // trade is stored with a null date.
  QTest::mouseClick(entryCheck, Qt::LeftButton);
  EXPECT_FALSE(child<QDateEdit>(dlg, "entryDateEdit")->isEnabled());
  EXPECT_FALSE(child<QTimeEdit>(dlg, "entryTimeEdit")->isEnabled());

  // Return stores the trade shown, appends a new one and moves on to it, so the list grows from
  // one trade to two while the dialog stays open.
  QTest::keyClick(child<QLineEdit>(dlg, "riskEdit"), Qt::Key_Return);
  EXPECT_TRUE(dlg.isVisible());
  ASSERT_EQ(dlg.trades().size(), 2u);
  EXPECT_TRUE(dlg.trades()[0].m_entryDate.isNull());
  EXPECT_EQ(child<QLineEdit>(dlg, "tradeNumberEdit")->text(), QStringLiteral("2"));
  EXPECT_TRUE(entryCheck->isChecked());  // the new trade is dated now

  // Parentheses mark a negative amount, so "(75)" is read as -75. The symbol loses the blanks and
  // the quotes around it.
  typeInto(child<QLineEdit>(dlg, "profitLossEdit"), QStringLiteral("(75)"));
  typeInto(child<QLineEdit>(dlg, "symbolEdit"), QStringLiteral(" 'NQ' "));
  child<QComboBox>(dlg, "directionCombo")->setCurrentIndex(2);
  QTest::mouseClick(child<QPushButton>(dlg, "saveButton"), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.trades()[1].m_profitLoss, -75);
  EXPECT_EQ(dlg.trades()[1].m_symbol, "NQ");
  EXPECT_EQ(dlg.trades()[1].m_direction, -1);

  EditTradeDialog cancelled({{Dated(100, 2)}, 1, 0x0409});
  cancelled.show();
  QTest::keyClick(&cancelled, Qt::Key_Escape);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST(SetDateRangeDlg, LengthControlsFollowTheCheckAndTheLengthIsChecked) {
  RecordingUiServices ui;
  DateRangeValues presets{OleDate::fromCivil(2024, 1, 2, 16, 0, 0), OleDate::fromCivil(2024, 1, 9, 16, 0, 0), 0, 0, 2, 0x0409};
  SetDateRangeDlg dlg(presets);
  dlg.show();
  auto* check = child<QCheckBox>(dlg, "lengthCheck");
  auto* length = child<QLineEdit>(dlg, "lengthEdit");
  EXPECT_FALSE(length->isEnabled());
  EXPECT_FALSE(child<QComboBox>(dlg, "unitCombo")->isEnabled());
  EXPECT_EQ(child<QDateEdit>(dlg, "firstDateEdit")->date(), QDate(2024, 1, 2));
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_TRUE(length->isEnabled());

  // One above the limit of 999,999, so the message appears and OK leaves the dialog open.
  typeInto(length, QStringLiteral("1000000"));
  ui.expectMessage("Enter a number between 0 and 999999.");
  QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());

  typeInto(length, QStringLiteral("1.5"));
  child<QComboBox>(dlg, "unitCombo")->setCurrentIndex(1);
  child<QDateEdit>(dlg, "lastDateEdit")->setDate(QDate(2024, 1, 5));
  QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const DateRangeValues& v = dlg.values();
  EXPECT_EQ(v.lengthGiven, 1);
  EXPECT_EQ(v.length, 1.5);
  EXPECT_EQ(v.lengthUnit, 1);
  // A date that was not touched comes back exactly as given, including its time, which the dialog
  // has no need to show.
  EXPECT_EQ(v.firstDate, presets.firstDate);
  EXPECT_EQ(v.lastDate, OleDate::fromCivil(2024, 1, 5, 16, 0, 0));  // the day changes, the time stays

  SetDateRangeDlg cancelled(presets);
  cancelled.show();
  QTest::mouseClick(child<QPushButton>(cancelled, "cancelButton"), Qt::LeftButton);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// Dates as the account writes them, in the return tables of the reports and in the trade
// editor's pickers: the accounts of the examples (English (United States) and German (Germany)),
// and accounts that put the day or the year first.
TEST(AccountDates, TheReturnTablesAndTheTradeEditorWriteDatesAsTheAccountDoes) {
  RecordingUiServices ui;
  const struct {
    platform::LCID lcid;
    const char* day;    // Thursday, 22 August 2024
    const char* week;   // its week, from Sunday the 18th
    const char* month;
  } accounts[] = {
      {0x0409, "8/22/2024", "8/18/2024", "8-2024"},
      {0x0407, "22.08.2024", "18.08.2024", "08.2024"},
      {0x040C, "22/08/2024", "18/08/2024", "08/2024"},
      {0x0411, "2024/08/22", "2024/08/18", "2024/08"},
  };
  const OleDate day = OleDate::fromCivil(2024, 8, 22, 16, 0, 0);
  for (const auto& a : accounts) {
    SCOPED_TRACE(a.day);
    MarketSystem ms;
    ms.m_info.displayLcid = a.lcid;
    ms.m_sequence.m_hasDates = 1;
    ms.m_analysis.m_startingEquity = 10000;
    PerfStats& s = ms.m_analysis.m_statsAll;
    // Fills one period table with a single entry, so that its report has exactly one row to look
    // for. The equity of 10,500 stands against a starting equity of 10,000.
    const auto period = [](std::vector<OleDate>& dates, std::vector<double>& equity, int& count, OleDate end) {
      dates = {end};
      equity = {10500};
      count = 1;
    };
    period(s.m_monthlyDates, s.m_monthlyEndEquity, s.m_monthlyCount, OleDate::fromCivil(2024, 8, 30));
    // The week is stored under its end, Friday the 23rd, while the expected label names the Sunday
    // it began on, the 18th.
    period(s.m_weeklyDates, s.m_weeklyEndEquity, s.m_weeklyCount, OleDate::fromCivil(2024, 8, 23));
    period(s.m_dailyDates, s.m_dailyEndEquity, s.m_dailyCount, day);
    ReportMarkup lines;
    WriteReturnsReport(lines, ms);
    // The label of a table's row: after the heading and the header, between "\n" and the cell's end.
    const auto label = [&lines](const char* heading) {
      const auto at = std::find(lines.begin(), lines.end(), heading);
      // The heading is followed by the header line and then the first row, so three lines are
      // needed. Otherwise the returned text makes the comparison fail with a readable message
      // instead of reading past the end.
      if (at == lines.end() || lines.end() - at < 3 || at[2].rfind("\\n", 0) != 0) return std::string("no row");
      // The markup codes are two plain characters, a backslash and a letter. In a row that starts
      // with "\n8/22/2024\f" the second code is at position 11, and taking off the first 2 leaves
      // the 9 characters of the date.
      return at[2].substr(2, at[2].find("\\f") - 2);
    };
    EXPECT_EQ(label("\\hMonthly Returns"), a.month);
    EXPECT_EQ(label("\\hWeekly Returns"), a.week);
    EXPECT_EQ(label("\\hDaily Returns"), a.day);

    Trade trade = Dated(100, 1);
    trade.m_entryDate = trade.m_exitDate = day;
    EditTradeDialog editor({{trade}, 1, a.lcid});
    editor.show();
    EXPECT_EQ(child<QDateEdit>(editor, "entryDateEdit")->text(), a.day);
    EXPECT_EQ(child<QDateEdit>(editor, "exitDateEdit")->text(), a.day);
    // What the user types in that form is read as the date it says.
    const QDateEdit* exit = child<QDateEdit>(editor, "exitDateEdit");
    // The text is parsed with the picker's own locale and format, so day and month cannot change
    // places between writing and reading.
    EXPECT_EQ(exit->locale().toDate(QString::fromUtf8(a.day), exit->displayFormat()), QDate(2024, 8, 22));

    SetDateRangeDlg range({day, day, 0, 0, 0, a.lcid});
    range.show();
    EXPECT_EQ(child<QDateEdit>(range, "firstDateEdit")->text(), a.day);
  }
}

// Takes one dialog through its buttons in turn. Each step works on the list the step before it
// left, so a new step in the middle changes the rows and profits expected further down.
TEST(EditAddDialog, AddCopyEditAndDeleteWorkOnTheCopy) {
  RecordingUiServices ui;
  Answers script;
  MarketSystem ms;
  FourTrades(ms);
  EditAddDialog dlg(EditAddValues::From(ms, "ES"));
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Edit/Add Trades: ES"));
  QTableView* view = dlg.table();
  ASSERT_EQ(view->model()->rowCount(), 4);

  // Add before the second row; the editor shows the new trade, which Cancel takes away again.
  selectRows(view, {1});
  int shownNumber = 0;
  script.answers["EditTradeDialog"] = [&](QDialog& d) {
    shownNumber = d.findChild<QLineEdit*>(QStringLiteral("tradeNumberEdit"))->text().toInt();
    return int(QDialog::Rejected);
  };
  QTest::mouseClick(child<QPushButton>(dlg, "addButton"), Qt::LeftButton);
  // The nested dialog is answered while the click is being handled, so the number is already set
  // when the click returns.
  EXPECT_EQ(shownNumber, 2);
  EXPECT_EQ(ProfitLosses(dlg.list()), (std::vector<double>{100, 200, 300, 400}));
  EXPECT_EQ(dlg.list().order(), (std::vector<std::int32_t>{0, 1, 2, 3}));

  // Save and Close takes the editor's list back.
  selectRows(view, {1});
  script.answers["EditTradeDialog"] = [](QDialog& d) {
    auto* pl = d.findChild<QLineEdit*>(QStringLiteral("profitLossEdit"));
    pl->setText(QStringLiteral("150"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    // The script's return value stands for the result of running the dialog, so after the click on
    // Save the handler passes on what the dialog decided itself.
    return d.result();
  };
  QTest::mouseClick(child<QPushButton>(dlg, "addButton"), Qt::LeftButton);
  EXPECT_EQ(ProfitLosses(dlg.list()), (std::vector<double>{100, 150, 200, 300, 400}));
  EXPECT_EQ(view->model()->rowCount(), 5);
  EXPECT_TRUE(view->selectionModel()->selectedRows().isEmpty());  // a refill selects nothing

  // Copy without a selection copies the last trade; Edit without a selection does nothing.
  script.answers["EditTradeDialog"] = [](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    return d.result();
  };
  QTest::mouseClick(child<QPushButton>(dlg, "copyButton"), Qt::LeftButton);
  EXPECT_EQ(ProfitLosses(dlg.list()), (std::vector<double>{100, 150, 200, 300, 400, 400}));
  // The earlier steps have already recorded their dialogs. Only with an empty list does the check
  // below show that Edit opened nothing.
  script.shown.clear();
  QTest::mouseClick(child<QPushButton>(dlg, "editButton"), Qt::LeftButton);
  EXPECT_TRUE(script.shown.empty());

  // A double click edits the row.
  script.answers["EditTradeDialog"] = [](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("profitLossEdit"))->setText(QStringLiteral("-50"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    return d.result();
  };
  // The cell's rectangle is given in viewport coordinates, so the clicks go to the viewport and
  // not to the view. The plain click comes first, as it does when a user double-clicks.
  const QRect cell = view->visualRect(view->model()->index(3, 1));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(dlg.list().trade(3).m_profitLoss, -50);

  // The list is 100, 150, 200, -50, 400, 400 at this point. The rows are meant as numbered before
  // the deletion, so 100, 200 and the last 400 go, although each removal moves the rows behind it.
  selectRows(view, {0, 2, 5});
  QTest::mouseClick(child<QPushButton>(dlg, "deleteButton"), Qt::LeftButton);
  EXPECT_EQ(ProfitLosses(dlg.list()), (std::vector<double>{150, -50, 400}));
  EXPECT_EQ(view->model()->rowCount(), 3);
  EXPECT_EQ(ms.m_sequence.m_tradeCount, 4);  // the market system is untouched

  QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST(EditAddDialog, SetDateRangeAsksBeforeReplacingDates) {
  RecordingUiServices ui;
  Answers script;
  MarketSystem ms;
  FourTrades(ms);
  EditAddDialog dlg(EditAddValues::From(ms, "ES"));
  // The same range is given both times the dialog opens; the only difference between the two calls
  // is the answer to the question that follows.
  script.answers["SetDateRangeDlg"] = [](QDialog& d) {
    d.findChild<QDateEdit*>(QStringLiteral("firstDateEdit"))->setDate(QDate(2024, 2, 1));
    d.findChild<QDateEdit*>(QStringLiteral("lastDateEdit"))->setDate(QDate(2024, 2, 4));
    d.accept();
    return d.result();
  };
  ui.expectMessage("Replace current entry/exit dates with selected values?", platform::MessageResult::Cancel);
  dlg.OnSetDateRange();
  EXPECT_EQ(dlg.list().trade(0).m_exitDate, ms.m_sequence.m_trades[0].m_exitDate);

  ui.expectMessage("Replace current entry/exit dates with selected values?", platform::MessageResult::Ok);
  dlg.OnSetDateRange();
  // The first trade gets the start of the range and the last trade its end. Only the days come
  // from the pickers: 9:30 is the time of the first entry and 16:00 that of the last exit.
  EXPECT_EQ(dlg.list().trade(0).m_exitDate, OleDate::fromCivil(2024, 2, 1, 9, 30, 0));
  EXPECT_EQ(dlg.list().trade(3).m_exitDate, OleDate::fromCivil(2024, 2, 4, 16, 0, 0));
  EXPECT_EQ(dlg.tableModel()->cellText(3, 4), "2/4/2024 4:00:00 PM");
}

TEST(EditAddDialog, TheReportShowsTheTradesAsTheyWereAtOpening) {
  RecordingUiServices ui;
  Answers script;
  MarketSystem ms;
  FourTrades(ms);
  EditAddDialog dlg(EditAddValues::From(ms, "ES"));
  // The dialog is never shown here; its table and its commands work without that.
  selectRows(dlg.table(), {0});
  dlg.OnDeleteTrade();
  // The list is one trade shorter now, so any difference between it and the report below comes
  // from the report keeping the state at opening.
  ASSERT_EQ(dlg.list().count(), 3);

  dlg.OnEditCopy();
  EXPECT_NE(ui.clipboard.find("100.00"), std::string::npos);  // the deleted trade is still there

  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("trades.txt")).toStdString();
  // The path is queued before the save, which asks for a file name while it runs.
  ui.scriptFileChoice(path);
  dlg.OnSaveToFile();
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("400.00"));
  ASSERT_FALSE(ui.fileChoices.empty());

  // Printing lays the report out for paper; the screen settings come back afterwards.
  const QString pdf = dir.filePath(QStringLiteral("trades.pdf"));
  // Replaces the printer dialog with a printer that writes a PDF file, so the test can print
  // without a user. The file name is captured by value, because the chooser is stored and called
  // later.
  const ReportPrinterChooser previous = setReportPrinterChooser([pdf](QWidget*) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(pdf);
    return printer;
  });
  dlg.OnPrintReport();
  // The chooser is shared by the whole program, so the previous one is put back as soon as
  // printing is done.
  setReportPrinterChooser(previous);
  EXPECT_GT(QFileInfo(pdf).size(), 0);
  EXPECT_EQ(dlg.report().m_nFontHeight, 10);
  EXPECT_EQ(dlg.report().m_nWidth, 600);
  // The text of the first copy would satisfy the check below, so the clipboard is emptied first.
  ui.clipboard.clear();
  dlg.OnEditCopy();
  EXPECT_NE(ui.clipboard.find("100.00"), std::string::npos);
}

// Every value of the list shows whole in its column: the numbers of a long list's last trades
// ("1,0…" reads as 1.0), negative and tiny prices, a long ATR; a trade added at the end, whose
// number takes one more digit, widens the column again.
TEST(EditAddDialog, EveryValueTheListHoldsShowsWhole) {
  RecordingUiServices ui;
  Answers script;
  MarketSystem ms;
  Sequence& s = ms.m_sequence;
  // The last row's number has five digits, so one more trade takes it to six.
  constexpr int n = 99'999;
  auto& trades = s.m_trades.Edit();
  // The profits repeat from -300 to 300 and the days run from 2 to 21, which keeps every date
  // within January.
  for (int i = 0; i < n; ++i) trades.push_back(Dated(100.0 * (i % 7 - 3), 2 + i % 20));
  // Rows 1 to 5 each get one value that is long for its column, together with the flag that says
  // the value is present. The width check below names these rows.
  trades[1].m_entryPrice = -17506.25;
  trades[1].m_hasEntryPrice = 1;
  trades[2].m_exitPrice = 0.0001234567;
  trades[2].m_hasExitPrice = 1;
  trades[3].m_atr = 25.1234567;
  trades[3].m_hasAtr = 1;
  trades[4].m_stopPrice = -123456.75;
  trades[4].m_hasStopPrice = 1;
  trades[5].m_risk = -1234567.25;
  trades[5].m_hasRisk = 1;
  s.m_capacity = s.m_tradeCount = s.m_riskCount = n;
  s.m_order.resize(n);
  // The order lists each trade at its own index, so a table row shows the trade with the same
  // index.
  for (int i = 0; i < n; ++i) s.m_order[static_cast<std::size_t>(i)] = i;
  s.m_orderLength = n;
  s.m_lastTrade = n - 1;
  s.m_hasDates = 1;
  ms.m_info.displayLcid = 0x0409;

  EditAddDialog dlg(EditAddValues{TradeListModel(ms), 0x0409, "ES", nullptr});
  dlg.show();
  QTableView* view = dlg.table();
  // An empty result means that no cell of the row is cut off. Besides the rows with long values,
  // the last one is checked for its row number.
  for (int row : {0, 1, 2, 3, 4, 5, n - 1}) EXPECT_EQ(widgettest::cutCells(*view, row), "") << row;

  script.answers["EditTradeDialog"] = [](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    return d.result();
  };
  // With nothing selected the copy is made of the last trade and put at the end, in the new row n.
  QTest::mouseClick(child<QPushButton>(dlg, "copyButton"), Qt::LeftButton);
  ASSERT_EQ(view->model()->rowCount(), n + 1);
  // The number shown is the index plus one, so index 99,999 reads 100,000. The column has to have
  // widened for it after the dialog was already on screen.
  EXPECT_EQ(view->model()->index(n, 0).data().toString(), QStringLiteral("100,000"));
  EXPECT_EQ(widgettest::cutCells(*view, n), "");
}
