// The portfolio's Setup (F2), Position Sizing (F3), Dependency Rules (F9) and Reload (Alt+R) on
// the real sheets, run from their actions on a copy of the example portfolio.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <cmath>

#include "app/charttoolbar.h"
#include "app/documentui.h"
#include "appfixture.h"
#include "dialogs/portpsdialog.h"
#include "dialogs/portsetupdlg.h"
#include "dialogs/possizemodel.h"
#include "platform/commandids.h"

// Fires portfolio commands the way a user would and checks what reaches the document and what is
// left alone. trigger() runs an action, and the sheet it opens is passed to the handler registered
// under its name in dialogAnswers, which works the widgets and returns the dialog's result.
// Handlers, expected messages and file choices must therefore be set up before trigger() is
// called. SetUp marks the optimisation valid and the document unmodified, so a test can tell which
// commands disturb them. Because the files are copies, tests may delete members and write new
// ones.
class PortfolioCommands : public AppTest {
 protected:
  void SetUp() override {
    // A fatal failure inside a helper returns only from that helper. This wrapper makes it end
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(startBesideExampleCopies());
    doc = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(path(QStringLiteral("futures-portfolio.qvxport"))));
    ASSERT_TRUE(doc);
    QApplication::processEvents();
    // The tests below rely on two members: an added one becomes row index 2, and index 1 is the
    // one whose file is removed.
    ASSERT_EQ(doc->m_portfolio.m_memberCount, 2);
    // No optimisation is run. The flag is set by hand so that a later 0 shows that a command
    // dropped the result.
    doc->m_portfolio.m_optData.m_valid = 1;
    doc->setModifiedFlag(false);
    doc->m_state.SummaryShown();
  }
  void trigger(int id) {
    QAction* a = frame()->action(id);
    ASSERT_TRUE(a);
    // The state is queried before triggering, and the answer itself is not needed.
    // QAction::trigger() does nothing on a disabled action.
    frame()->commandState(id);
    a->trigger();
    QApplication::processEvents();
  }
  template <class W>
  static W* child(QWidget& d, const char* name) {
    // Uses EXPECT because a function returning a value cannot use ASSERT. The missing name is
    // logged before the caller uses the null pointer.
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
  }

  PortfolioDocument* doc = nullptr;
};

TEST_F(PortfolioCommands, CommandTableFollowsMembersTradesAndBusy) {
  const int ids[] = {cmd::PortfolioSetup, cmd::PortfolioPositionSizing, cmd::PortfolioDependencyRules,
                     cmd::PortfolioReload, cmd::FormatChart};
  for (int id : ids) EXPECT_TRUE(frame()->commandState(id).enabled) << id;
  // Stands in for a running calculation. It is set back to 0 before the next document is created,
  // so the second half tests only the lack of members.
  doc->m_portfolio.m_combined.Control().busy = 1;
  for (int id : ids) EXPECT_FALSE(frame()->commandState(id).enabled) << id;
  doc->m_portfolio.m_combined.Control().busy = 0;

  ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("Portfolio")));
  // commandState answers for the active document, so the new empty portfolio has to be in front
  // for the checks below.
  ASSERT_NE(activeDoc(), doc);
  // A portfolio without members: only its settings can be opened.
  EXPECT_TRUE(frame()->commandState(cmd::PortfolioSetup).enabled);
  EXPECT_TRUE(frame()->commandState(cmd::PortfolioPositionSizing).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::PortfolioDependencyRules).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::PortfolioReload).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::FormatChart).enabled);
  activeDoc()->setModifiedFlag(false);
}

