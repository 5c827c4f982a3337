// The panes and windows that follow the active document, driven as the main window drives
// them: refreshes, the chart toolbar's Recalculate, busy documents and the View commands.
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "app/charttoolbar.h"
#include "app/documentui.h"
#include "app/equitytabledialogs.h"
#include "app/resultsdialogs.h"
#include "app/summarypane.h"
#include "calc/calcfixture.h"
#include "engine/model/chartformat.h"
#include "reports/portreportfixture.h"
#include "support/recordinguiservices.h"

namespace {

using docuirefresh::Kind;
using Window = DocumentUi::Window;

// A market-system document as the panes see it; the changes it is asked to carry out are
// counted.
struct MarketDoc : QObject, PaneDocument {
  // Trades are built, the account is set and the engine is passed once, so the summary and result
  // windows have real figures to show.
  MarketDoc(const char* title, int trades) : title(title) {
    std::vector<Trade> list;
    for (int k = 0; k < trades; ++k) {
      // Exits lie two days apart and each trade starts one day before its exit, so no two overlap.
      // With k = 1 the trade runs from 3 to 4 January 2020.
      const double exit = platform::OleDate::fromCivil(2020, 1, 2).value() + 2 * k;
      list.push_back(calctest::Dated(calctest::PlTrade(k % 4 == 0 ? -80.0 : 100.0), exit - 1, exit));
    }
    // A fixed locale keeps the formatted text the same on every machine.
    ms.m_info.displayLcid = 0x0409;
    calctest::Load(ms, list, true);
    ms.m_analysis.m_startingEquity = 10000;
    calctest::Pass(ms);
  }
  docuirefresh::Kind PaneKind() const override { return Kind::MarketSystem; }
  QObject* PaneObject() override { return this; }
  const MarketSystem& PaneSystem() const override { return ms; }
  const ChartFormatFields& PaneFormat() const override { return format; }
  MarketSystemState& state() override { return docState; }
  // Stands in for a real document's way of carrying out a Change. It only counts: the revision
  // moves with a modification, and viewUpdates with a request to recalculate. The engine does not
  // run.
  void Apply(const Change& change) override {
    if (change.modified) {
      ++modified;
      ++revision;
    }
    if (change.views == ViewUpdate::Recalculate) ++viewUpdates;
  }
  void RaiseRevision() override { ++revision; }
  SummaryItems Summary() override { return MarketSystemSummaryItems(title, ms); }
  ResultsSource Results() override {
    // Title and revision are passed as functions that read this document when called, so a window
    // sees their current values and not those of the moment it was bound.
    return MarketSystemResultsSource(this, ms, format, [this] { return title; }, [this] { return revision; });
  }
  EquityTableSource EquityTable() override { return {}; }

  MarketSystem ms;
  QVX2ChartFormat format;
  MarketSystemState docState{ms, format};
  std::string title;
  int modified = 0;
  int viewUpdates = 0;
  std::uint64_t revision = 1;
};

struct PortDoc : QObject, PaneDocument {
  PortDoc() { portreporttest::BuildMemberTables(portfolio); }
  docuirefresh::Kind PaneKind() const override { return Kind::Portfolio; }
  QObject* PaneObject() override { return this; }
  const MarketSystem& PaneSystem() const override { return portfolio.m_combined; }
  const ChartFormatFields& PaneFormat() const override { return format; }
  PortfolioState& state() override { return docState; }
  // The portfolio is only looked at in these tests, so changes are dropped and the revision given
  // to its results source stays at 1.
  void Apply(const Change&) override {}
  void RaiseRevision() override {}
  SummaryItems Summary() override { return PortfolioSummaryItems("Futures", portfolio, format); }
  ResultsSource Results() override {
    return PortfolioResultsSource(this, portfolio, format, [] { return std::string("Futures"); }, [] { return 1u; });
  }
  EquityTableSource EquityTable() override { return {}; }

  Portfolio portfolio;
  PortChartFormat format;
  PortfolioState docState{portfolio, format};
};

class DocumentUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The local clock is fixed so that nothing depends on the day of the run. TearDown takes the
    // function out again, as it would otherwise reach later tests.
    platform::setLocalClock([] { return portreporttest::kFixedNow; });
    mainBar = frame.addToolBar(QStringLiteral("Main"));
    // The provider is asked for the active document as it is at that moment, and a portfolio wins
    // over a market system when both pointers are set.
    ui.setActiveDocumentProvider([this] {
      if (activePort) return ActiveDocument{activePort};
      return ActiveDocument{activeMarket};
    });
    ui.setBusyBars({mainBar});
    frame.addToolBar(ui.chartToolBar());
    frame.addDockWidget(Qt::RightDockWidgetArea, ui.summaryPane());
    // Qt reports a child widget as visible only when its window is shown, so the visibility checks
    // need this.
    frame.show();
  }
  void TearDown() override { platform::setLocalClock({}); }
  void activate(MarketDoc* doc) {
    activeMarket = doc;
    // Has to be cleared, because the provider looks at the portfolio first. The overload for
    // portfolios can leave activeMarket alone for the same reason.
    activePort = nullptr;
  }
  void activate(PortDoc* doc) { activePort = doc; }
  QString paneTitle() const {
    QTreeWidget* tree = ui.summaryPane()->tree();
    return tree->topLevelItemCount() ? tree->topLevelItem(0)->text(0) : QString();
  }

  RecordingUiServices services;
  QMainWindow frame;
  QToolBar* mainBar = nullptr;
  // Declared after the frame it is given, so it is built later and destroyed earlier than the
  // frame.
  DocumentUi ui{&frame};
  MarketDoc* activeMarket = nullptr;
  PortDoc* activePort = nullptr;
};

