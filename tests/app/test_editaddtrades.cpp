// Edit/Add Trades (Ctrl+Alt+E) in the running program on a document made from an example trade
// file: the window's edits reach the document only through OK, the chart follows, and a saved
// document opens again with the same trades, order and range.
#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "appfixture.h"
#include "dialogs/editadddialog.h"
#include "engine/model/tradefilereader.h"
#include "platform/commandids.h"
#include "platform/archive.h"

namespace {

// Leaves exactly the given rows selected. The old selection is cleared first because Select only
// adds to it, and Rows widens each index in column 0 to its whole row.
void selectRows(QTableView* view, std::initializer_list<int> rows) {
  view->clearSelection();
  for (const int r : rows)
    view->selectionModel()->select(view->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Finds the button by its object name and sends a real mouse click, so a disabled button would not
// react.
void click(QDialog& d, const char* button) {
  QTest::mouseClick(d.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
}

// Lists the results in slot order, not in the order of m_order, so a comparison shows changed,
// lost or moved trades whatever the shuffle.
std::vector<double> ProfitLosses(const Sequence& s) {
  std::vector<double> pl;
  for (int i = 0; i < s.m_tradeCount; ++i) pl.push_back(s.m_trades[static_cast<std::size_t>(i)].m_profitLoss);
  return pl;
}

}  // namespace

class EditAddTradesTest : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
    ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("MarketSystem")));
    doc = qobject_cast<MarketSystemDocument*>(activeDoc());
    ASSERT_TRUE(doc);
    MarketSystem& ms = doc->m_system;
    // 0x0409 is US English. It is set before the file is read, so numbers and dates do not depend
    // on the machine's locale.
    ms.m_info.parseLcid = ms.m_info.displayLcid = 0x0409;
    TradeFileFormat format;
    format.SetDefault();
    const QString file = QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath("es-futures-default.csv");
    ASSERT_EQ(ReadTradesFile(ms, file.toStdString(), format, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
    ms.m_analysis.m_startingEquity = 100000;
    // A range inside the trades, taken in a shuffled order.
    ms.m_sequence.SetRange(10, 200);
    // The fixed seed gives the same shuffle in each run. An order that differs from slot order
    // lets the tests notice an edit that resets it.
    platform::RandomSource rng(7);
    ms.m_sequence.Randomize(0, 0, rng);
    doc->Recalculate();
    QApplication::processEvents();
    // Cleared last, after the load and the recalculation, so isModified() later reports only what
    // the test itself did.
    doc->setModifiedFlag(false);
  }
  // The dialogs run inside a->trigger(), so their answers and expected messages must be registered
  // before this is called. A failed ASSERT leaves only this helper, not the calling test.
  void trigger() {
    QAction* a = frame()->action(cmd::EditAddTrades);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    ASSERT_TRUE(frame()->commandState(cmd::EditAddTrades).enabled);
    a->trigger();
    QApplication::processEvents();
  }
  // Answers the single-trade editor: `profitLoss` typed into the shown trade, then Save and Close.
  void answerEditor(const QString& profitLoss) {
    // Captures the text by value because the handler runs after answerEditor has returned. A later
    // call replaces the answer, so each edit can type its own value.
    dialogAnswers["EditTradeDialog"] = [profitLoss](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("profitLossEdit"))->setText(profitLoss);
      click(d, "saveButton");
      return d.result();
    };
  }

  MarketSystemDocument* doc = nullptr;
};

TEST_F(EditAddTradesTest, CancelLeavesTheDocumentAsItWas) {
  // A copy, not a reference, so it keeps the state from before the dialog.
  const Sequence before = doc->m_system.m_sequence;
  answerEditor(QStringLiteral("1"));
  dialogAnswers["EditAddDialog"] = [](QDialog& d) {
    auto& dlg = static_cast<EditAddDialog&>(d);
    selectRows(dlg.table(), {0, 1, 2});
    click(d, "deleteButton");
    click(d, "addButton");
    click(d, "cancelButton");
    return d.result();
  };
  trigger();
  // Seeing the trade editor in the list proves that the add really ran before Cancel, so the
  // unchanged document below means the edits were dropped.
  EXPECT_EQ(shownDialogs, (std::vector<std::string>{"EditAddDialog", "EditTradeDialog"}));
  EXPECT_FALSE(doc->isModified());
  EXPECT_EQ(ProfitLosses(doc->m_system.m_sequence), ProfitLosses(before));
  EXPECT_EQ(doc->m_system.m_sequence.m_order, before.m_order);

  doc->m_system.Control().busy = 1;
  EXPECT_FALSE(frame()->commandState(cmd::EditAddTrades).enabled);
  doc->m_system.Control().busy = 0;
}

