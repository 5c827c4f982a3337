// The recalculation driver without widgets: the real engine on the example documents, the
// recording UiServices, and counters for the refresh posts and the reloads.
#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/documentstate.h"
#include "app/recalcdriver.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfolio.h"
#include "engine/calc/portfoliodocument.h"
#include "platform/event.h"
#include "support/recordinguiservices.h"

using platform::MessageIcon;

namespace {

std::string example(const char* name) {
  return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(QString::fromLatin1(name)).toStdString();
}

// A market-system document's parts around one driver.
struct SystemFixture {
  MarketSystem system;
  QVX2ChartFormat format;
  MarketSystemState state{system, format};
  platform::Event viewReady;
  int modified = 0;
  int reloads = 0;
  std::unique_ptr<RecalcDriver> driver;

  explicit SystemFixture(bool withTrades) {
    if (withTrades) {
      std::int32_t version = 0;
      EXPECT_EQ(LoadMarketSystemDocument(example("es-futures.qvx"), system, format, version), DocumentReadStatus::Read);
    }
    driver = std::make_unique<RecalcDriver>(MarketSystemRecalcSubject(system, format, state, viewReady));
    QObject::connect(driver.get(), &RecalcDriver::monteCarloStarted, [this] { ++modified; });
    QObject::connect(driver.get(), &RecalcDriver::reloadDue, [this] { ++reloads; });
    driver->m_mcOptions.seed = 7;
    driver->m_mcOptions.workers = 2;
  }
};

}  // namespace

TEST(RecalcDriver, EngineResultsShowTheirTextsOnceInOrderThenOneRefresh) {
  const std::string undefined = "Profit/loss undefined for one or more trades. Equity curve may be incomplete.";
  const std::string risk = "REMINDER. Fixed Risk and Profit Risk position sizing require risk values for each trade.";
  const std::string entry = "REMINDER. Entry prices are required for selected position sizing method.";
  const std::string atr = "REMINDER. Average True Range (ATR) values are required for selected position sizing method.";
  const struct {
    int result, missing;
    std::vector<std::string> texts;
  } cases[] = {
      {1, 0, {}},          {0, 0, {}},         {-1, 0, {}},         {-2, 0, {undefined}},
      {-2, 4, {undefined, risk}}, {1, 5, {entry}}, {-1, 6, {atr}}, {1, 3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.result << " / " << c.missing);
    RecordingUiServices ui;
    for (const std::string& t : c.texts) ui.expectMessage(t);
    SystemFixture f(false);
    f.driver->subject().engine = [&c](int& missing) {
      missing = c.missing;
      return c.result;
    };
    // The same change asked for three times (views attached after it): one run, one set of
    // messages, one refresh.
    EXPECT_TRUE(f.driver->Update(1));
    EXPECT_FALSE(f.driver->Update(1));
    EXPECT_FALSE(f.driver->Update(1));
    EXPECT_EQ(ui.messages, c.texts);
    EXPECT_EQ(f.driver->m_engineRuns, 1);
    EXPECT_EQ(f.driver->m_refreshPosts, 1);
  }
}

TEST(RecalcDriver, NoTradesShowsNothingAndStillRefreshes) {
  RecordingUiServices ui;
  SystemFixture f(false);
  f.driver->Update(1);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(f.driver->m_refreshPosts, 1);
  EXPECT_EQ(f.system.Curve().pointCount <= 1, true);
}

TEST(RecalcDriver, OneChangeRunsTheEngineOnceWithoutWaitingForADrawing) {
  RecordingUiServices ui;
  SystemFixture f(true);
  f.viewReady.reset();  // no drawing came in between: nothing may wait for one
  EXPECT_TRUE(f.driver->Update(5));
  EXPECT_FALSE(f.driver->Update(5));
  EXPECT_EQ(f.driver->m_engineRuns, 1);
  EXPECT_GT(f.system.Curve().pointCount, 300);
  // The next update runs it again.
  EXPECT_TRUE(f.driver->Update(6));
  EXPECT_EQ(f.driver->m_engineRuns, 2);
}

