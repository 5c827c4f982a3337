// The analysis setup, position-sizing and dependency-rule dialogs with their real widgets.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "calc/portfoliofixture.h"
#include "dialogs/dependdialog.h"
#include "dialogs/portpsdialog.h"
#include "dialogs/portsetupdlg.h"
#include "dialogs/possizedialog.h"
#include "dialogs/setupdialog.h"
#include "support/recordinguiservices.h"
#include "ui_dependdialog.h"
#include "ui_possizedialogp1.h"
#include "ui_possizedialogp3.h"
#include "ui_setupdialogp1.h"
#include "ui_setupdialogp2.h"
#include "ui_setupdialogp3.h"

namespace {

// Fills the caller's system with four trades and returns the same object, so the call can stand
// inside SetupValues::From. The locale gives the "$" in the captions, and 2500 is a limit that is
// no vehicle's default, so the dialogs must treat it as the user's own.
MarketSystem& Futures(MarketSystem& ms) {
  calctest::LoadPl(ms, {100, -50, 80, -20});
  ms.m_info.displayLcid = 0x409;
  ms.m_analysis.m_maxSize = 2500;
  return ms;
}

// Selecting everything first makes the keystrokes replace the old text. Key events are sent
// because QLineEdit::setText does not emit textEdited, the signal that marks a change as the
// user's.
void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClicks(edit, text);
}

}  // namespace

TEST(SetupDialog, BadStartingEquityKeepsTheSheetOnAccountSettings) {
  RecordingUiServices ui;
  MarketSystem ms;
  SetupDialog dlg(SetupValues::From(Futures(ms), 0));
  dlg.show();
  ASSERT_EQ(dlg.tabs()->tabText(0), "Input Data");
  ASSERT_EQ(dlg.tabs()->tabText(1), "Account Settings");
  ASSERT_EQ(dlg.tabs()->tabText(2), "Options");
  // The account page is visited and left again, so the bad text sits on a page that is not current
  // when OK is pressed. The sheet must then stay open and go back to page 1 by itself.
  dlg.tabs()->setCurrentIndex(1);
  dlg.tabs()->setCurrentIndex(2);
  Type(dlg.accountPage()->ui()->startingEdit, "abc");
  // The message is announced before accept() because validation raises it during that call. The
  // count at the end makes sure that one bad field leads to one message.
  ui.expectMessage("Enter a number.");
  dlg.accept();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.currentPage(), 1);
  EXPECT_EQ(ui.messages.size(), 1u);
}

TEST(SetupDialog, ATypedLimitGoesWithTheVehicleAndOkHandsBackTheLastOne) {
  RecordingUiServices ui;
  MarketSystem ms;
  SetupDialog dlg(SetupValues::From(Futures(ms), 0));
  dlg.show();
  Ui::SetupDialogP2* input = dlg.inputPage()->ui();
  dlg.tabs()->setCurrentIndex(1);
  Ui::SetupDialogP1* account = dlg.accountPage()->ui();
  EXPECT_EQ(account->limitEdit->text(), "2500");
  EXPECT_EQ(account->limitUnits->text(), "contracts");
  EXPECT_FALSE(account->stocksGroup->isEnabled());
  EXPECT_EQ(account->startingLabel->text(), "Starting account size ($):");
  Type(account->limitEdit, "777");

  dlg.tabs()->setCurrentIndex(0);
  input->vehicleCombo->setCurrentIndex(1);
  // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the test
  // sends the signal itself after moving the index.
  Q_EMIT input->vehicleCombo->activated(1);
  EXPECT_EQ(input->defaultSizeUnits->text(), "shares per trade");
  EXPECT_FALSE(input->pointValueEdit->isEnabled());
  dlg.tabs()->setCurrentIndex(1);
  // The limit the user typed stays; stocks may get one of their own.
  EXPECT_EQ(account->limitEdit->text(), "777");
  EXPECT_EQ(account->limitUnits->text(), "shares");
  // Futures now have 777 and stocks 333. Each vehicle keeps its own limit from here on, which is
  // why 777 comes back once futures are chosen again and is the limit handed out at OK.
  Type(account->limitEdit, "333");
  EXPECT_TRUE(account->stocksGroup->isEnabled());
  EXPECT_FALSE(account->futuresGroup->isEnabled());

  // The margin list: a typed percent sets the leverage; an untyped one keeps its text.
  EXPECT_EQ(account->marginPctCombo->currentText(), "100.0");
  account->marginPctCombo->lineEdit()->clear();
  QTest::keyClicks(account->marginPctCombo->lineEdit(), "50");
  // Leverage is 100 divided by the margin percent: 100 / 50 gives 2.00:1.
  EXPECT_EQ(account->leverageEdit->text(), "2.00:1");

  dlg.tabs()->setCurrentIndex(0);
  input->vehicleCombo->setCurrentIndex(0);
  Q_EMIT input->vehicleCombo->activated(0);
  dlg.tabs()->setCurrentIndex(1);
  EXPECT_EQ(account->limitEdit->text(), "777");

  // Typing in hrs checks the reload; the withdrawal amount checks "Withdraw".
  dlg.tabs()->setCurrentIndex(0);
  Type(input->hoursEdit, "2");
  EXPECT_TRUE(input->reloadCheck->isChecked());
  dlg.tabs()->setCurrentIndex(1);
  Type(account->amountEdit, "100");
  EXPECT_TRUE(account->withdrawCheck->isChecked());

  dlg.accept();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  const SetupValues r = dlg.values();
  // The page handed back is the one current at OK, here "Account Settings".
  EXPECT_EQ(r.page, 1);
  EXPECT_EQ(r.analysis.m_maxSize, 777);
  EXPECT_EQ(r.analysis.m_stockMarginPct, 50);
  EXPECT_EQ(r.analysis.m_withdrawalsOn, 1);
  EXPECT_EQ(r.analysis.m_withdrawalAmount, 100);
  EXPECT_EQ(r.autoReload, 1);
  EXPECT_EQ(r.reload.hours, 2);
}