TEST_F(DocumentUiTest, TypedNumberBeyondTheTradesThenRecalculateSelectsTheLastTrade) {
  MarketDoc doc("ES", 250);
  activate(&doc);
  ui.OnRefreshDocUI();
  EXPECT_FALSE(doc.docState.SummaryStale());
  ChartToolBar* bar = ui.chartToolBar();
  EXPECT_EQ(bar->firstTrade()->text(), "1");
  EXPECT_EQ(bar->lastTrade()->text(), "250");

  // The box holds "1"; with the text selected, typing replaces it instead of adding to it.
  bar->firstTrade()->selectAll();
  QTest::keyClicks(bar->firstTrade(), "999");
  EXPECT_EQ(doc.modified, 0);  // typing alone changes nothing in the document
  // Set by hand so that the click has a Monte Carlo result to void.
  doc.ms.m_analysis.m_mcValid = 1;
  QTest::mouseClick(bar->recalculate(), Qt::LeftButton);
  // 999 is cut to the last of the 250 trades, index 249 counted from 0. The other box still says
  // 250, so the range is that one trade.
  EXPECT_EQ(doc.ms.m_sequence.m_firstTrade, 249);
  EXPECT_EQ(doc.ms.m_sequence.m_lastTrade, 249);
  EXPECT_TRUE(doc.docState.SummaryStale());
  EXPECT_EQ(doc.modified, 1);
  EXPECT_EQ(doc.viewUpdates, 1);
  EXPECT_EQ(doc.ms.m_analysis.m_mcValid, 0);

  // The click changed the sequence only as far as the checks show; the boxes follow at the next
  // refresh, where 999 becomes 250.
  ui.OnRefreshDocUI();
  EXPECT_EQ(bar->firstTrade()->text(), "250");
  EXPECT_EQ(bar->lastTrade()->text(), "250");
}

TEST_F(DocumentUiTest, RefreshChangesNoNumberAndNoDocument) {
  MarketDoc doc("ES", 40);
  doc.ms.m_sequence.SetRange(9, 19);
  doc.format.m_nPlotBy = 3;
  activate(&doc);
  ui.OnRefreshDocUI();
  // Filling the boxes must not count as editing them. The second refresh would show an edit or a
  // changed range left by the first.
  ui.OnRefreshDocUI();
  EXPECT_EQ(ui.chartToolBar()->firstTrade()->text(), "10");
  EXPECT_EQ(ui.chartToolBar()->lastTrade()->text(), "20");
  EXPECT_EQ(ui.chartToolBar()->plotType()->currentIndex(), 3);
  EXPECT_EQ(doc.modified, 0);
  EXPECT_FALSE(ui.rangeEdited());
  EXPECT_EQ(doc.ms.m_sequence.m_firstTrade, 9);
  EXPECT_EQ(doc.format.m_nPlotBy, 3);

  // A bare nullptr would fit both overloads of activate, so the cast picks one.
  activate(static_cast<MarketDoc*>(nullptr));  // no document window: both hidden
  ui.OnRefreshDocUI();
  EXPECT_FALSE(ui.chartToolBar()->isVisible());
  EXPECT_FALSE(ui.summaryPane()->isVisible());
}

TEST_F(DocumentUiTest, BusyDocumentDisablesTheBarsAndAfterACancelThePaneShowsIt) {
  MarketDoc a("A", 20);
  MarketDoc b("B", 30);
  activate(&a);
  ui.OnRefreshDocUI();
  EXPECT_EQ(paneTitle(), "A");

  activate(&b);
  // B is marked as not stale, so the pane can only come to show it by noticing that the document
  // is another one.
  b.docState.SummaryShown();
  b.ms.Control().busy = 1;  // an optimisation starts on B
  ui.OnRefreshDocUI();
  EXPECT_FALSE(ui.chartToolBar()->isEnabled());
  EXPECT_FALSE(mainBar->isEnabled());
  // While B is busy the pane keeps the summary of A and does not read figures that are still being
  // worked out.
  EXPECT_EQ(paneTitle(), "A");
  // Recalculate does nothing for a busy document.
  Q_EMIT ui.chartToolBar()->recalculateRange(1, 1);
  EXPECT_EQ(b.modified, 0);

  b.ms.Control().busy = 0;  // cancelled: nothing marked B stale
  ui.OnRefreshDocUI();
  EXPECT_TRUE(ui.chartToolBar()->isEnabled());
  EXPECT_TRUE(mainBar->isEnabled());
  EXPECT_EQ(paneTitle(), "B");
}