TEST(RecalcDriver, SkippedOrBusyEngineShowsNothingPostsNothingAndKeepsTheTimer) {
  RecordingUiServices ui;
  SystemFixture f(true);
  f.system.DataSource().autoReload = 1;
  f.system.DataSource().reloadInterval = platform::OleSpan::fromParts(0, 0, 1, 0);
  f.driver->Update(1);
  ASSERT_TRUE(f.driver->ReloadTimerActive());
  f.system.m_analysis.m_startingEquity = 1;  // an engine run would show in the results
  const double before = f.system.Curve().equity.back();
  EXPECT_TRUE(f.driver->Update(2, false));
  EXPECT_EQ(f.driver->m_engineRuns, 1);
  EXPECT_EQ(f.driver->m_refreshPosts, 1);
  EXPECT_EQ(f.system.Curve().equity.back(), before);
  EXPECT_TRUE(f.driver->ReloadTimerActive());
  EXPECT_EQ(f.driver->ReloadTimerInterval(), 60000);

  // While an optimisation runs the optimiser owns the figures: the update before the run
  // recalculates nothing; the one after it does.
  f.system.Control().busy = 1;
  EXPECT_TRUE(f.driver->Update(3));
  EXPECT_EQ(f.driver->m_engineRuns, 1);
  EXPECT_EQ(f.system.Curve().equity.back(), before);
  f.system.Control().busy = 0;
  EXPECT_TRUE(f.driver->Update(4));
  EXPECT_EQ(f.driver->m_engineRuns, 2);
  EXPECT_NE(f.system.Curve().equity.back(), before);
}

TEST(RecalcDriver, BandsWithoutResultsRunMonteCarloOnceAndMarkTheDocument) {
  RecordingUiServices ui;
  SystemFixture f(true);
  f.format.m_nCurveMode = kCurveMonteCarloBands;
  f.system.m_analysis.m_mcValid = 0;
  f.driver->Update(1);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(f.modified, 1);
  EXPECT_EQ(ui.waitCursorDepth, 0);
  EXPECT_EQ(f.system.m_analysis.m_mcValid, 1);
  EXPECT_EQ(f.system.Curve().mcHighEquity.size(), static_cast<std::size_t>(f.system.Curve().pointCount));
  EXPECT_EQ(f.format.m_nCurveMode, kCurveMonteCarloBands);
  EXPECT_FALSE(f.driver->InProgress());
  // Valid results: the next update starts no run.
  f.driver->Update(2);
  EXPECT_EQ(f.modified, 1);
}