TEST(SetupDialog, OkOnOptionsAloneChangesNothing) {
  RecordingUiServices ui;
  MarketSystem ms;
  Futures(ms);
  ms.m_analysis.m_startingEquity = 0.1 + 0.2;  // a value fifteen digits do not give back
  ms.m_analysis.m_riskFreeRate = 1.0 / 3;
  // A seventh of a day is about 12342.86 seconds. The fields hold whole seconds, 3:25:43, so an
  // interval rebuilt from them would differ from the stored one and count as a modification.
  ms.DataSource().reloadInterval = platform::OleSpan(1.0 / 7);
  SetupDialog dlg(SetupValues::From(ms, 2));
  dlg.show();
  Ui::SetupDialogP3* options = dlg.optionsPage()->ui();
  EXPECT_EQ(options->confidenceCombo->currentText(), "95.00");
  EXPECT_FALSE(options->fallPercentEdit->isEnabled());
  // The two clicks cancel each other: the percent field is enabled and disabled again, and the
  // check ends as it began, so nothing is left to store.
  QTest::mouseClick(options->fallCheck, Qt::LeftButton);
  EXPECT_TRUE(options->fallPercentEdit->isEnabled());
  QTest::mouseClick(options->fallCheck, Qt::LeftButton);
  dlg.tabs()->setCurrentIndex(1);  // shown, not changed
  dlg.accept();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  // Account Settings has been displayed, so its fields hold rounded text of the odd values above.
  // Had any of that text been read back as a number, the outcome would say modified.
  const SetupOutcome o = ApplySetup(ms, dlg.values());
  EXPECT_FALSE(o.modified);
  EXPECT_EQ(ms.m_analysis.m_maxSize, 2500);
}