TEST_F(DocumentUiTest, PortfolioAfterMarketSystemRebuildsSummaryAndPendingRefreshIsOne) {
  MarketDoc ms("ES", 20);
  PortDoc port;
  activate(&ms);
  ui.OnRefreshDocUI();
  activate(&port);
  ui.OnRefreshDocUI();
  EXPECT_EQ(paneTitle(), "Futures");
  EXPECT_FALSE(port.docState.SummaryStale());
  activate(&ms);
  ui.OnRefreshDocUI();  // not stale, but the pane showed the portfolio
  EXPECT_EQ(paneTitle(), "ES");

  // Two requests before the event loop runs leave one pending refresh, and handling the events
  // clears it.
  ui.postRefresh();
  ui.postRefresh();
  EXPECT_TRUE(ui.refreshPending());
  QCoreApplication::processEvents();
  EXPECT_FALSE(ui.refreshPending());
}

TEST_F(DocumentUiTest, ResultsCommandsToggleCheckAndFollowBusy) {
  MarketDoc doc("ES", 20);
  PortDoc port;
  activate(&doc);
  // The pair is enabled, then checked: the command is offered, and its window is not open.
  EXPECT_EQ(ui.commandState(Window::SimResults), (DocumentUi::CommandState{true, false}));
  ui.toggle(Window::SimResults);
  ASSERT_TRUE(ui.isOpen(Window::SimResults));
  EXPECT_EQ(ui.commandState(Window::SimResults), (DocumentUi::CommandState{true, true}));
  ui.toggle(Window::SimResults);
  EXPECT_FALSE(ui.isOpen(Window::SimResults));

  doc.ms.Control().busy = 1;
  EXPECT_EQ(ui.commandState(Window::SimResults), (DocumentUi::CommandState{false, false}));
  EXPECT_EQ(ui.commandState(Window::EquityTable), (DocumentUi::CommandState{false, false}));
  doc.ms.Control().busy = 0;
  // Opened while the document is free, because a busy document does not offer the command for a
  // closed window.
  ui.toggle(Window::EquityTable);
  doc.ms.Control().busy = 1;  // an open window stays closable
  EXPECT_EQ(ui.commandState(Window::EquityTable), (DocumentUi::CommandState{true, true}));
  doc.ms.Control().busy = 0;

  // OK asks to close with 1; the window goes once the request is handled.
  ui.equityTable(Window::EquityTable)->accept();
  // Accepting only asks for the close, so the window is still open until the events are processed.
  EXPECT_TRUE(ui.isOpen(Window::EquityTable));
  QCoreApplication::processEvents();
  EXPECT_FALSE(ui.isOpen(Window::EquityTable));

  activate(&port);
  EXPECT_FALSE(ui.commandState(Window::SimResults).enabled);
  EXPECT_TRUE(ui.commandState(Window::PortResults).enabled);
  ui.toggle(Window::PortResults);
  EXPECT_EQ(ui.resultsWindow(Window::PortResults)->tabs()->count(), 6);
}

TEST_F(DocumentUiTest, AnotherMarketSystemRebindsThePortfolioDoesNot) {
  MarketDoc a("first", 20);
  MarketDoc b("second", 30);
  PortDoc port;
  activate(&a);
  ui.toggle(Window::SimResults);
  ResultsWindowModel& model = ui.resultsModel(Window::SimResults);
  // A copy of the lines, since the same model shows the other document after the rebind.
  const ReportMarkup ofA = model.lines(0);

  activate(&b);
  ui.OnRefreshDocUI();
  EXPECT_NE(model.lines(0), ofA);
  const ReportMarkup ofB = model.lines(0);
  // The number of times the reports were written. It must not move when a portfolio becomes
  // active, which shows that the window was left alone.
  const int runs = model.writerRuns();

  activate(&port);
  ui.OnRefreshDocUI();
  EXPECT_EQ(model.writerRuns(), runs);
  EXPECT_EQ(model.lines(0), ofB);
  EXPECT_TRUE(model.isBound());

  // The pane's double click toggles the window of the active kind.
  ui.summaryPane()->OnViewFullResults();
  EXPECT_TRUE(ui.isOpen(Window::PortResults));
  // The double click opens the portfolio's window beside the market-system one and does not
  // replace it.
  EXPECT_TRUE(ui.isOpen(Window::SimResults));
}

}  // namespace