// A view update that arrives while Monte Carlo Analysis (F4) runs on the system (the window
// keeps handling its events during the wait) waits for the run, as it does during a
// recalculation, and comes once the run is over.
TEST(RecalcDriver, AnUpdateWhileMonteCarloAnalysisRunsWaitsForTheRun) {
  RecordingUiServices ui;
  SystemFixture f(true);
  f.driver->Update(1);
  bool running = false;
  int enginesDuringTheRun = 0;
  const auto engine = f.driver->subject().engine;
  f.driver->subject().engine = [&](int& missing) {
    if (running) ++enginesDuringTheRun;
    return engine(missing);
  };
  const auto start = f.driver->subject().startMonteCarlo;
  f.driver->subject().startMonteCarlo = [&](const MonteCarloOptions& options) {
    running = true;
    f.system.Control().mcDone.reset();
    // The update comes in while the wait handles events, before the run's work begins.
    QMetaObject::invokeMethod(
        f.driver.get(),
        [&, options] {
          f.driver->Update(2);
          start(options);
        },
        Qt::QueuedConnection);
  };
  int replayed = 0;
  QObject::connect(f.driver.get(), &RecalcDriver::updateMissed, [&] { ++replayed; });
  EXPECT_TRUE(f.driver->RunMonteCarloNow());
  running = false;
  EXPECT_EQ(enginesDuringTheRun, 0);
  EXPECT_EQ(f.system.m_analysis.m_mcValid, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(replayed, 1);
}

// A change that waited for a recalculation is let go after it; Monte Carlo Analysis started
// before its turn comes handles events while it waits, and the change waits for that run too,
// rather than change the system the run's workers copy.
TEST(RecalcDriver, AChangeLetGoAfterARunWaitsForAMonteCarloRunStartedBeforeItsTurn) {
  RecordingUiServices ui;
  SystemFixture f(true);
  f.driver->Update(1);
  bool running = false;
  bool changedDuringTheRun = false;
  bool changed = false;
  // Held while a recalculation runs, then let go.
  const auto engine = f.driver->subject().engine;
  f.driver->subject().engine = [&](int& missing) {
    f.driver->RunWhenIdle([&] {
      changed = true;
      changedDuringTheRun = running;
    });
    return engine(missing);
  };
  f.driver->Update(2);
  f.driver->subject().engine = engine;
  ASSERT_FALSE(changed);
  const auto start = f.driver->subject().startMonteCarlo;
  f.driver->subject().startMonteCarlo = [&](const MonteCarloOptions& options) {
    running = true;
    start(options);
    // The wait's first look at the window's events, however soon the run ends.
    QCoreApplication::processEvents();
  };
  EXPECT_TRUE(f.driver->RunMonteCarloNow());
  running = false;
  QCoreApplication::processEvents();
  EXPECT_TRUE(changed);
  EXPECT_FALSE(changedDuringTheRun);
}

// The Monte Carlo command reports the share of the run's iterations done, as its workers count
// them, under its own text. A stand-in run counts a quarter of its iterations at each report.
TEST(RecalcDriver, MonteCarloReportsTheShareOfItsIterationsDone) {
  struct CountingRun : RecordingUiServices {
    RunControl* control = nullptr;
    int samples = 0;
    bool progress(double done) override {
      const bool goOn = RecordingUiServices::progress(done);
      if (control->mcIterationsDone.fetch_add(samples / 4) + samples / 4 >= samples) control->mcDone.set();
      return goOn;
    }
  } ui;
  SystemFixture f(true);
  f.driver->Update(1);
  ui.control = &f.system.Control();
  ui.samples = f.system.m_analysis.m_mcSamples = 400;
  f.driver->subject().startMonteCarlo = [&](const MonteCarloOptions&) {
    f.system.Control().mcDone.reset();
    f.system.Control().mcIterationsDone = 0;
  };
  EXPECT_TRUE(f.driver->RunMonteCarloNow());
  EXPECT_EQ(ui.progressTexts, std::vector<std::string>{kMonteCarloRunningText});
  EXPECT_EQ(ui.progressShares, (std::vector<double>{0, 0.25, 0.5, 0.75}));
  EXPECT_EQ(ui.progressDepth, 0);
}

// Cancel in the progress window of the Monte Carlo command stops the run: the results are those
// of the run before, curves and all, the flag is down again and nothing is said.
TEST(RecalcDriver, ACancelledMonteCarloRunLeavesTheResultsAsTheyWere) {
  RecordingUiServices ui;
  SystemFixture f(true);
  f.driver->Update(1);
  ASSERT_TRUE(f.driver->RunMonteCarloNow());
  ASSERT_EQ(f.system.m_analysis.m_mcValid, 1);
  const std::vector<double> median = f.system.Curve().mcMedianEquity;
  const double net = f.system.m_analysis.m_mcNetProfit;

  // Long enough that the Cancel, given at the first report, meets the run under way.
  f.system.m_analysis.m_mcSamples = 20'000;
  ui.cancelProgressAt(static_cast<int>(ui.progressShares.size()) + 1);
  EXPECT_FALSE(f.driver->RunMonteCarloNow());
  EXPECT_EQ(f.system.Control().mcError, MonteCarloError::Cancelled);
  EXPECT_EQ(f.system.Control().cancel.load(), 0);
  EXPECT_EQ(f.system.m_analysis.m_mcValid, 1);
  EXPECT_EQ(f.system.Curve().mcMedianEquity, median);
  EXPECT_EQ(f.system.m_analysis.m_mcNetProfit, net);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.progressDepth, 0);
}