TEST_F(EditAddTradesTest, OkWritesBackAndTheSavedDocumentOpensWithTheSameTrades) {
  MarketSystem& ms = doc->m_system;
  // Set to 1 so that the 0 checked after OK can only come from the edit.
  ms.m_analysis.m_mcValid = 1;
  const auto revisionBefore = doc->revision();
  const double profitBefore = ms.m_analysis.m_statsAll.m_netProfit;
  // The trades the analysis takes before the edit, by profit/loss.
  std::vector<double> takenBefore;
  for (const std::int32_t i : ms.m_sequence.m_order) takenBefore.push_back(ms.m_sequence.m_trades[i].m_profitLoss);

  dialogAnswers["EditAddDialog"] = [this](QDialog& d) {
    auto& dlg = static_cast<EditAddDialog&>(d);
    QTableView* view = dlg.table();
    // Each step's row numbers count in the table as the earlier steps left it. The add and the
    // copy make 309 rows, so row 300 still exists when it is deleted.
    selectRows(view, {50});  // add inside the range
    answerEditor(QStringLiteral("12345"));
    click(d, "addButton");
    selectRows(view, {250});  // copy a trade after the range
    answerEditor(QStringLiteral("-777"));
    click(d, "copyButton");
    selectRows(view, {100});  // edit inside the range
    answerEditor(QStringLiteral("4321"));
    click(d, "editButton");
    selectRows(view, {0, 300});  // delete before and after the range
    click(d, "deleteButton");
    // Registered before the date range button is clicked, since that click opens the dialog and
    // then the confirmation expected below.
    dialogAnswers["SetDateRangeDlg"] = [](QDialog& r) {
      r.findChild<QDateEdit*>(QStringLiteral("firstDateEdit"))->setDate(QDate(2023, 1, 2));
      r.findChild<QDateEdit*>(QStringLiteral("lastDateEdit"))->setDate(QDate(2023, 12, 29));
      r.accept();
      return r.result();
    };
    ui.expectMessage("Replace current entry/exit dates with selected values?", platform::MessageResult::Ok);
    click(d, "dateRangeButton");
    click(d, "okButton");
    return d.result();
  };
  trigger();

  const Sequence& seq = ms.m_sequence;
  // 307 trades from the file, plus one added and one copied, less the two deleted.
  ASSERT_EQ(seq.m_tradeCount, 307 + 2 - 2);
  EXPECT_TRUE(doc->isModified());
  EXPECT_EQ(ms.DataSource().dirty, 1);
  EXPECT_EQ(ms.m_analysis.m_mcValid, 0);
  EXPECT_EQ(seq.m_hasDates, 1);
  // The range moved with its trades: one deleted before it, one added inside it.
  EXPECT_EQ(seq.m_firstTrade, 9);
  // 200 - 1 + 1 = 200: the deletion of row 0 and the add at row 50 cancel out, while the copy at
  // 250 and the deletion at 300 lie behind the range.
  EXPECT_EQ(seq.m_lastTrade, 200);
  std::vector<double> taken;
  // m_order holds indices into m_trades for the trades in the range only, which is why the copied
  // trade with -777 must not turn up here.
  for (const std::int32_t i : seq.m_order) taken.push_back(seq.m_trades[i].m_profitLoss);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), 12345.0), 1);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), 4321.0), 1);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), -777.0), 0);
  // The chart recalculated on the new trades.
  EXPECT_GT(doc->revision(), revisionBefore);
  EXPECT_NE(ms.m_analysis.m_statsAll.m_netProfit, profitBefore);

  // Copied out because seq refers into the document that is closed before the comparison.
  const std::vector<double> trades = ProfitLosses(seq);
  const std::vector<std::int32_t> order = seq.m_order;
  // Saving also asks where to put the trades, so this answer must be waiting before doSave.
  ui.scriptFileChoice(path(QStringLiteral("es-trades.csv")).toStdString());
  ASSERT_TRUE(doc->doSave(path(QStringLiteral("es.qvx"))));
  EXPECT_FALSE(doc->isModified());
  closeAllDocuments();

  auto* reopened = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(path(QStringLiteral("es.qvx"))));
  ASSERT_TRUE(reopened);
  const Sequence& back = reopened->m_system.m_sequence;
  EXPECT_EQ(ProfitLosses(back), trades);
  EXPECT_EQ(back.m_order, order);
  EXPECT_EQ(back.m_firstTrade, 9);
  EXPECT_EQ(back.m_lastTrade, 200);
}

TEST_F(EditAddTradesTest, ADocumentWhoseTradesWereNotReadIsRefusedAndKeepsItsTrades) {
  // What a document holds when it opens without its trade file: the stored counts, range and
  // order, but no trade slots.
  Sequence& seq = doc->m_system.m_sequence;
  // Storing the sequence and loading it back into itself brings about that state: the count stays
  // 307 while the capacity drops to 0. Both archives get the same number, so the reading matches
  // the writing.
  auto out = platform::Archive::forStoring(35000);
  seq.Serialize(out);
  auto in = platform::Archive::forLoading(out.bytes(), 35000);
  seq.Serialize(in);
  ASSERT_EQ(seq.m_capacity, 0);
  ASSERT_EQ(seq.m_tradeCount, 307);
  const std::vector<std::int32_t> order = seq.m_order;

  // Must not run. If it does, it records a failure and still accepts, so the dialog closes instead
  // of blocking the test.
  dialogAnswers["EditAddDialog"] = [](QDialog& d) {
    ADD_FAILURE() << "the editor opened on trades that were not read";
    d.accept();
    return d.result();
  };
  ui.expectMessage(
      "The trades of this document could not be read, so they cannot be edited. Restore them through "
      "Trades > Data Source or Reload From File first.");
  trigger();
  EXPECT_TRUE(shownDialogs.empty());
  EXPECT_FALSE(doc->isModified());
  EXPECT_EQ(seq.m_tradeCount, 307);
  EXPECT_EQ(seq.m_order, order);
  // The range set in SetUp, unchanged by the refusal.
  EXPECT_EQ(seq.m_firstTrade, 10);
  EXPECT_EQ(seq.m_lastTrade, 200);
}