TEST_F(PortfolioCommands, SetupListsAddsAndRemovesMembers) {
  const std::string crude = path(QStringLiteral("cl-crude.qvx")).toStdString();
  // Two files are chosen but only the .qvx one becomes a member, so the list grows from 2 rows to
  // 3 and not to 4.
  ui.scriptFilesChoice(std::vector<std::string>{crude, path(QStringLiteral("notes.txt")).toStdString()});
  int rowsAfterAdd = 0;
  QStringList firstRow;
  dialogAnswers["PortSetupDlg"] = [&](QDialog& d) {
    auto& sheet = static_cast<PortSetupDlg&>(d);
    sheet.show();
    sheet.tabs()->setCurrentIndex(0);
    QApplication::processEvents();
    auto* list = child<QTreeWidget>(d, "systemList");
    EXPECT_EQ(list->topLevelItemCount(), 2);
    for (int c = 0; c < 4; ++c) firstRow << list->topLevelItem(0)->text(c);
    // Nothing is selected yet, and Remove needs a selection.
    EXPECT_FALSE(child<QPushButton>(d, "removeButton")->isEnabled());
    QTest::mouseClick(child<QPushButton>(d, "addButton"), Qt::LeftButton);
    rowsAfterAdd = list->topLevelItemCount();
    EXPECT_EQ(child<QLineEdit>(d, "countEdit")->text(), QStringLiteral("3"));
    // The first two rows go: the added member stays alone.
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(child<QPushButton>(d, "removeButton")->isEnabled());
    QTest::mouseClick(child<QPushButton>(d, "removeButton"), Qt::LeftButton);
    EXPECT_EQ(list->topLevelItemCount(), 1);
    // The selected rows are gone and the remaining one is not selected, so Open is disabled
    // although the list is not empty.
    EXPECT_FALSE(child<QPushButton>(d, "openButton")->isEnabled());
    sheet.accept();
    return sheet.result();
  };
  trigger(cmd::PortfolioSetup);
  EXPECT_EQ(rowsAfterAdd, 3);
  ASSERT_EQ(firstRow.size(), 4);
  // The columns are the row number counted from 1, the file name without its folder, and the
  // folder with a closing slash.
  EXPECT_EQ(firstRow[0], QStringLiteral("1"));
  EXPECT_EQ(firstRow[1], QStringLiteral("es-futures.qvx"));
  EXPECT_EQ(firstRow[2], dir.path() + QStringLiteral("/"));
  EXPECT_EQ(doc->m_portfolio.m_memberCount, 1);
  EXPECT_EQ(doc->m_portfolio.m_memberPaths[0], crude);
  // Other members make the stored optimisation meaningless, so the flag set in SetUp must have
  // gone from 1 to 0.
  EXPECT_EQ(doc->m_portfolio.m_optData.m_valid, 0);
  EXPECT_TRUE(doc->isModified());
  EXPECT_EQ(doc->m_nSetupPage, 0);
}

TEST_F(PortfolioCommands, SetupOnSettingsKeepsMembersAndInterval) {
  // Half a day, a fraction that would be lost if the sheet rounded the interval to whole days on
  // its way through.
  doc->m_portfolio.m_combined.DataSource().reloadInterval = platform::OleSpan(0.5);
  const std::vector<std::string> paths = doc->m_portfolio.m_memberPaths;
  dialogAnswers["PortSetupDlg"] = [](QDialog& d) {
    auto& sheet = static_cast<PortSetupDlg&>(d);
    sheet.setStartPage(1);
    sheet.show();
    sheet.accept();
    return sheet.result();
  };
  trigger(cmd::PortfolioSetup);
  EXPECT_EQ(doc->m_portfolio.m_memberPaths, paths);
  EXPECT_EQ(doc->m_portfolio.m_combined.DataSource().reloadInterval.days(), 0.5);
  // Accepting the sheet without an edit must not count as a change, yet the page it was left on is
  // still remembered.
  EXPECT_FALSE(doc->isModified());
  EXPECT_EQ(doc->m_portfolio.m_optData.m_valid, 1);
  EXPECT_EQ(doc->m_nSetupPage, 1);
}

TEST_F(PortfolioCommands, PositionSizingRangeMessageThenCancelKeepsMembers) {
  Portfolio& p = doc->m_portfolio;
  const std::vector<std::int32_t> methods = p.m_memberMethod, sources = p.m_memberParamSource;
  // This dialog opens from within the PortPSDialog handler, when Set All is clicked, so both
  // handlers are active at once.
  dialogAnswers["PSSetAllDialog"] = [](QDialog& d) {
    auto* combo = d.findChild<QComboBox*>(QStringLiteral("methodCombo"));
    combo->setCurrentIndex(MethodListPosition(kSizingFixedAmount));
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the signal is sent by hand.
    Q_EMIT combo->activated(combo->currentIndex());
    d.accept();
    return d.result();
  };
  ui.expectMessage("Enter a number between 0 and 100.");
  bool stayedOpen = false;
  dialogAnswers["PortPSDialog"] = [&](QDialog& d) {
    auto& sheet = static_cast<PortPSDialog&>(d);
    sheet.show();
    sheet.tabs()->setCurrentIndex(0);
    QTest::mouseClick(child<QPushButton>(d, "setAllButton"), Qt::LeftButton);
    sheet.tabs()->setCurrentIndex(1);
    // 150 lies outside 0 to 100, so accept() shows the expected message and leaves the sheet open.
    child<QLineEdit>(d, "decreaseEdit")->setText(QStringLiteral("150"));
    sheet.accept();
    // Read before reject(), which hides the sheet and would make the result meaningless.
    stayedOpen = sheet.result() != QDialog::Accepted && sheet.isVisible();
    sheet.reject();
    return int(QDialog::Rejected);
  };
  trigger(cmd::PortfolioPositionSizing);
  EXPECT_TRUE(stayedOpen);
  // Set All had already changed every row in the sheet. Equal vectors show that those edits stay
  // in the sheet until it is accepted.
  EXPECT_EQ(p.m_memberMethod, methods);
  EXPECT_EQ(p.m_memberParamSource, sources);
  EXPECT_FALSE(doc->isModified());
}

