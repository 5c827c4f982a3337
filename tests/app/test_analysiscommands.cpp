// The analysis commands of a market-system document: Setup (F2), Position Sizing (F3) and
// Dependency Rules (F9), run from their actions on a document made from an example trade file.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include <QTreeWidget>

#include "app/charttoolbar.h"
#include "app/documentui.h"
#include "app/summarypane.h"
#include "appfixture.h"
#include "dialogs/dependdialog.h"
#include "dialogs/possizedialog.h"
#include "dialogs/setupdialog.h"
#include "engine/model/tradefilereader.h"
#include "platform/commandids.h"

class AnalysisCommands : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
    ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("MarketSystem")));
    doc = qobject_cast<MarketSystemDocument*>(activeDoc());
    ASSERT_TRUE(doc);
    MarketSystem& ms = doc->m_system;
    ms.m_info.parseLcid = ms.m_info.displayLcid = 0x0409;
    TradeFileFormat format;
    format.SetDefault();
    const QString file = QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath("es-futures-default.csv");
    ASSERT_EQ(ReadTradesFile(ms, file.toStdString(), format, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
    ms.m_analysis.m_startingEquity = 100000;
    doc->setModifiedFlag(false);
  }
  // Runs the command through its action, as the menu or its key would.
  void trigger(int id) {
    QAction* a = frame()->action(id);
    ASSERT_TRUE(a);
    frame()->commandState(id);
    a->trigger();
    QApplication::processEvents();
  }
  static QLineEdit* edit(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QString::fromLatin1(name)); }
  // The value the "Performance Summary" pane shows beside `caption`.
  QString summaryValue(const QString& caption) const {
    QTreeWidget* tree = frame()->documentUi()->summaryPane()->tree();
    for (int g = 0; g < tree->topLevelItemCount(); ++g)
      for (int r = 0; r < tree->topLevelItem(g)->childCount(); ++r)
        if (tree->topLevelItem(g)->child(r)->text(0) == caption) return tree->topLevelItem(g)->child(r)->text(1);
    return {};
  }

  MarketSystemDocument* doc = nullptr;
};

TEST_F(AnalysisCommands, CancelChangesNothing) {
  for (const auto& [id, name] : {std::pair{cmd::Setup, "SetupDialog"}, std::pair{cmd::PositionSizing, "PosSizeDialog"},
                                 std::pair{cmd::DependencyRules, "DependDialog"}}) {
    EXPECT_TRUE(frame()->commandState(id).enabled) << name;
    const Analysis before = doc->m_system.m_analysis;
    dialogAnswers[name] = [](QDialog& d) {
      d.show();
      for (QLineEdit* e : d.findChildren<QLineEdit*>())
        if (e->isEnabled() && !e->isReadOnly()) e->setText(QStringLiteral("7"));
      d.reject();
      return int(QDialog::Rejected);
    };
    trigger(id);
    ASSERT_FALSE(shownDialogs.empty());
    EXPECT_EQ(shownDialogs.back(), name);
    EXPECT_FALSE(doc->isModified()) << name;
    EXPECT_TRUE(doc->m_system.m_analysis == before) << name;
  }
}

TEST_F(AnalysisCommands, OkStoresTheChangesAndReopensOnTheLastPage) {
  dialogAnswers["SetupDialog"] = [](QDialog& d) {
    auto& sheet = static_cast<SetupDialog&>(d);
    sheet.show();
    sheet.tabs()->setCurrentIndex(1);
    edit(d, "startingEdit")->setText(QStringLiteral("250000"));
    sheet.accept();
    return sheet.result();
  };
  const auto revisionBefore = doc->revision();
  trigger(cmd::Setup);
  EXPECT_EQ(doc->m_system.m_analysis.m_startingEquity, 250000);
  EXPECT_TRUE(doc->isModified());
  // The summary is rebuilt (the refresh may already have cleared the stale flag).
  EXPECT_GT(doc->revision(), revisionBefore);
  EXPECT_EQ(doc->m_nSetupPage, 1);

  // Opened again on "Account Settings"; OK without a change leaves the document as it is.
  doc->setModifiedFlag(false);
  int startPage = -1;
  dialogAnswers["SetupDialog"] = [&startPage](QDialog& d) {
    auto& sheet = static_cast<SetupDialog&>(d);
    startPage = sheet.currentPage();
    sheet.show();
    sheet.accept();
    return sheet.result();
  };
  trigger(cmd::Setup);
  EXPECT_EQ(startPage, 1);
  EXPECT_FALSE(doc->isModified());

  dialogAnswers["PosSizeDialog"] = [](QDialog& d) {
    auto& sheet = static_cast<PosSizeDialog&>(d);
    sheet.show();
    auto* list = d.findChild<QListWidget*>(QStringLiteral("methodList"));
    list->setCurrentRow(MethodListPosition(kSizingFixedRisk));
    edit(d, "value1Edit")->setText(QStringLiteral("2"));
    sheet.accept();
    return sheet.result();
  };
  trigger(cmd::PositionSizing);
  EXPECT_EQ(doc->m_system.m_analysis.m_sizingMethod, kSizingFixedRisk);
  EXPECT_EQ(doc->m_system.m_analysis.m_fixedFraction, 2);
  EXPECT_TRUE(doc->isModified());

  doc->setModifiedFlag(false);
  dialogAnswers["DependDialog"] = [](QDialog& d) {
    d.show();
    QTest::keyClicks(edit(d, "lossUnitsK"), "2");
    d.accept();
    return d.result();
  };
  trigger(cmd::DependencyRules);
  EXPECT_EQ(doc->m_system.m_analysis.m_winRule, kRuleUnitsAfterLosses);
  EXPECT_TRUE(doc->isModified());
}

