// "Create Trades From Statistics", "Trade Risks" and "Replace, Append, Ignore?" on screen
// (offscreen).
// The engine header comes before Qt's: a member named "slots" meets Qt's keyword macro otherwise.
#include "engine/calc/marketsystem.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/tradestatisticsdialogs.h"
#include "support/recordinguiservices.h"
#include "support/widgetlookup.h"

namespace {

using widgettest::child;
using widgettest::typeInto;

}  // namespace

// Two checks guard the trade count: Create Trades is enabled by text in the count edit, and the
// range is checked only when the button is pressed. The test therefore goes from an empty count to
// one out of range, then to a good one.
TEST(MakeTradesDialog, CreateTradesWaitsForTheCountAndChecksTheBounds) {
  // A message that was not announced with expectMessage fails the test, so the accepted run
  // further down must pass without one.
  RecordingUiServices ui;
  MakeTradesValues presets;
  presets.displayLcid = 0x0407;
  presets.shares = true;
  presets.unitsPerTrade = 5;
  MakeTradesDialog dlg(presets);
  dlg.show();
  auto* create = child<QPushButton>(dlg, "createButton");
  EXPECT_FALSE(create->isEnabled());
  EXPECT_EQ(child<QLabel>(dlg, "averageWinLabel")->text(), QStringLiteral("Average win (\u20AC):"));
  EXPECT_EQ(child<QLabel>(dlg, "unitsLabel")->text(), QStringLiteral("shares per trade"));
  EXPECT_EQ(child<QLineEdit>(dlg, "unitsEdit")->text(), QStringLiteral("5"));

  // 0 is text enough to enable the button but lies below the lower bound of 1, so the click brings
  // the message and the dialog stays open.
  typeInto(child<QLineEdit>(dlg, "countEdit"), QStringLiteral("0"));
  EXPECT_TRUE(create->isEnabled());
  // Announced before the click, because the message comes up while the click is being handled.
  ui.expectMessage("Enter an integer between 1 and 999999.");
  QTest::mouseClick(create, Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());

  typeInto(child<QLineEdit>(dlg, "countEdit"), QStringLiteral("25"));
  typeInto(child<QLineEdit>(dlg, "percentEdit"), QStringLiteral("60"));
  // The dialog hands the minus sign on as typed; GenerateTrades is what turns the amounts into
  // absolute values.
  typeInto(child<QLineEdit>(dlg, "averageLossEdit"), QStringLiteral("-40"));
  child<QComboBox>(dlg, "applyCombo")->setCurrentIndex(1);
  QTest::keyClick(child<QLineEdit>(dlg, "percentEdit"), Qt::Key_Return);  // the default button
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.values().numberOfTrades, 25);
  EXPECT_EQ(dlg.values().percentWinners, 60);
  EXPECT_EQ(dlg.values().averageLoss, -40);
  EXPECT_EQ(dlg.values().applyIndex, 1);

  MakeTradesDialog cancelled(presets);
  cancelled.show();
  QTest::mouseClick(child<QPushButton>(cancelled, "cancelButton"), Qt::LeftButton);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// Losses of 100, 200 and 300 give an average of 200 and a sample standard deviation of sqrt((100²
// + 0² + 100²) / 2) = 100, from which the figures below follow.
TEST(TradeRisksDialog, TypingSelectsTheOptionAndCalculateShowsTheRisk) {
  RecordingUiServices ui;
  MarketSystem ms;
  ms.m_info.displayLcid = 0x0409;
  ms.ClearTrades(3);
  for (double pl : {-100.0, -200.0, -300.0})
    ms.m_sequence.SetNextTrade({.profitLoss = pl, .hasProfitLoss = true, .size = 1});
  TradeRisksModel model;
  model.LoadLossStatistics(ms);
  TradeRisksDialog dlg(model);
  dlg.show();
  EXPECT_TRUE(child<QRadioButton>(dlg, "largestRadio")->isChecked());
  EXPECT_EQ(child<QLineEdit>(dlg, "largestEdit")->text(), QStringLiteral("$300.00"));
  // Before Calculate no deviations are added, so the risk shown is the average loss alone.
  EXPECT_EQ(child<QLineEdit>(dlg, "riskEdit")->text(), QStringLiteral("$200.00"));

  // Typing in an edit also checks its radio button, so the option edited last is the one in force.
  typeInto(child<QLineEdit>(dlg, "fixedEdit"), QStringLiteral("-5"));
  EXPECT_TRUE(child<QRadioButton>(dlg, "fixedRadio")->isChecked());
  typeInto(child<QLineEdit>(dlg, "deviationsEdit"), QStringLiteral("1"));
  EXPECT_TRUE(child<QRadioButton>(dlg, "deviationsRadio")->isChecked());
  // One deviation above the average: 200 + 1 * 100 = 300.
  QTest::mouseClick(child<QPushButton>(dlg, "calculateButton"), Qt::LeftButton);
  EXPECT_EQ(child<QLineEdit>(dlg, "riskEdit")->text(), QStringLiteral("$300.00"));

  // 1000 is just past the upper bound of 999, so OK must leave the dialog open with the values
  // still editable.
  typeInto(child<QLineEdit>(dlg, "deviationsEdit"), QStringLiteral("1000"));
  ui.expectMessage("Enter a number between 0 and 999.");
  QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());
  typeInto(child<QLineEdit>(dlg, "deviationsEdit"), QStringLiteral("1"));
  QTest::mouseClick(child<QPushButton>(dlg, "okButton"), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.values().m_option, TradeRisksModel::Deviations);
  // The risk is shown as a positive amount but applied as a loss, hence the minus sign.
  EXPECT_DOUBLE_EQ(dlg.values().RiskValue(), -300);
}

// With no trades there are no losses to take a risk from, so the choice starts on the fixed value
// instead of the largest loss.
TEST(TradeRisksDialog, WithoutTradesOnlyATypedValueRemains) {
  MarketSystem ms;
  TradeRisksModel model;
  model.LoadLossStatistics(ms);
  TradeRisksDialog dlg(model);
  dlg.show();
  EXPECT_FALSE(child<QRadioButton>(dlg, "largestRadio")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(dlg, "calculateButton")->isEnabled());
  EXPECT_TRUE(child<QRadioButton>(dlg, "fixedRadio")->isChecked());
  QTest::mouseClick(child<QPushButton>(dlg, "cancelButton"), Qt::LeftButton);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

// The answer is read from result(), which holds one of the dialog's own three codes. Each answer
// closes its dialog, so every case opens a new one.
TEST(ReplaceDialog, EnterReplacesEscapeIgnores) {
  ReplaceDialog enter;
  enter.show();
  // The key goes to the dialog itself, not to a button, so this also pins Replace as the default.
  QTest::keyClick(&enter, Qt::Key_Return);
  EXPECT_EQ(enter.result(), ReplaceDialog::Replace);
  ReplaceDialog escape;
  escape.show();
  QTest::keyClick(&escape, Qt::Key_Escape);
  EXPECT_EQ(escape.result(), ReplaceDialog::Ignore);
  ReplaceDialog append;
  append.show();
  QTest::mouseClick(child<QPushButton>(append, "appendButton"), Qt::LeftButton);
  EXPECT_EQ(append.result(), ReplaceDialog::Append);
}