TEST(RecalcDriver, AFailedRunWarnsAndReturnsTheChartToThePlainCurve) {
  RecordingUiServices ui;
  ui.expectMessage("Monte Carlo analysis failed.");
  SystemFixture f(true);
  f.format.m_nCurveMode = kCurveMonteCarloBands;
  f.system.m_analysis.m_mcValid = 0;
  f.driver->m_mcOptions.memoryBudget = 1;  // not even one worker fits
  f.driver->Update(1);
  ASSERT_EQ(ui.icons.size(), 1u);
  EXPECT_EQ(ui.icons[0], MessageIcon::Warning);
  EXPECT_EQ(f.format.m_nCurveMode, kCurveCurrentSequence);
  EXPECT_EQ(f.system.m_analysis.m_mcValid, 0);
  EXPECT_EQ(f.modified, 1);
  EXPECT_EQ(f.driver->m_refreshPosts, 1);
}

TEST(RecalcDriver, PortfolioMembersHoldTheirKellyAndOptimalFAsUserAndOptimisedValues) {
  RecordingUiServices ui;
  Portfolio portfolio;
  PortChartFormat format;
  std::int32_t version = 0;
  ASSERT_EQ(LoadPortfolioDocument(example("futures-portfolio.qvxport"), portfolio, format, version),
            DocumentReadStatus::Read);
  ASSERT_EQ(portfolio.m_memberCount, 2);
  portfolio.m_members[0].m_analysis.m_sizingMethod = kSizingFixedRatio;
  for (PortPSData& s : portfolio.m_memberSizing) s = PortPSData{};
  PortfolioState state{portfolio, format};
  RecalcDriver driver(PortfolioRecalcSubject(portfolio, format, state));
  driver.Update(1);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const MarketSystem& m = portfolio.m_members[static_cast<std::size_t>(i)];
    const PortPSData& s = portfolio.m_memberSizing[static_cast<std::size_t>(i)];
    const OneUnitFigures figures = m.MeasureOneUnit();
    EXPECT_NE(figures.kellyPct, 0);
    EXPECT_EQ(s.m_userParam1[kSizingKelly], m.m_analysis.m_kellyF);
    EXPECT_EQ(s.m_optParam1[kSizingKelly], m.m_analysis.m_kellyF);
    EXPECT_EQ(s.m_userParam1[kSizingOptimalF], m.m_analysis.m_optimalF);
    EXPECT_EQ(s.m_optParam1[kSizingOptimalF], m.m_analysis.m_optimalF);
    EXPECT_EQ(s.m_optValid[kSizingKelly], 1);
    EXPECT_EQ(s.m_optValid[kSizingOptimalF], 1);
    EXPECT_EQ(s.m_optValid[kSizingFixedRisk], 0);
  }
  EXPECT_EQ(portfolio.m_members[0].m_analysis.m_sizingMethod, kSizingFixedRatio);
  EXPECT_GT(portfolio.m_combined.Curve().pointCount, 300);
  EXPECT_EQ(driver.m_refreshPosts, 1);
}