TEST_F(PortfolioCommands, KellyWithUserValuesIsReadOnlyAndKeepsTheOptimisation) {
  Portfolio& p = doc->m_portfolio;
  // User parameters are stored per method, so this 0.3 is the value the dialog must show once
  // Kelly is selected.
  p.m_memberSizing[0].m_userParam1[kSizingKelly] = 0.3;
  bool readOnly = false;
  QString shown;
  dialogAnswers["PortPSMethDlg"] = [&](QDialog& d) {
    auto* source = d.findChild<QComboBox*>(QStringLiteral("sourceCombo"));
    // Entry 0 is the user's own values, as ParameterSource::User at the end confirms.
    source->setCurrentIndex(0);
    Q_EMIT source->activated(0);
    d.findChild<QListWidget*>(QStringLiteral("methodList"))->setCurrentRow(MethodListPosition(kSizingKelly));
    auto* value = d.findChild<QLineEdit*>(QStringLiteral("value1Edit"));
    readOnly = value->isReadOnly();
    shown = value->text();
    d.accept();
    return d.result();
  };
  dialogAnswers["PortPSDialog"] = [&](QDialog& d) {
    auto& sheet = static_cast<PortPSDialog&>(d);
    sheet.show();
    sheet.tabs()->setCurrentIndex(0);
    auto* list = child<QTreeWidget>(d, "memberList");
    list->topLevelItem(0)->setSelected(true);
    QTest::mouseClick(child<QPushButton>(d, "editButton"), Qt::LeftButton);
    EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("User Selected"));
    sheet.accept();
    return sheet.result();
  };
  trigger(cmd::PortfolioPositionSizing);
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(shown, QStringLiteral("0.3"));
  EXPECT_EQ(p.m_memberMethod[0], kSizingKelly);
  EXPECT_EQ(p.m_memberParamSource[0], ParameterSource::User);
  // Changing the sizing method keeps the optimisation valid but leaves m_mcValid at 0.
  EXPECT_EQ(p.m_optData.m_valid, 1);
  EXPECT_EQ(p.m_combined.m_analysis.m_mcValid, 0);
  EXPECT_TRUE(doc->isModified());
}

TEST_F(PortfolioCommands, DependencyRulesCarryTheMembersSwitchAndKeepTheOptimisation) {
  dialogAnswers["PortDepDialog"] = [](QDialog& d) {
    d.findChild<QCheckBox*>(QStringLiteral("deactivateCheck"))->setChecked(true);
    d.accept();
    return d.result();
  };
  trigger(cmd::PortfolioDependencyRules);
  EXPECT_EQ(doc->m_portfolio.m_ignoreMemberDependency, 1);
  EXPECT_EQ(doc->m_portfolio.m_optData.m_valid, 1);
  EXPECT_TRUE(doc->isModified());
}

TEST_F(PortfolioCommands, ReloadWithAMissingMemberReportsItAndRecalculates) {
  const std::string missing = doc->m_portfolio.m_memberPaths[1];
  ASSERT_TRUE(QFile::remove(QString::fromStdString(missing)));
  ui.expectMessage("Market system file " + missing + " could not be opened.");
  // The revision must grow even though a member cannot be read, which shows that the reload still
  // recalculates after reporting it.
  const auto revision = doc->revision();
  trigger(cmd::PortfolioReload);
  EXPECT_TRUE(doc->isModified());
  EXPECT_GT(doc->revision(), revision);
}

TEST_F(PortfolioCommands, TheAutomaticReloadReportsAMissingMemberOncePerStateOfTheFiles) {
  const std::string missing = doc->m_portfolio.m_memberPaths[1];
  // The contents are kept in memory so that the same file can be put back later.
  const QByteArray member = readBytes(QString::fromStdString(missing));
  ASSERT_TRUE(QFile::remove(QString::fromStdString(missing)));
  const std::string notice = "Market system file " + missing + " could not be opened.";
  ui.expectMessage(notice);
  doc->m_recalc->OnReloadTick();
  // The second tick finds the same file still missing and must stay silent.
  doc->m_recalc->OnReloadTick();
  EXPECT_EQ(ui.messages.size(), 1u);
  // The user's own Reload always says it.
  ui.expectMessage(notice);
  trigger(cmd::PortfolioReload);
  // The file comes back and goes again: a new state, told once more.
  QFile back(QString::fromStdString(missing));
  ASSERT_TRUE(back.open(QIODevice::WriteOnly));
  back.write(member);
  back.close();
  // This tick lets the automatic reload see the file present. Without it the second removal would
  // look like the state already reported.
  doc->m_recalc->OnReloadTick();
  ASSERT_TRUE(QFile::remove(QString::fromStdString(missing)));
  ui.expectMessage(notice);
  doc->m_recalc->OnReloadTick();
  doc->m_recalc->OnReloadTick();
  // One message from the first pair of ticks, one from the user's Reload and one from the last
  // pair.
  EXPECT_EQ(ui.messages.size(), 3u);
}