TEST(PosSizeDialog, ChoosingAMethodShowsItsValuesAndOkStoresThem) {
  RecordingUiServices ui;
  MarketSystem ms;
  Futures(ms);
  ms.m_analysis.m_sizingMethod = kSizingFixedRatio;
  ms.m_analysis.m_kellyF = 12;
  PosSizeDialog dlg(PosSizeValues::From(ms, 0, 0));
  dlg.show();
  Ui::PosSizeDialogP1* page = dlg.methodPage()->ui();
  EXPECT_EQ(page->methodList->currentRow(), MethodListPosition(kSizingFixedRatio));
  // isVisibleTo asks whether the field would show if its parent did, so the answer depends on the
  // field's own hidden state and not on the sheet around it.
  EXPECT_TRUE(page->value3Edit->isVisibleTo(page->value3Edit->parentWidget()));
  EXPECT_EQ(page->value1Edit->text(), "1000");

  // A typed value is dropped when another method is shown and this one again.
  Type(page->value1Edit, "5");
  // The Kelly fraction is computed rather than entered, so its field is read-only and shows
  // m_kellyF, and the second value has no field at all.
  page->methodList->setCurrentRow(MethodListPosition(kSizingKelly));
  EXPECT_TRUE(page->value1Edit->isReadOnly());
  EXPECT_EQ(page->value1Edit->text(), "12");
  EXPECT_FALSE(page->value2Edit->isVisibleTo(page->value2Edit->parentWidget()));
  page->methodList->setCurrentRow(MethodListPosition(kSizingFixedRatio));
  EXPECT_EQ(page->value1Edit->text(), "1000");

  page->methodList->setCurrentRow(MethodListPosition(kSizingFixedRisk));
  EXPECT_EQ(page->caption1->text(), "         Risk");
  Type(page->value1Edit, "-2");
  dlg.accept();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  // The values go into a copy of the analysis, so the system itself stays as it was. The typed -2
  // is stored as 2 because the sign of a fraction is dropped.
  Analysis a = ms.m_analysis;
  dlg.values().method.Apply(a);
  EXPECT_EQ(a.m_sizingMethod, kSizingFixedRisk);
  EXPECT_EQ(a.m_fixedFraction, 2);
}

TEST(PosSizeDialog, CrossoverChecksFollowTheUser) {
  RecordingUiServices ui;
  MarketSystem ms;
  Futures(ms);
  // Stop and increase cannot be on together. When the analysis holds both, opening the page keeps
  // the resizing check and clears the stop.
  ms.m_analysis.m_eqStopOn = 1;
  ms.m_analysis.m_eqIncreaseOn = 1;
  PosSizeDialog dlg(PosSizeValues::From(ms, 1, 1));
  dlg.show();
  Ui::PosSizeDialogP3* page = dlg.crossoverPage()->ui();
  EXPECT_FALSE(page->stopCheck->isChecked());
  EXPECT_TRUE(page->increaseCheck->isChecked());
  EXPECT_TRUE(page->showCheck->isChecked());
  // Clicking a direction counts as choosing its rule: stop is ticked and the resizing checks are
  // cleared. Typing a decrease percent later works the other way round and clears the stop.
  QTest::mouseClick(page->stopBelow, Qt::LeftButton);
  EXPECT_TRUE(page->stopCheck->isChecked());
  EXPECT_FALSE(page->increaseCheck->isChecked());
  EXPECT_TRUE(page->stopBelow->isChecked());
  EXPECT_FALSE(page->increaseBelow->isChecked()) << "each direction pair is a group of its own";
  Type(page->decreaseEdit, "150");
  EXPECT_TRUE(page->decreaseCheck->isChecked());
  EXPECT_FALSE(page->stopCheck->isChecked());
  ui.expectMessage("Enter a number between 0 and 100.");
  // 150 is above the limit of 100, so OK is refused and the dialog stays usable; with 15 typed
  // over it, the second OK goes through.
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  Type(page->decreaseEdit, "15");
  dlg.accept();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  const PosSizeValues chosen = dlg.values();
  const CrossoverSettings& s = chosen.crossover;
  EXPECT_EQ(s.stop, 0);
  EXPECT_EQ(s.decrease, 1);
  EXPECT_EQ(s.decreasePercent, 15);
  // The direction chosen for the stop is kept although the stop itself ended up off.
  EXPECT_EQ(s.stopDirection, 1);
  EXPECT_EQ(chosen.page, 1);
  // The method page was never shown: it writes nothing.
  EXPECT_FALSE(chosen.method.opened);
}