TEST(RecalcDriver, ReloadIntervals) {
  const double second = 1.0 / 86400;
  const struct {
    double days;
    std::optional<int> ms;
  } cases[] = {
      {(2 * 3600 + 15 * 60 + 10) * second, 8110000},
      {30.0, 2147483647},
      {0.4 * second, std::nullopt},
      {0.5 * second, 1000},
      {0.0, std::nullopt},
      {59 * second, 59000},
      {-3 * second, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ReloadIntervalMs(c.days), c.ms) << c.days / second << " s";
  EXPECT_EQ(ReloadIntervalMs(platform::OleSpan::fromParts(0, 2, 15, 10).days()), 8110000);
}

// A tick while the engine runs (its wait handles the window's events: the calculation after a
// dialog closed, say) reloads once, right after the run, not under it.
TEST(RecalcDriver, ATickWhileTheEngineRunsReloadsOnceRightAfterTheRun) {
  RecordingUiServices ui;
  SystemFixture f(true);
  RecalcDriver* driver = f.driver.get();
  RecalcSubject& subject = driver->subject();
  const auto engine = subject.engine;
  int reloadsDuringTheRun = -1;
  subject.engine = [&](int& missing) {
    auto ticked = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(
        driver,
        [&, ticked] {
          driver->OnReloadTick();
          driver->OnReloadTick();
          reloadsDuringTheRun = f.reloads;
          *ticked = true;
        },
        Qt::QueuedConnection);
    // A bound, so that a window that does not answer fails the test rather than hangs it.
    for (int i = 0; i < 3000 && !*ticked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return engine(missing);
  };
  driver->Update(1);
  EXPECT_EQ(reloadsDuringTheRun, 0);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.reloads, 1);
}

TEST(RecalcDriver, ReloadTimerFollowsTheSettingsAndTicksOnlyWhenIdle) {
  RecordingUiServices ui;
  SystemFixture f(true);
  f.driver->Update(1);
  EXPECT_FALSE(f.driver->ReloadTimerRunning());

  f.system.DataSource().autoReload = 1;
  f.system.DataSource().reloadInterval = platform::OleSpan::fromParts(0, 2, 15, 10);
  f.driver->Update(2);
  EXPECT_TRUE(f.driver->ReloadTimerActive());
  EXPECT_EQ(f.driver->ReloadTimerInterval(), 8110000);

  // A changed interval replaces the timer at the next update.
  f.system.DataSource().reloadInterval = platform::OleSpan::fromParts(0, 0, 0, 30);
  f.driver->Update(3);
  EXPECT_EQ(f.driver->ReloadTimerInterval(), 30000);

  // A tick reloads with the timer standing still; a tick inside the reload does nothing.
  bool activeDuringReload = true;
  int nested = 0;
  RecalcDriver* driver = f.driver.get();
  f.reloads = 0;
  auto reloadHook = [&] {
    ++f.reloads;
    activeDuringReload = driver->ReloadTimerActive();
    if (nested++ == 0) driver->OnReloadTick();
  };
  // Rebuild the driver with the counting receiver.
  f.driver = std::make_unique<RecalcDriver>(MarketSystemRecalcSubject(f.system, f.format, f.state, f.viewReady));
  driver = f.driver.get();
  QObject::connect(driver, &RecalcDriver::reloadDue, reloadHook);
  driver->Update(1);
  ASSERT_TRUE(driver->ReloadTimerActive());
  driver->OnReloadTick();
  EXPECT_EQ(f.reloads, 1);
  EXPECT_FALSE(activeDuringReload);
  EXPECT_TRUE(driver->ReloadTimerActive());

  // Nothing while the system is busy (an optimisation yields to the event loop).
  f.system.Control().busy = 1;
  driver->OnReloadTick();
  EXPECT_EQ(f.reloads, 1);
  f.system.Control().busy = 0;

  // An interval of 0 ms counts as off; turning reload off stops the timer.
  f.system.DataSource().reloadInterval = platform::OleSpan(0.2 / 86400);
  driver->Update(2);
  EXPECT_FALSE(driver->ReloadTimerActive());
  f.system.DataSource().reloadInterval = platform::OleSpan::fromParts(0, 0, 0, 30);
  driver->Update(3);
  EXPECT_TRUE(driver->ReloadTimerActive());
  f.system.DataSource().autoReload = 0;
  driver->Update(4);
  EXPECT_FALSE(driver->ReloadTimerActive());
  EXPECT_FALSE(driver->ReloadTimerRunning());
}
