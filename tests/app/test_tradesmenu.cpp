// The Trades menu of a market-system document in the running program, its dialogs scripted.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "appfixture.h"
#include "dialogs/tradestatisticsdialogs.h"
#include "platform/commandids.h"

namespace {
using platform::MessageResult;

// Runs the Trades menu commands against a live application and checks their effect on the open
// market-system document. SetUp starts the program and opens one empty document, which each test
// then changes through the frame's commands. A command that opens a dialog finds its answer in
// dialogAnswers under the dialog's name, or in ui for message boxes and file choices, so the
// answer has to be scripted before the command runs. Results are read straight from the document's
// system and from the enabled and checked states of the commands.
class TradesMenuTest : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    app->NewDocumentOfType(QStringLiteral("MarketSystem"));
    doc = qobject_cast<MarketSystemDocument*>(activeDoc());
    // The cast gives null if the active document is of another kind; stopping here keeps the test
    // bodies from dereferencing it.
    ASSERT_TRUE(doc);
  }
  bool enabled(int id) const { return frame()->commandState(id).enabled; }
  // Answers "Create Trades From Statistics" with `count` trades, all wins of 100.
  void scriptCreateTrades(const QString& count, int applyIndex = 0) {
    // Captured by value, because the handler runs later, when the command opens the dialog and
    // this function has returned.
    dialogAnswers["MakeTradesDialog"] = [count, applyIndex](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("countEdit"))->setText(count);
      d.findChild<QLineEdit*>(QStringLiteral("percentEdit"))->setText(QStringLiteral("100"));
      d.findChild<QLineEdit*>(QStringLiteral("averageWinEdit"))->setText(QStringLiteral("100"));
      d.findChild<QLineEdit*>(QStringLiteral("largestWinEdit"))->setText(QStringLiteral("100"));
      d.findChild<QComboBox*>(QStringLiteral("applyCombo"))->setCurrentIndex(applyIndex);
      d.accept();
      return d.result();
    };
  }
  MarketSystemDocument* doc = nullptr;
};

}  // namespace

TEST_F(TradesMenuTest, CreateTradesThenRisksThenClearAll) {
  EXPECT_TRUE(enabled(cmd::TradesFromStatistics));
  EXPECT_FALSE(enabled(cmd::TradeRisks));  // nothing to give a risk to
  EXPECT_FALSE(enabled(cmd::ClearAllTrades));
  EXPECT_FALSE(enabled(cmd::ReloadFromFile));

  // Cancel loses nothing and changes nothing.
  ASSERT_TRUE(frame()->runCommand(cmd::TradesFromStatistics));
  EXPECT_FALSE(doc->isModified());
  EXPECT_EQ(doc->m_system.m_sequence.m_tradeCount, 0);

  // Taken before the command, so the later check looks for a change of state and doesn't depend on
  // whether the table starts out shown.
  const bool tableShown = frame()->commandState(cmd::ViewEquityTable).checked;
  scriptCreateTrades(QStringLiteral("4"));
  ASSERT_TRUE(frame()->runCommand(cmd::TradesFromStatistics));
  EXPECT_TRUE(doc->isModified());
  EXPECT_EQ(doc->m_system.m_sequence.m_tradeCount, 4);
  // With 100 percent wins and both the average and the largest win at 100, no trade can differ, so
  // the last of the four is 100 too.
  EXPECT_DOUBLE_EQ(doc->m_system.m_sequence.m_trades[3].m_profitLoss, 100);
  EXPECT_TRUE(doc->m_state.SummaryStale());
  // The first trades of a document open its equity table.
  EXPECT_NE(frame()->commandState(cmd::ViewEquityTable).checked, tableShown);

  // Index 1 adds to the existing trades: 4 + 2 = 6, where replacing them would leave 2.
  scriptCreateTrades(QStringLiteral("2"), 1);
  ASSERT_TRUE(frame()->runCommand(cmd::TradesFromStatistics));
  EXPECT_EQ(doc->m_system.m_sequence.m_tradeCount, 6);

  ASSERT_TRUE(enabled(cmd::TradeRisks));
  dialogAnswers["TradeRisksDialog"] = [](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("fixedEdit"))->setText(QStringLiteral("-25"));
    d.accept();
    return d.result();
  };
  ASSERT_TRUE(frame()->runCommand(cmd::TradeRisks));
  // Index 5 is the last of the appended trades, so the fixed risk must have reached the second
  // batch as well.
  EXPECT_DOUBLE_EQ(doc->m_system.m_sequence.m_trades[5].m_risk, -25);
  EXPECT_EQ(doc->m_system.m_sequence.m_riskCount, 6);
  EXPECT_EQ(doc->m_system.DataSource().dirty, 1);

  // A busy system disables the commands even though its six trades are still there; the flag is
  // cleared again before the steps that follow.
  doc->m_system.Control().busy = 1;
  EXPECT_FALSE(enabled(cmd::TradeRisks));
  EXPECT_FALSE(enabled(cmd::TradesFromStatistics));
  doc->m_system.Control().busy = 0;

  ui.expectMessage("Are you sure you want to delete all trades?", MessageResult::No);
  ASSERT_TRUE(frame()->runCommand(cmd::ClearAllTrades));
  EXPECT_EQ(doc->m_system.m_sequence.m_tradeCount, 6);
  ui.expectMessage("Are you sure you want to delete all trades?", MessageResult::Yes);
  ASSERT_TRUE(frame()->runCommand(cmd::ClearAllTrades));
  EXPECT_EQ(doc->m_system.m_sequence.m_tradeCount, 0);
  EXPECT_FALSE(enabled(cmd::ClearAllTrades));
  doc->setModifiedFlag(false);
}