TEST_F(AnalysisCommands, RulesOfTheCommandsThatNeedTrades) {
  for (int id : {cmd::ParameterStudies, cmd::TradeSize}) EXPECT_TRUE(frame()->commandState(id).enabled) << id;
  CommandState s;
  doc->OnUpdateChartCommands(s);
  EXPECT_TRUE(s.enabled);
  doc->m_system.m_sequence.m_order.clear();
  doc->m_system.m_sequence.m_orderLength = 0;
  EXPECT_FALSE(frame()->commandState(cmd::DependencyRules).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::ParameterStudies).enabled);
  EXPECT_TRUE(frame()->commandState(cmd::TradeSize).enabled);  // sizes a first trade too
  doc->OnUpdateChartCommands(s);
  EXPECT_FALSE(s.enabled);
  EXPECT_TRUE(frame()->commandState(cmd::Setup).enabled);
  doc->m_system.Control().busy = 1;
  EXPECT_FALSE(frame()->commandState(cmd::Setup).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::PositionSizing).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::TradeSize).enabled);
  doc->m_system.Control().busy = 0;
}

TEST_F(AnalysisCommands, AChangeRunsTheEngineOnceAndThePanesShowItAChartChoiceOnlyRedraws) {
  doc->Recalculate();
  QApplication::processEvents();
  const QString before = summaryValue(QStringLiteral("Net Profit:"));
  ASSERT_FALSE(before.isEmpty());
  const RecalcDriver& driver = *doc->m_recalc;
  const int runs = driver.m_engineRuns;

  dialogAnswers["PosSizeDialog"] = [](QDialog& d) {
    auto& sheet = static_cast<PosSizeDialog&>(d);
    sheet.show();
    auto* list = d.findChild<QListWidget*>(QStringLiteral("methodList"));
    list->setCurrentRow(MethodListPosition(kSizingFixedUnits));
    edit(d, "value1Edit")->setText(QStringLiteral("3"));
    sheet.accept();
    return sheet.result();
  };
  trigger(cmd::PositionSizing);
  EXPECT_EQ(driver.m_engineRuns, runs + 1);
  EXPECT_NE(summaryValue(QStringLiteral("Net Profit:")), before);

  // The chart toolbar's scale: the document keeps it and its chart redraws; no engine run.
  Q_EMIT frame()->documentUi()->chartToolBar()->plotScale()->activated(kScaleLogarithmic);
  QApplication::processEvents();
  EXPECT_EQ(doc->m_chartFormat.m_nScale, kScaleLogarithmic);
  EXPECT_EQ(driver.m_engineRuns, runs + 1);
}

TEST_F(AnalysisCommands, TheReloadSettingsStartAndStopTheTimerAtOnce) {
  RecalcDriver& driver = *doc->m_recalc;
  const int runs = driver.m_engineRuns;
  SetupValues r = SetupValues::From(doc->m_system, 0);
  r.autoReload = 1;
  r.reload = {0, 0, 5};
  doc->ApplySetupValues(r);
  // Nothing else changed, so the engine does not run; the timer runs all the same.
  EXPECT_EQ(driver.m_engineRuns, runs);
  EXPECT_TRUE(driver.ReloadTimerActive());
  EXPECT_EQ(driver.ReloadTimerInterval(), 5000);
  r.reload = {0, 1, 0};
  doc->ApplySetupValues(r);
  EXPECT_EQ(driver.ReloadTimerInterval(), 60000);
  r.autoReload = 0;
  doc->ApplySetupValues(r);
  EXPECT_FALSE(driver.ReloadTimerActive());
  EXPECT_TRUE(doc->isModified());
}