TEST_F(PortfolioCommands, SetupDescribesMembersAndOpensTheirFiles) {
  // A member with its own chart title, and one whose file has gone.
  MarketSystem ms;
  QVX2ChartFormat format;
  std::int32_t version = 0;
  ASSERT_EQ(LoadMarketSystemDocument(path(QStringLiteral("es-futures.qvx")).toStdString(), ms, format, version),
            DocumentReadStatus::Read);
  // A description appears only for a title of the member's own, so the automatic title is switched
  // off before the copy is saved.
  format.m_bAutoTitle = 0;
  format.m_strTitle = "ES trend, daily";
  const std::string titled = path(QStringLiteral("titled.qvx")).toStdString();
  ASSERT_EQ(SaveMarketSystemDocument(titled, ms, format, version), DocumentSaveStatus::Saved);
  // gone.qvx is never created. It is still listed, but with an empty description.
  ui.scriptFilesChoice(std::vector<std::string>{titled, path(QStringLiteral("gone.qvx")).toStdString()});
  const auto documentsBefore = app->docManager().documents().size();
  QStringList descriptions;
  std::size_t documentsWhileOpen = 0;
  dialogAnswers["PortSetupDlg"] = [&](QDialog& d) {
    auto& sheet = static_cast<PortSetupDlg&>(d);
    sheet.show();
    sheet.tabs()->setCurrentIndex(0);
    QTest::mouseClick(child<QPushButton>(d, "addButton"), Qt::LeftButton);
    auto* list = child<QTreeWidget>(d, "systemList");
    for (int r = 0; r < list->topLevelItemCount(); ++r) descriptions << list->topLevelItem(r)->text(3);
    // Row 2 is the first added file, titled.qvx, behind the two original members.
    list->topLevelItem(2)->setSelected(true);
    QTest::mouseClick(child<QPushButton>(d, "openButton"), Qt::LeftButton);
    // Counted while the sheet is still up, to show that Open loads the file at once and does not
    // wait for the sheet to close.
    documentsWhileOpen = app->docManager().documents().size();
    sheet.reject();
    return int(QDialog::Rejected);
  };
  trigger(cmd::PortfolioSetup);
  EXPECT_EQ(descriptions, (QStringList{QString(), QString(), QStringLiteral("ES trend, daily"), QString()}));
  EXPECT_EQ(documentsWhileOpen, documentsBefore + 1);
  // Rejecting the sheet discards both added rows, so the portfolio keeps its two members.
  EXPECT_EQ(doc->m_portfolio.m_memberCount, 2);
  EXPECT_FALSE(doc->isModified());
}

TEST_F(PortfolioCommands, ChangedMembersKeepTheShownDates) {
  Portfolio& p = doc->m_portfolio;
  // The range counts trades from 1, while m_trades is indexed from 0, so trades 20 and 60 are read
  // at 19 and 59 below.
  p.SetTradeRange(20, 60);
  doc->Recalculate();
  QApplication::processEvents();
  ChartToolBar* bar = frame()->documentUi()->chartToolBar();
  ASSERT_EQ(bar->firstTrade()->text(), QStringLiteral("20"));
  ASSERT_EQ(bar->lastTrade()->text(), QStringLiteral("60"));
  const Sequence& s = p.m_combined.m_sequence;
  // The whole part of the value is the day and the fraction the time, so trunc compares days
  // alone.
  const auto day = [&](int index) { return std::trunc(s.m_trades[static_cast<std::size_t>(index)].m_exitDate.value()); };
  // The days are copied now, because s refers to the live sequence, which is rebuilt when the
  // member is added.
  const double firstDay = day(19), lastDay = day(59);
  const std::string crude = path(QStringLiteral("cl-crude.qvx")).toStdString();
  ui.scriptFilesChoice(std::vector<std::string>{crude});
  dialogAnswers["PortSetupDlg"] = [&](QDialog& d) {
    auto& sheet = static_cast<PortSetupDlg&>(d);
    sheet.show();
    sheet.tabs()->setCurrentIndex(0);
    QTest::mouseClick(child<QPushButton>(d, "addButton"), Qt::LeftButton);
    sheet.accept();
    return sheet.result();
  };
  trigger(cmd::PortfolioSetup);
  ASSERT_EQ(p.m_memberCount, 3);
  // Trades of the third member may shift the positions, so the test compares the days at the new
  // first and last trade and not the indexes.
  EXPECT_EQ(day(s.m_firstTrade), firstDay);
  EXPECT_EQ(day(s.m_lastTrade), lastDay);
}