TEST_F(TradesMenuTest, DataSourceTakesTheSelectedFileAndItsLocaleOnOkOnly) {
  // "1.234,5" reads as 1234.5 only in the German (Germany) locale that the layout dialog picks.
  const std::string file = writeBytes(QStringLiteral("german.txt"), "1.234,5\n-10\n").toStdString();
  // One profit/loss column with comma separation off: the comma in "1.234,5" has to stay inside
  // the number, not split the line into two fields.
  TradeFileFormat layout;
  layout.m_columns[0] = static_cast<int>(TradeColumnCode::ProfitLoss);
  layout.m_columnCount = 1;
  layout.m_commaSeparated = 0;
  layout.m_tabSeparated = 1;
  doc->m_system.m_info.parseLcid = 0x0409;
  // Opens "Data Source", selects the file, then closes with `button`; the path field as shown
  // when the dialog opened goes to `shownPath`.
  QString shownPath;
  // The handler stays in dialogAnswers after this lambda returns, so it copies `button` but refers
  // to `shownPath`, which lives as long as the test. A failed ASSERT in here leaves only the
  // lambda, not the test.
  const auto selectThen = [&](QDialogButtonBox::StandardButton button) {
    ui.scriptFileChoice(file);
    ui.scriptTradeFileFormat(layout, 0x0407);
    dialogAnswers["SetupTradesDlg"] = [&shownPath, button](QDialog& d) {
      d.show();
      // Read before the select button is clicked, since the test wants the path the dialog opened
      // with.
      shownPath = d.findChild<QLineEdit*>(QStringLiteral("pathEdit"))->text();
      d.findChild<QPushButton*>(QStringLiteral("selectButton"))->click();
      d.findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(button)->click();
      return d.result();
    };
    ASSERT_TRUE(frame()->runCommand(cmd::DataSource));
  };

  selectThen(QDialogButtonBox::Cancel);
  // The layout dialog had already answered 0x0407, so keeping 0x0409 shows that the choice is held
  // back until OK.
  EXPECT_EQ(doc->m_system.m_info.parseLcid, 0x0409u);
  EXPECT_EQ(doc->m_system.DataSource().tradesInFile, 0);
  EXPECT_FALSE(doc->isModified());
  EXPECT_FALSE(enabled(cmd::ReloadFromFile));

  selectThen(QDialogButtonBox::Ok);
  // It opened again without a file: the cancelled selection left nothing behind.
  EXPECT_EQ(shownPath, QStringLiteral("Use Select New File button to select file of trade data"));
  EXPECT_EQ(doc->m_system.m_info.parseLcid, 0x0407u);
  EXPECT_EQ(doc->m_system.DataSource().path, file);
  EXPECT_TRUE(doc->isModified());
  // Fatal on a wrong count, because the next line indexes the first trade.
  ASSERT_EQ(doc->m_system.m_sequence.m_tradeCount, 2);
  EXPECT_DOUBLE_EQ(doc->m_system.m_sequence.m_trades[0].m_profitLoss, 1234.5);
  EXPECT_TRUE(enabled(cmd::ReloadFromFile));

  // The next opening shows the file now linked.
  dialogAnswers["SetupTradesDlg"] = [&shownPath](QDialog& d) {
    // Only reads the field and rejects. `shownPath` still holds the prompt text from the previous
    // opening, so a match with the file must come from this one.
    shownPath = d.findChild<QLineEdit*>(QStringLiteral("pathEdit"))->text();
    return int(QDialog::Rejected);
  };
  ASSERT_TRUE(frame()->runCommand(cmd::DataSource));
  EXPECT_EQ(shownPath.toStdString(), file);
  doc->setModifiedFlag(false);
}
