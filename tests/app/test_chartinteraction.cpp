// The chart views' mouse and commands in the running program: the read-out in the status bar,
// zooming, randomising and restoring the order, Monte Carlo with its results window, Copy and a
// portfolio chart's curve choice.
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

#include "app/portfolioview.h"
#include "app/marketsystemview.h"
#include "app/recalcdriver.h"
#include "appfixture.h"
#include "platform/commandids.h"

namespace {
QString examples(const QString& name) { return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(name); }

// Returns the first view in doc->views() order that casts to V, or null when the document has none
// of that type. A split document holds several such views, and the later ones are not reached.
template <class V>
V* viewOf(Document* doc) {
  for (View* v : doc->views())
    if (auto* c = qobject_cast<V*>(v)) return c;
  return nullptr;
}
}  // namespace

class ChartInteraction : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
    frame()->resize(1000, 760);
    frame()->show();
    // The mouse tests need a window that is on screen. A fatal assertion in SetUp also keeps the
    // test body from running, so no test starts with a frame that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame()));
  }
  MarketSystemDocument* openMarketSystem() {
    auto* ms = qobject_cast<MarketSystemDocument*>(app->OpenDocumentFile(examples(QStringLiteral("es-futures.qvx"))));
    if (ms) {
      QApplication::processEvents();
      // grab() renders the view at once instead of waiting for a paint event, so the tests read
      // plot geometry such as PlotDeviceRect only after the chart has been drawn at least once.
      viewOf<MarketSystemView>(ms)->grab();
    }
    return ms;
  }
};

TEST_F(ChartInteraction, ReadoutAndZoomOnTheView) {
  MarketSystemDocument* ms = openMarketSystem();
  ASSERT_TRUE(ms);
  MarketSystemView* v = viewOf<MarketSystemView>(ms);
  const DeviceRect plot = v->m_chart.PlotDeviceRect();
  // Halfway across the plot and 30 pixels below its top edge: with left 100 and right 700 this
  // would be x 400. The same point serves the read-out and, later, the start of the zoom drag.
  const QPoint at((plot.left + plot.right) / 2, plot.top + 30);
  QTest::mousePress(v, Qt::LeftButton, {}, at);
  EXPECT_TRUE(frame()->statusBar()->currentMessage().contains("Trade: "));
  EXPECT_EQ(v->m_chart.m_bCursor, 1);
  // Releasing the button ends the cursor, yet the status bar must still hold some text.
  QTest::mouseRelease(v, Qt::LeftButton, {}, at);
  EXPECT_EQ(v->m_chart.m_bCursor, 0);
  EXPECT_FALSE(frame()->statusBar()->currentMessage().isEmpty());

  EXPECT_FALSE(frame()->commandState(cmd::ZoomOut).enabled);
  // Zoom In alone changes no range. It switches the commands over, and the drag that follows picks
  // the part to show; before it, the same press gave the read-out.
  ASSERT_TRUE(frame()->runCommand(cmd::ZoomIn));
  EXPECT_TRUE(frame()->commandState(cmd::ZoomOut).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::ZoomIn).enabled);
  QTest::mousePress(v, Qt::LeftButton, {}, at);
  QTest::mouseMove(v, at + QPoint(120, 60));
  QTest::mouseRelease(v, Qt::LeftButton, {}, at + QPoint(120, 60));
  v->grab();
  EXPECT_EQ(v->m_chart.m_bEquityZoomed, 1);
  // The drag began in the middle of the plot, so the left end of the zoomed axis must lie beyond
  // 1.
  EXPECT_GT(v->m_chart.m_dXMin, 1);
  ASSERT_TRUE(frame()->runCommand(cmd::ZoomOut));
  EXPECT_EQ(v->m_chart.m_bEquityZoomed, 0);

  // Copy: an image of the view.
  ASSERT_TRUE(frame()->runCommand(cmd::EditCopy));
  EXPECT_EQ(QApplication::clipboard()->image().size(), v->size());
  closeAllDocuments();
}