TEST(PropertySheets, StayWholeOnTheScreenWhicheverPageIsShown) {
  // Every page is larger than the first one shown; a sheet that grew to a later page where it
  // stood pushed OK and Cancel below the screen's edge.
  RecordingUiServices ui;
  MarketSystem ms;
  Futures(ms);
  Portfolio pf;
  porttest::Build(pf, {porttest::Undated({100, -50}), porttest::Undated({30, 20})});
  struct Case {
    const char* name;
    // Each case builds its sheet only when its turn comes, so one sheet at a time exists. The
    // lambdas refer to ms and pf, which therefore must outlive the loop.
    std::function<std::unique_ptr<PropertySheet>()> make;
  };
  const Case cases[] = {
      {"Analysis Setup", [&] { return std::make_unique<SetupDialog>(SetupValues::From(ms, 0)); }},
      {"Analysis Setup on Options", [&] { return std::make_unique<SetupDialog>(SetupValues::From(ms, 2)); }},
      {"Position Sizing", [&] { return std::make_unique<PosSizeDialog>(PosSizeValues::From(ms, 0, 0)); }},
      {"Portfolio Setup", [&] { return std::make_unique<PortSetupDlg>(PortSetupValues::From(pf, 1, platform::OleDate::now())); }},
      {"Portfolio Position Sizing", [&] { return std::make_unique<PortPSDialog>(PortPSValues::From(pf, 0, 1)); }},
  };
  // The available geometry leaves out areas the desktop reserves, such as a task bar. It is
  // compared with frameGeometry, which includes the window's title bar and borders.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<PropertySheet> sheet = c.make();
    sheet->show();
    // Searching direct children only finds the sheet's own button box and not one that might lie
    // inside a page.
    auto* buttons = sheet->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(buttons, nullptr);
    for (int i = 0; i < sheet->pageCount(); ++i) {
      sheet->tabs()->setCurrentIndex(i);
      QCoreApplication::processEvents();  // the layout's posted request grows the window
      SCOPED_TRACE(sheet->tabs()->tabText(i).toStdString());
      EXPECT_TRUE(screen.contains(sheet->frameGeometry())) << "sheet";
      for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel}) {
        QPushButton* b = buttons->button(which);
        // A button's position is relative to its parent, so its corner is mapped to global
        // coordinates before it is compared with the screen.
        EXPECT_TRUE(screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << b->text().toStdString();
      }
    }
  }
}

TEST(DependDialog, TypingARowSelectsItAndRangesAreChecked) {
  RecordingUiServices ui;
  Analysis a;
  a.m_winRule = kRulePercentAfterWins;
  a.m_lossRule = kRuleAddUnitsAfterLosses;
  a.m_vehicle = 1;
  DependDialog dlg(DependValues::From(a));
  dlg.show();
  Ui::DependDialog* u = dlg.ui();
  EXPECT_TRUE(u->winPctRadio->isChecked());
  EXPECT_TRUE(u->lossAddRadio->isChecked());
  EXPECT_TRUE(u->basicNone->isChecked());
  EXPECT_EQ(u->lossUnitsWord->text(), "shares");
  // The dialog for a single system hides the deactivate check; the portfolio dialog at the end of
  // this test uses it.
  EXPECT_FALSE(u->deactivateCheck->isVisibleTo(&dlg));

  // Typing into a row's number selects that row within the loss group only, so the win rule stays
  // chosen.
  Type(u->lossUnitsK, "3");
  EXPECT_TRUE(u->lossUnitsRadio->isChecked());
  EXPECT_FALSE(u->lossAddRadio->isChecked());
  EXPECT_TRUE(u->winPctRadio->isChecked());

  // A basic rule excludes the win and loss rows, so choosing one resets both groups to none.
  // Typing into a win row then resets the basic group in turn.
  QTest::mouseClick(u->basicNegative, Qt::LeftButton);
  EXPECT_TRUE(u->winNone->isChecked());
  EXPECT_TRUE(u->lossNone->isChecked());
  Type(u->winSkipN, "100001");
  EXPECT_TRUE(u->winSkipRadio->isChecked());
  EXPECT_TRUE(u->basicNone->isChecked());

  ui.expectMessage("Enter an integer between 0 and 100000.");
  dlg.accept();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  // A refused number does not reach the values: 100001 is still in the field, but the count handed
  // out is 0.
  EXPECT_EQ(dlg.values().winSkipN, 0);
  Type(u->winSkipN, "4");
  dlg.accept();
  ASSERT_EQ(dlg.result(), QDialog::Accepted);
  Analysis out = a;
  dlg.values().To(out);
  EXPECT_EQ(out.m_winRule, kRuleSkipAfterWins);
  EXPECT_EQ(out.m_lossRule, 0);
  EXPECT_EQ(out.m_skipWinsCount, 4);

  PortDepDialog port(DependValues::From(a, 1));
  EXPECT_EQ(port.windowTitle(), "Portfolio Dependency Rules");
  EXPECT_TRUE(port.ui()->deactivateCheck->isChecked());
}