TEST_F(ChartInteraction, RandomizeRestoreAndMonteCarlo) {
  MarketSystemDocument* ms = openMarketSystem();
  ASSERT_TRUE(ms);
  // A reference into the document, so each command's effect shows up in q, while natural is a copy
  // that keeps the order from before the shuffle.
  Sequence& q = ms->m_system.m_sequence;
  const std::vector<std::int32_t> natural = q.m_order;
  EXPECT_FALSE(frame()->commandState(cmd::RestoreOrder).enabled);
  EXPECT_FALSE(frame()->commandState(cmd::OptimizePositionSizing).enabled);
  // A fixed seed makes the shuffle repeatable. Without it a draw could by chance leave the order
  // as it was and fail the comparison below.
  platform::threadRandom().seed(11);
  ASSERT_TRUE(frame()->runCommand(cmd::RandomizeTrades));
  EXPECT_NE(q.m_order, natural);
  EXPECT_EQ(q.m_randomized, 1);
  EXPECT_TRUE(ms->isModified());
  EXPECT_TRUE(ms->m_state.SummaryStale());
  ASSERT_TRUE(frame()->runCommand(cmd::RestoreOrder));
  EXPECT_EQ(q.m_order, natural);
  EXPECT_FALSE(frame()->commandState(cmd::RestoreOrder).enabled);

  // Monte Carlo: the bands and the results window.
  ms->m_system.m_analysis.m_mcSamples = 50;
  ms->m_recalc->m_mcOptions.seed = 3;
  ms->m_recalc->m_mcOptions.workers = 2;
  std::vector<std::string> titles;
  // Answers the results window by its name instead of waiting for a user. The list of titles also
  // counts the windows over the whole test: one after the first run, two after Monte Carlo
  // Results, and still two after the failing run.
  dialogAnswers["QVXReportDlgNoTabs"] = [&](QDialog& d) {
    titles.push_back(d.windowTitle().toStdString());
    return int(QDialog::Accepted);
  };
  ASSERT_TRUE(frame()->runCommand(cmd::MonteCarloAnalysis));
  EXPECT_EQ(titles, std::vector<std::string>{"Monte Carlo Results: Market System"});
  EXPECT_EQ(ms->m_chartFormat.m_nCurveMode, kCurveMonteCarloBands);
  EXPECT_EQ(ms->m_system.m_analysis.m_mcValid, 1);

  // Results while the chart shows the sequence: the bands first.
  ms->m_chartFormat.m_nCurveMode = kCurveCurrentSequence;
  // Cleared here so that the modified flag checked below can only come from the command's switch
  // to the bands.
  ms->setModifiedFlag(false);
  ASSERT_TRUE(frame()->runCommand(cmd::MonteCarloResults));
  EXPECT_EQ(ms->m_chartFormat.m_nCurveMode, kCurveMonteCarloBands);
  EXPECT_TRUE(ms->isModified());
  EXPECT_EQ(titles.size(), 2u);

  // A failing run: its message, the sequence's curve, no window.
  ms->m_recalc->m_mcOptions.memoryBudget = 1;
  ui.expectMessage("Monte Carlo analysis failed.");
  ASSERT_TRUE(frame()->runCommand(cmd::MonteCarloAnalysis));
  EXPECT_EQ(titles.size(), 2u);
  EXPECT_EQ(ms->m_chartFormat.m_nCurveMode, kCurveCurrentSequence);
  ms->setModifiedFlag(false);
  closeAllDocuments();
}

TEST_F(ChartInteraction, PortfolioCurveChoiceWhileZoomed) {
  auto* port = qobject_cast<PortfolioDocument*>(app->OpenDocumentFile(examples(QStringLiteral("futures-portfolio.qvxport"))));
  ASSERT_TRUE(port);
  QApplication::processEvents();
  PortfolioView* v = viewOf<PortfolioView>(port);
  v->grab();
  // The dialog's answer below names system 2, so the portfolio needs at least two members.
  ASSERT_GE(port->m_portfolio.m_memberCount, 2);
  // Set directly instead of by a drag; the curve choice has to reset it to 0.
  v->m_chart.m_bEquityZoomed = 1;
  // Kept to show that choosing and drawing another member's curve needs no further engine run.
  const int runs = port->m_recalc->m_engineRuns;
  port->setModifiedFlag(false);
  port->m_state.SummaryShown();
  dialogAnswers["EqCurveSelectDlg"] = [](QDialog& d) {
    d.show();
    QApplication::processEvents();
    QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("memberCurve")), Qt::LeftButton);
    auto* number = d.findChild<QLineEdit*>(QStringLiteral("systemNumber"));
    // Selecting the old number first makes the typed digit replace it; otherwise 2 would be added
    // to the digits already there.
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("2"));
    d.accept();
    return d.result();
  };
  ASSERT_TRUE(frame()->runCommand(cmd::EquityCurveSelection));
  EXPECT_EQ(port->m_chartFormat.m_bPlotPortfolio, 0);
  // The dialog counts systems from 1 and the format from 0, so typing 2 stores 1 and plots
  // m_members[1].
  EXPECT_EQ(port->m_chartFormat.m_nMember, 1);
  EXPECT_EQ(v->m_chart.m_bEquityZoomed, 0);
  EXPECT_TRUE(port->isModified());
  EXPECT_TRUE(port->m_state.SummaryStale());
  v->grab();
  EXPECT_EQ(port->m_recalc->m_engineRuns, runs);
  EXPECT_EQ(v->PlottedSystem(), &port->m_portfolio.m_members[1]);
  port->setModifiedFlag(false);
  closeAllDocuments();
}
