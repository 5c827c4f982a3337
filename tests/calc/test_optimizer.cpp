// Sizing optimisation: the progress record's estimates on a fake clock, the searches on
// scripted objective curves (the trial is replaced, so the optimum is known in advance), the
// outcomes of whole runs with scripted cancels, and sliding windows over real
// equity passes of dated trades.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/calcfixture.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/sizingoptimizer.h"
#include "platform/oledate.h"
#include "support/recordinguiservices.h"

namespace {

using calctest::Dated;
using calctest::Load;
using calctest::PlTrade;
using calctest::WithRisk;

constexpr double kMinute = 1.0 / (24 * 60);

// ---- Progress record ----------------------------------------------------------------------

class FakeClock {
 public:
  FakeClock() {
    platform::setLocalClock([this] { return m_now; });
  }
  ~FakeClock() { platform::setLocalClock({}); }
  void advanceMinutes(double m) { m_now += m * kMinute; }

 private:
  double m_now = 45000.25;
};

OptimProgressSettings Settings(int method, int sliding, int exhaustive, int windows = 0) {
  OptimProgressSettings s;
  s.method = method;
  s.sliding = sliding;
  s.exhaustive = exhaustive;
  s.windowCount = windows;
  s.tolerance = 0.001;
  return s;
}

TEST(OptimProgress, SlidingRunEstimatesByFinishedWindows) {
  FakeClock clock;
  OptimProgress p;
  p.Reset();
  const OptimProgressSettings s = Settings(kSizingFixedRisk, 1, 0, 71);
  clock.advanceMinutes(10);
  p.Update(s, 0, 10, 5, 0, 0, 100, 10, 0, 1);
  ASSERT_EQ(p.m_remainingValid, 1);
  EXPECT_NEAR(p.m_remaining.days() / kMinute, 61, 1e-6);
  EXPECT_NEAR(p.m_elapsed.days() / kMinute, 10, 1e-6);
}

TEST(OptimProgress, ExhaustiveRunEstimatesByStepsLeft) {
  FakeClock clock;
  OptimProgress p;
  p.Reset();
  const OptimProgressSettings s = Settings(kSizingFixedRisk, 0, 1);
  clock.advanceMinutes(5);
  p.Update(s, 250, 0, 12.5, 0, 0, 100, 10, 1000, 1);
  ASSERT_EQ(p.m_remainingValid, 1);
  EXPECT_NEAR(p.m_remaining.days() / kMinute, 15, 1e-6);
}

TEST(OptimProgress, RefiningRunEstimatesByNarrowingFromTheFirstPass) {
  FakeClock clock;
  OptimProgress p;
  p.Reset();
  const OptimProgressSettings s = Settings(kSizingFixedRisk, 0, 0);
  // Pass 1 over [2, 3]: relative width 0.5; no rate yet.
  p.Update(s, 1, 0, 2, 2, 3, 100, 10, 0, 1);
  EXPECT_EQ(p.m_remainingValid, 0);
  EXPECT_EQ(p.m_width, 0.5);
  clock.advanceMinutes(1);
  // More points of the same pass are not a new pass.
  p.Update(s, 1, 0, 2.5, 2, 3, 100, 10, 0, 1);
  EXPECT_EQ(p.m_remainingValid, 0);
  // Pass 2 over [2, 2.5]: 0.25 a minute later; (0.001 - 0.25) / (-0.25 per minute).
  p.Update(s, 2, 0, 2.2, 2, 2.5, 100, 10, 0, 1);
  ASSERT_EQ(p.m_remainingValid, 1);
  EXPECT_NEAR(p.m_remaining.days() / kMinute, 0.996, 1e-6);
  EXPECT_EQ(p.m_firstWidth, 0.5);
}

TEST(OptimProgress, KeepsTheBestFeasibleEvaluationPerWindow) {
  FakeClock clock;
  OptimProgress p;
  p.Reset();
  OptimProgressSettings s = Settings(kSizingFixedUnits, 1, 0, 5);
  s.ddLimitOn = 1;
  s.maxDDPct = 20;
  p.Update(s, 3, 0, 7.9, 0, 0, 50, 10, 0, 0);
  EXPECT_EQ(p.m_iteration, 0);  // a sliding run counts the evaluations of all its windows itself
  EXPECT_EQ(p.m_bestParam, 7);  // whole units
  p.Update(s, 0, 0, 9, 0, 0, 80, 25, 0, 0);  // beyond the drawdown limit
  EXPECT_EQ(p.m_currentValue, 80);
  EXPECT_EQ(p.m_bestValue, 50);
  // The end of window 1 restarts the best at that window's own result.
  p.Update(s, 0, 1, 4, 0, 0, 30, 5, 0, 1);
  EXPECT_EQ(p.m_window, 1);
  EXPECT_EQ(p.m_bestValue, 30);
  EXPECT_EQ(p.m_bestParam, 4);
}

// ---- Scripted objectives --------------------------------------------------------------------

// A system of a few undated trades (scripted trials never look at them).
void Prepare(MarketSystem& ms, int method, int trades = 10) {
  std::vector<Trade> list;
  for (int i = 0; i < trades; ++i) list.push_back(WithRisk(PlTrade(i % 3 == 0 ? -50 : 80), 100));
  Load(ms, list);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = method;
  a.m_startingEquity = 100000;
  a.m_fixedFraction = 2;
  a.m_fixedUnits = 3;
  a.m_optObjective = kObjectiveNetProfit;
}

using Curve = std::function<double(double)>;

// A trial whose figures are given curves of the parameter; every evaluated value is recorded.
SizingOptimizerOptions Scripted(Curve objective, Curve drawdown = [](double) { return 1.0; },
                                std::vector<double>* evaluated = nullptr) {
  SizingOptimizerOptions o;
  o.runTrial = [=](MarketSystem& s) {
    Analysis& a = s.m_analysis;
    const double x = a.GetMethodParam();
    if (evaluated) evaluated->push_back(x);
    PerfStats& st = a.m_statsAll;
    st.m_netProfit = st.m_returnPct = st.m_averageTrade = st.m_averageTradePct = st.m_profitFactor =
        st.m_returnDrawdownRatio = st.m_modifiedSharpe = objective(x);
    st.m_maxDrawdownPct = drawdown(x);
  };
  o.windowThreads = 1;
  return o;
}

Curve Peak(double at) {
  return [at](double x) { return 5000 - (x - at) * (x - at); };
}

// An outcome in words: how the run ended and what the window needs to say why.
std::string Described(const OptimizationOutcome& o) {
  static const char* const ends[] = {"found", "stopped", "refused", "not found"};
  std::string s = ends[static_cast<int>(o.end)];
  if (o.slidingWindows) s += ", sliding";
  if (o.failedWindow) s += ", window " + std::to_string(o.failedWindow);
  if (o.drawdownLimited) s += ", drawdown limit";
  return s;
}

const OptimData& AllTradesRecord(const MarketSystem& ms) {
  return ms.m_analysis.m_optimData[static_cast<std::size_t>(ms.m_analysis.m_sizingMethod)];
}

const OptimData& WindowRecord(const MarketSystem& ms) {
  return ms.m_analysis.m_optimData[static_cast<std::size_t>(kSizingMethodCount + ms.m_analysis.m_sizingMethod)];
}

TEST(SizingOptimizer, RefiningSearchFindsThePeakAndSwitchesToIt) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  ms.m_analysis.m_inSample = 1;
  std::vector<double> evaluated;
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted(Peak(37.3), [](double) { return 1.0; }, &evaluated)).end, OptimizationEnd::Found);

  const OptimData& r = AllTradesRecord(ms);
  EXPECT_EQ(r.m_valid, 1);
  // The grid stops once its range is narrower than 0.001 relative to its low end.
  EXPECT_NEAR(r.m_optimalParam1, 37.3, 0.04);
  EXPECT_NEAR(r.m_bestObjective, 5000, 0.01);
  EXPECT_EQ(r.m_bestMaxDDPct, 1);
  EXPECT_EQ(r.m_objective, kObjectiveNetProfit);
  EXPECT_EQ(r.m_tradeCount, 10);
  EXPECT_EQ(r.m_startingEquity, 100000);
  // The user's value stays; the analysis uses the stored optimum.
  EXPECT_EQ(ms.m_analysis.m_fixedFraction, 2);
  EXPECT_EQ(ms.m_analysis.m_useOptimalParams, 1);
  EXPECT_EQ(ms.m_analysis.m_useSlidingWindow, 0);
  EXPECT_EQ(ms.m_analysis.m_inSample, 0);
  EXPECT_EQ(ms.Control().busy, 0);
  EXPECT_EQ(ui.yieldCount, static_cast<int>(evaluated.size()));
  // The range search scans the whole range in tenths first: everything is feasible, so the
  // low end is, and then the high end.
  ASSERT_GE(evaluated.size(), 3u);
  EXPECT_EQ(evaluated[0], 0);
  EXPECT_EQ(evaluated[1], 100);
}

TEST(SizingOptimizer, RangeSearchClosesInOnTheFirstFeasibleTenth) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  std::vector<double> evaluated;
  // Feasible from 35 on; rising, so the optimum is the top of the range.
  const Curve objective = [](double x) { return x >= 35 ? x : 0.0; };
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted(objective, [](double) { return 1.0; }, &evaluated)).end, OptimizationEnd::Found);
  ASSERT_GE(evaluated.size(), 8u);
  const std::vector<double> firstScan(evaluated.begin(), evaluated.begin() + 5);
  EXPECT_EQ(firstScan, (std::vector<double>{0, 10, 20, 30, 40}));
  // The next scan runs over [30, 40] in steps of 1.
  EXPECT_DOUBLE_EQ(evaluated[5], 30);
  EXPECT_DOUBLE_EQ(evaluated[6], 31);
  EXPECT_NEAR(AllTradesRecord(ms).m_optimalParam1, 100, 1e-9);
}

TEST(SizingOptimizer, GridDoublesItsDivisionsUntilFortyWithoutGain) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  // A flat objective: both ends are feasible at once (2 evaluations); the first grid pass
  // (11 points) improves on 0 at its first point and narrows to [0, 10]; passes of 10, 20
  // and 40 divisions then gain nothing and the search ends.
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted([](double) { return 5.0; })).end, OptimizationEnd::Found);
  EXPECT_EQ(ui.yieldCount, 2 + 11 + 11 + 21 + 41);
  EXPECT_EQ(AllTradesRecord(ms).m_optimalParam1, 0);
}

TEST(SizingOptimizer, FixedUnitsGiveAWholeNumber) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedUnits);
  ms.m_analysis.m_maxSize = 500;
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted(Peak(123.6))).end, OptimizationEnd::Found);
  const double best = AllTradesRecord(ms).m_optimalParam1;
  EXPECT_EQ(best, std::trunc(best));
  EXPECT_NEAR(best, 123, 1.0);
  EXPECT_EQ(ms.m_analysis.m_fixedUnits, 3);
}

// Fixed size ranges step by a thousandth of the trade size limit (5 contracts, 1,000 shares at
// the defaults); the sizes between the steps must be reachable too, and the window's remaining
// time must not run out while they are still to be tried: its count includes them.
TEST(SizingOptimizer, ExhaustiveFixedSizeTriesTheSizesBetweenTheStepsAndCountsThemInItsEstimate) {
  FakeClock clock;
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedUnits);
  ms.m_analysis.m_maxSize = 5000;
  ms.m_analysis.m_optExhaustive = 1;
  // One minute per evaluation; before each, the estimate the previous one left.
  std::vector<double> remainingMinutes;
  ui.onYield([&](int n) {
    if (n > 1) {
      const OptimProgress& p = ms.Control().optProgress;
      remainingMinutes.push_back(p.m_remainingValid ? p.m_remaining.days() / kMinute : -1);
    }
    clock.advanceMinutes(1);
  });
  std::vector<double> evaluated;
  // Rising without a limit: the steps run to their end, 5000; then the sizes since the step before.
  const Curve rising = [](double x) { return 10 + std::trunc(x); };
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted(rising, [](double) { return 1.0; }, &evaluated)).end,
            OptimizationEnd::Found);
  ASSERT_EQ(evaluated.size(), 1004u);
  EXPECT_EQ(evaluated[999], 5000);
  EXPECT_EQ(std::vector<double>(evaluated.begin() + 1000, evaluated.end()), (std::vector<double>{4996, 4997, 4998, 4999}));
  EXPECT_EQ(AllTradesRecord(ms).m_optimalParam1, 5000);

  const int evaluations = ui.yieldCount;
  ASSERT_EQ(static_cast<int>(remainingMinutes.size()), evaluations - 1);
  for (int k = 1; k < evaluations; ++k)
    ASSERT_GE(remainingMinutes[static_cast<std::size_t>(k - 1)], evaluations - k - 1e-6) << "after evaluation " << k;
}

// The ten trades of the guide to the sizing methods, per contract (or, for shares, per share
// a hundredth of that), $50,000, fixed size, net profit.
void PrepareGuideTrades(MarketSystem& ms, bool shares) {
  std::vector<Trade> trades;
  for (const double pl : {900, -400, 300, 600, -200, 500, -400, 700, -300, 100})
    trades.push_back(PlTrade(shares ? pl / 100 : pl));
  Load(ms, trades);
  Analysis& a = ms.m_analysis;
  a.m_vehicle = shares ? 1 : 0;
  a.m_maxSize = shares ? 1000000 : 5000;  // the trade size limits the account settings start with
  a.m_startingEquity = 50000;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 1;
  a.m_optObjective = kObjectiveNetProfit;
}

struct SizeResult {
  int size = 0;
  double objective = 0, drawdown = 0;
};

// The best feasible size of every whole size from 1 to `upTo`, each by its own equity pass.
SizeResult BestByTryingEverySize(MarketSystem& ms, int upTo) {
  Analysis& a = ms.m_analysis;
  const double user = a.m_fixedUnits;
  SizeResult best;
  for (int size = 1; size <= upTo; ++size) {
    a.m_fixedUnits = size;
    int missing = 0;
    ms.CalcEquity(missing);
    const double objective = a.m_statsAll.m_netProfit, drawdown = a.m_statsAll.m_maxDrawdownPct;
    if (IsFeasibleEvaluation(objective, drawdown, a.m_optDDLimitOn, a.m_optMaxDDPct) && objective > best.objective)
      best = {size, objective, drawdown};
  }
  a.m_fixedUnits = user;
  return best;
}

TEST(SizingOptimizer, FixedSizeOptimumIsTheBestWholeSizeForBothSearches) {
  // The drawdown of n units is 400n / (50,000 + 900n) percent of the peak (n/100 for shares), so
  // the limit places the optimum below the first step, between two steps or on one.
  struct Case {
    const char* name;
    bool shares;
    double limitPct;  // 0: no limit
    int expected;
    int unitSize = 0;  // trading in units of this many contracts or shares; 0: not in units
    int maxSize = 0;   // the trade size limit; 0: the account's
  };
  const Case cases[] = {
      {"the guide: 3 %, below the first step of 5", false, 3, 4},
      {"between the steps 5 and 10", false, 5.2, 7},
      {"on the step 10", false, 7, 10},
      {"no limit: the trade size limit", false, 0, 5000},
      {"shares below the first step of 1,000", true, 3, 402},
      {"shares between the steps 1,000 and 2,000", true, 10, 1612},
      // 402 shares are 4 units of 100; a size is a number of units.
      {"shares in units of 100", true, 3, 4, 100},
      {"shares in units of 100 between the steps", true, 10, 16, 100, 200000},
      {"contracts in units of 3", false, 5.2, 2, 3},
      {"contracts in units of 3, no limit", false, 0, 1666, 3},
      {"a trade size limit below the limit's size", false, 7, 8, 0, 8},
      {"a trade size limit below the first step", false, 0, 8, 0, 8},
  };
  for (const Case& c : cases) {
    MarketSystem ms;
    PrepareGuideTrades(ms, c.shares);
    Analysis& a = ms.m_analysis;
    a.m_optDDLimitOn = c.limitPct > 0 ? 1 : 0;
    a.m_optMaxDDPct = c.limitPct;
    a.m_tradeInUnits = c.unitSize > 0 ? 1 : 0;
    if (c.unitSize > 0) a.m_unitSize = c.unitSize;
    if (c.maxSize > 0) a.m_maxSize = c.maxSize;
    // Every size for futures; for shares the first 20 steps: with a fixed size every result
    // scales with it, so the drawdown only deepens beyond them.
    const int units = c.unitSize > 0 ? c.unitSize : 1;
    const SizeResult best = BestByTryingEverySize(ms, std::min(a.m_maxSize, c.shares ? 20000 : 5000) / units);
    ASSERT_EQ(best.size, c.expected) << c.name;
    for (const int exhaustive : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.name << (exhaustive ? ", exhaustive" : ", adaptive"));
      RecordingUiServices ui;
      a.m_optExhaustive = exhaustive;
      a.m_useOptimalParams = 0;
      ASSERT_EQ(SizingOptimizer(ms).Run().end, OptimizationEnd::Found);
      const OptimData& r = AllTradesRecord(ms);
      EXPECT_EQ(r.m_optimalParam1, best.size);
      EXPECT_DOUBLE_EQ(r.m_bestObjective, best.objective);
      EXPECT_DOUBLE_EQ(r.m_bestMaxDDPct, best.drawdown);
    }
  }
}

TEST(SizingOptimizer, DrawdownLimitBoundsTheOptimum) {
  // Net profit and drawdown both rise with the fraction.
  const Curve rising = [](double x) { return 10 + x; };
  const Curve drawdown = [](double x) { return x / 2; };
  struct Case {
    int limitOn;
    int exhaustive;
    double expected;
    double within;
  };
  const Case cases[] = {
      {0, 0, 100, 1e-9}, {1, 0, 50, 0.05}, {0, 1, 100, 1e-9}, {1, 1, 50, 1e-9},
  };
  for (const Case& c : cases) {
    RecordingUiServices ui;
    MarketSystem ms;
    Prepare(ms, kSizingFixedRisk);
    ms.m_analysis.m_optDDLimitOn = c.limitOn;
    ms.m_analysis.m_optMaxDDPct = 25;
    ms.m_analysis.m_optExhaustive = c.exhaustive;
    ASSERT_EQ(SizingOptimizer(ms).Run(Scripted(rising, drawdown)).end, OptimizationEnd::Found);
    const OptimData& r = AllTradesRecord(ms);
    EXPECT_NEAR(r.m_optimalParam1, c.expected, c.within) << c.limitOn << c.exhaustive;
    if (c.limitOn) {
      EXPECT_LE(r.m_bestMaxDDPct, 25);
    }
    EXPECT_EQ(r.m_ddLimitOn, c.limitOn);
    EXPECT_EQ(r.m_maxDDPct, 25);
  }
}

TEST(SizingOptimizer, EachObjectiveReadsItsOwnFigure) {
  // Every figure peaks at its own parameter, so the optimum tells which one was read.
  const auto trial = [](MarketSystem& s) {
    Analysis& a = s.m_analysis;
    const double x = a.GetMethodParam();
    const auto at = [x](int i) { return 5000 - (x - (10 + 10 * i)) * (x - (10 + 10 * i)); };
    PerfStats& st = a.m_statsAll;
    st.m_netProfit = at(0);
    st.m_returnPct = at(1);
    st.m_averageTrade = at(2);
    st.m_averageTradePct = at(3);
    st.m_profitFactor = at(4);
    st.m_returnDrawdownRatio = at(5);
    st.m_modifiedSharpe = at(6);
    st.m_maxDrawdownPct = 1;
    // The Monte Carlo figures in reverse order of peaks.
    a.m_mcNetProfit = at(6);
    a.m_mcReturnPct = at(5);
    a.m_mcAverageTrade = at(4);
    a.m_mcAverageTradePct = at(3);
    a.m_mcProfitFactor = at(2);
    a.m_mcReturnDrawdownRatio = at(1);
    a.m_mcModifiedSharpe = at(0);
    a.m_mcMaxDrawdownPct = 2;
  };
  struct Case {
    int objective;
    int useMC;
    double peak;
  };
  const Case cases[] = {
      {kObjectiveNetProfit, 0, 10},     {kObjectiveRateOfReturn, 0, 20}, {kObjectiveAveTrade, 0, 30},
      {kObjectiveAveTradePct, 0, 40},   {kObjectiveProfitFactor, 0, 50}, {kObjectiveReturnDDRatio, 0, 60},
      {kObjectiveModSharpe, 0, 70},     {99, 0, 20},  // unknown codes read the rate of return
      {kObjectiveNetProfit, 1, 70},     {kObjectiveRateOfReturn, 1, 60}, {kObjectiveAveTrade, 1, 50},
      {kObjectiveAveTradePct, 1, 40},   {kObjectiveProfitFactor, 1, 30}, {kObjectiveReturnDDRatio, 1, 20},
      {kObjectiveModSharpe, 1, 10},     {99, 1, 60},
  };
  for (const Case& c : cases) {
    RecordingUiServices ui;
    MarketSystem ms;
    Prepare(ms, kSizingFixedRisk);
    ms.m_analysis.m_optObjective = c.objective;
    ms.m_analysis.m_optUseMC = c.useMC;
    ms.m_analysis.m_optExhaustive = 1;
    SizingOptimizerOptions o;
    o.runTrial = trial;
    ASSERT_EQ(SizingOptimizer(ms).Run(o).end, OptimizationEnd::Found);
    const OptimData& r = AllTradesRecord(ms);
    EXPECT_NEAR(r.m_optimalParam1, c.peak, 1e-9) << c.objective << " mc " << c.useMC;
    EXPECT_EQ(r.m_bestMaxDDPct, c.useMC ? 2 : 1);
    EXPECT_EQ(r.m_usedMC, c.useMC);
  }
}

TEST(SizingOptimizer, ExhaustiveSearchStopsFiveHundredStepsAfterItsLastGain) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  ms.m_analysis.m_optExhaustive = 1;
  std::vector<double> evaluated;
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted(Peak(37.3), [](double) { return 1.0; }, &evaluated)).end, OptimizationEnd::Found);
  // Steps of 0.05 from 0: the peak is step 747, and the search ends at step 747 + 501.
  EXPECT_NEAR(AllTradesRecord(ms).m_optimalParam1, 37.3, 1e-9);
  EXPECT_EQ(evaluated.size(), 1248u);
  EXPECT_EQ(ui.yieldCount, 1248);
}

TEST(SizingOptimizer, ExhaustiveSearchStopsAfterFiveHundredStepsBeyondTheDrawdownLimit) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  ms.m_analysis.m_optExhaustive = 1;
  // Without a limit, a drawdown above 100 percent counts as beyond it; such points stay feasible.
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted([](double x) { return 1000 - x; }, [](double) { return 150.0; })).end, OptimizationEnd::Found);
  EXPECT_EQ(ui.yieldCount, 500);
  EXPECT_EQ(AllTradesRecord(ms).m_optimalParam1, 0);
}

TEST(SizingOptimizer, EmptyRangesFindNothingWithoutEvaluating) {
  struct Case {
    int method;
    int exhaustive;
    double equity;
  };
  // Methods without a searchable parameter; an exhaustive step of 0 or less (no equity to
  // scale the fixed amount by), which would otherwise evaluate the same value without end;
  // a starting equity that is not a number.
  const Case cases[] = {
      {kSizingNone, 0, 100000}, {kSizingNone, 1, 100000}, {kSizingKelly, 1, 100000},
      {kSizingMaxPossible, 0, 100000}, {kSizingFixedAmount, 1, 0}, {kSizingFixedAmount, 1, -5000},
      {kSizingFixedAmount, 0, std::nan("")}, {kSizingConstantValue, 1, std::nan("")},
  };
  for (const Case& c : cases) {
    RecordingUiServices ui;
    MarketSystem ms;
    Prepare(ms, c.method);
    ms.m_analysis.m_startingEquity = c.equity;
    ms.m_analysis.m_optExhaustive = c.exhaustive;
    EXPECT_EQ(Described(SizingOptimizer(ms).Run(Scripted(Peak(10)))), "not found") << c.method;
    EXPECT_EQ(ui.yieldCount, 0) << c.method;
    EXPECT_EQ(AllTradesRecord(ms).m_valid, 0);
  }
}

TEST(SizingOptimizer, EachMethodSearchesItsOwnRange) {
  // Nothing is feasible, so the range search scans the whole refining range in tenths (its
  // first and eleventh points are the ends) and the exhaustive search walks every step.
  // Equity 100000, generalized-ratio exponent 0.5; "stocks" = stocks sized in money.
  struct Case {
    int method;
    int stocks;
    double lo, hi;             // refining range
    double start, step, end;   // exhaustive range
  };
  const double s = 5000.0 / 3;  // 5000 units at most, 3 shares to a unit
  const Case cases[] = {
      {kSizingFixedUnits, 0, s / 1000, s, s / 1000, s / 1000, s},
      {kSizingFixedAmount, 1, 10, 10000, 10, 10, 10000},
      {kSizingFixedAmount, 0, 100, 100000, 100, 100, 100000},
      {kSizingFixedRisk, 0, 0, 100, 0, 0.05, 100},
      {kSizingPercentVolatility, 0, 0, 100, 0, 0.05, 100},
      {kSizingFixedRatio, 1, 0, 10000, 10, 10, 10000},
      {kSizingFixedRatio, 0, 100, 100000, 100, 100, 100000},
      {kSizingGeneralizedRatio, 1, 0, 10000, 10, 10, 10000},
      {kSizingGeneralizedRatio, 0, 100, 100000, 100, 100, 100000},
      {kSizingProfitRisk, 0, 0, 2000, 0, 1, 2000},
      {kSizingMarginTarget, 0, 0, 2000, 0, 1, 2000},
      {kSizingPercentEquity, 0, 0, 2000, 0, 1, 2000},
      {kSizingLeverageTarget, 0, 0.1, 100, 0.1, 0.1, 100},
      {kSizingMaxDrawdown, 0, 1, 2000, 1, 1, 2000},
      {kSizingConstantValue, 0, 10000, 1e7, 10000, 10000, 1e7},
  };
  for (const Case& c : cases) {
    for (const int exhaustive : {0, 1}) {
      RecordingUiServices ui;
      MarketSystem ms;
      Prepare(ms, c.method);
      Analysis& a = ms.m_analysis;
      a.m_genRatioExponent = 0.5;
      a.m_maxSize = 5000;
      a.m_tradeInUnits = c.method == kSizingFixedUnits ? 1 : 0;
      a.m_unitSize = 3;
      a.m_vehicle = c.stocks;
      a.m_optExhaustive = exhaustive;
      // The points as the search made them (the fixed-units field holds whole units only): the
      // progress record holds the previous point whenever the next one starts.
      std::vector<double> evaluated;
      ui.onYield([&](int n) {
        if (n > 1) evaluated.push_back(ms.Control().optProgress.m_currentParam);
      });
      EXPECT_EQ(Described(SizingOptimizer(ms).Run(Scripted([](double) { return -1.0; }))), "not found");
      evaluated.push_back(ms.Control().optProgress.m_currentParam);
      ASSERT_GE(evaluated.size(), 11u) << c.method;
      if (exhaustive) {
        // Fixed size then tries the whole sizes below its first step (here 1).
        const auto steps = std::is_sorted_until(evaluated.begin(), evaluated.end());
        EXPECT_EQ(std::vector<double>(steps, evaluated.end()),
                  c.method == kSizingFixedUnits ? std::vector<double>{1} : std::vector<double>{})
            << c.method;
        const double last = *(steps - 1);
        EXPECT_DOUBLE_EQ(evaluated[0], c.start) << c.method;
        EXPECT_DOUBLE_EQ(evaluated[1] - evaluated[0], c.step) << c.method;
        EXPECT_LE(last, c.end) << c.method;
        EXPECT_GT(last, c.end - c.step) << c.method;
      } else {
        EXPECT_DOUBLE_EQ(evaluated[0], c.lo) << c.method;
        EXPECT_DOUBLE_EQ(evaluated[10], c.hi) << c.method;
      }
    }
  }
}

TEST(SizingOptimizer, OutcomeSaysWhyNoOptimumWasFound) {
  struct Case {
    int sliding;
    int limitOn;
    const char* outcome;
  };
  const Case cases[] = {
      {1, 1, "not found, sliding, window 4, drawdown limit"},
      {1, 0, "not found, sliding, window 4"},
      {0, 1, "not found, drawdown limit"},
      {0, 0, "not found"},
  };
  for (const Case& c : cases) {
    RecordingUiServices ui;
    MarketSystem ms;
    Prepare(ms, kSizingFixedRisk, 12);
    ms.m_sequence.SetRange(2, 11);
    Analysis& a = ms.m_analysis;
    a.m_optSliding = c.sliding;
    a.m_optWindow = 5;
    a.m_optDDLimitOn = c.limitOn;
    a.m_useSlidingWindow = 1;
    SizingOptimizerOptions o;
    // All trades: never feasible. Windows: the fourth window (starting at trade 5) is not.
    o.runTrial = [&c](MarketSystem& s) {
      const bool bad = !c.sliding || s.m_sequence.m_firstTrade == 5;
      s.m_analysis.m_statsAll.m_netProfit = bad ? -1 : 10;
      s.m_analysis.m_statsAll.m_maxDrawdownPct = 1;
    };
    o.windowThreads = 1;
    EXPECT_EQ(Described(SizingOptimizer(ms).Run(o)), c.outcome);
    EXPECT_EQ(a.m_useSlidingWindow, 1);
    EXPECT_EQ(a.m_fixedFraction, 2);
    EXPECT_EQ(WindowRecord(ms).m_valid, 0);
    EXPECT_EQ(AllTradesRecord(ms).m_valid, 0);
    EXPECT_EQ(ms.m_sequence.m_firstTrade, 2);
    EXPECT_EQ(ms.m_sequence.m_orderLength, 10);
  }
}

// ---- Cancel --------------------------------------------------------------------------------

TEST(SizingOptimizer, CancelStopsAfterTheCurrentEvaluationAndRestoresEverything) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  ms.m_analysis.m_useSlidingWindow = 1;
  ms.m_analysis.m_inSample = 1;
  ui.onYield([&ms](int n) {
    EXPECT_EQ(ms.Control().busy, 1);
    if (n == 30) ms.Control().cancel = 1;
  });
  EXPECT_EQ(SizingOptimizer(ms).Run(Scripted(Peak(37.3))).end, OptimizationEnd::Stopped);
  EXPECT_EQ(ui.yieldCount, 30);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(AllTradesRecord(ms).m_valid, 0);
  EXPECT_EQ(ms.m_analysis.m_fixedFraction, 2);
  EXPECT_EQ(ms.m_analysis.m_useOptimalParams, 0);
  EXPECT_EQ(ms.m_analysis.m_useSlidingWindow, 1);
  EXPECT_EQ(ms.m_analysis.m_inSample, 1);
  EXPECT_EQ(ms.Control().cancel, 0);
  EXPECT_EQ(ms.Control().busy, 0);
}

TEST(SizingOptimizer, CancelSaveInTheGridStoresTheBestSoFar) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  ui.onYield([&ms](int n) {
    if (n == 16) {
      ms.Control().cancel = 1;
      ms.Control().cancelKeepBest = 1;
    }
  });
  ASSERT_EQ(SizingOptimizer(ms).Run(Scripted(Peak(37.3))).end, OptimizationEnd::Found);
  EXPECT_EQ(ui.yieldCount, 16);
  // Two range points, the first grid pass over [0, 100] in tenths, then 30, 32 and 34 of the
  // second pass over [30, 50]: 40 is still the best point seen.
  const OptimData& r = AllTradesRecord(ms);
  EXPECT_EQ(r.m_valid, 1);
  EXPECT_DOUBLE_EQ(r.m_optimalParam1, 40);
  EXPECT_EQ(r.m_optimalParam1, ms.Control().optProgress.m_bestParam);
  EXPECT_EQ(ms.m_analysis.m_useOptimalParams, 1);
  EXPECT_EQ(ms.Control().cancel, 0);
  EXPECT_EQ(ms.Control().cancelKeepBest, 0);
}

TEST(SizingOptimizer, CancelSaveBeforeAnythingFeasibleReportsNoOptimum) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk);
  ui.onYield([&ms](int n) {
    if (n == 2) {
      ms.Control().cancel = 1;
      ms.Control().cancelKeepBest = 1;
    }
  });
  EXPECT_EQ(Described(SizingOptimizer(ms).Run(Scripted([](double x) { return x >= 35 ? x : 0.0; }))), "not found");
  EXPECT_EQ(ui.yieldCount, 2);
  EXPECT_EQ(AllTradesRecord(ms).m_valid, 0);
}

TEST(SizingOptimizer, CancelSaveIsNotOfferedForSlidingWindows) {
  RecordingUiServices ui;
  MarketSystem ms;
  Prepare(ms, kSizingFixedRisk, 12);
  ms.m_analysis.m_optSliding = 1;
  ms.m_analysis.m_optWindow = 4;
  ui.onYield([&ms](int n) {
    if (n == 150) {
      ms.Control().cancel = 1;
      ms.Control().cancelKeepBest = 1;
    }
  });
  EXPECT_EQ(SizingOptimizer(ms).Run(Scripted(Peak(37.3))).end, OptimizationEnd::Stopped);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(WindowRecord(ms).m_valid, 0);
  EXPECT_EQ(ms.m_analysis.m_useSlidingWindow, 0);
  EXPECT_EQ(ms.Control().cancelKeepBest, 0);
}

TEST(SizingOptimizer, MonteCarloResultsOfTheLastTrialAreDroppedInEveryOutcome) {
  enum Outcome { kFound, kCancelled, kNotFound };
  for (const Outcome outcome : {kFound, kCancelled, kNotFound}) {
    RecordingUiServices ui;
    MarketSystem ms;
    Prepare(ms, kSizingFixedRisk);
    ms.m_analysis.m_optUseMC = 1;
    ms.m_analysis.m_mcValid = 1;
    ms.WritableCurve().mcMedianEquity.assign(11, 1.0);
    if (outcome == kCancelled)
      ui.onYield([&ms](int n) {
        if (n == 7) ms.Control().cancel = 1;
      });
    SizingOptimizerOptions o;
    o.runTrial = [outcome](MarketSystem& s) {
      // Like a real Monte Carlo run: the cancel flag is cleared as it starts, and the results
      // it leaves are marked valid.
      s.Control().cancel = 0;
      Analysis& a = s.m_analysis;
      a.m_mcReturnPct = outcome == kNotFound ? -1 : Peak(37.3)(a.GetMethodParam());
      a.m_mcMaxDrawdownPct = 3;
      a.m_mcValid = 1;
      s.WritableCurve().mcMedianEquity.assign(11, 2.0);
    };
    ms.m_analysis.m_optObjective = kObjectiveRateOfReturn;
    const OptimizationEnd end = outcome == kFound       ? OptimizationEnd::Found
                                : outcome == kCancelled ? OptimizationEnd::Stopped
                                                        : OptimizationEnd::NotFound;
    EXPECT_EQ(SizingOptimizer(ms).Run(o).end, end) << outcome;
    EXPECT_EQ(ms.m_analysis.m_mcValid, 0) << outcome;
    EXPECT_TRUE(ms.Curve().mcMedianEquity.empty()) << outcome;
    // The cancel asked for before a Monte Carlo trial outlives the run's own clearing of it.
    if (outcome == kCancelled) {
      EXPECT_EQ(ui.yieldCount, 7);
    }
  }
}

TEST(SizingOptimizer, ASecondRunCannotStartWhileOneRuns) {
  RecordingUiServices ui;
  MarketSystem ms, other;
  Prepare(ms, kSizingFixedRisk);
  Prepare(other, kSizingFixedRisk);
  OptimizationEnd nested = OptimizationEnd::Found;
  ui.onYield([&](int n) {
    if (n == 3) nested = SizingOptimizer(other).Run(Scripted(Peak(20))).end;
  });
  EXPECT_EQ(SizingOptimizer(ms).Run(Scripted(Peak(37.3))).end, OptimizationEnd::Found);
  EXPECT_EQ(nested, OptimizationEnd::Refused);
  EXPECT_EQ(AllTradesRecord(other).m_valid, 0);
  EXPECT_FALSE(SizingOptimizationRunning());
}

// ---- Sliding windows over real equity passes -------------------------------------------------

// Net profit and the deepest fall below the running peak, in percent, from the equity curve of
// a real pass.
void EquityPassFigures(MarketSystem& s) {
  int missing = 0;
  s.CalcEquity(missing);
  const int points = s.m_sequence.m_orderLength + 1;
  double peak = s.Curve().equity[0], deepest = 0;
  for (int i = 0; i < points; ++i) {
    const double e = s.Curve().equity[static_cast<std::size_t>(i)];
    peak = std::max(peak, e);
    if (peak > 0) deepest = std::max(deepest, (peak - e) / peak * 100);
  }
  s.m_analysis.m_statsAll.m_netProfit = s.Curve().equity[static_cast<std::size_t>(points - 1)] - s.Curve().equity[0];
  s.m_analysis.m_statsAll.m_maxDrawdownPct = deepest;
}

// Dated trades with a fixed risk, one after the other, except that the trade at `overlapAt`
// opens one day after the one before it and so is sized before that one has closed.
std::vector<Trade> DatedTrades(const std::vector<double>& pls, int overlapAt) {
  std::vector<Trade> trades;
  for (std::size_t i = 0; i < pls.size(); ++i) {
    double entry = 1000 + 10.0 * static_cast<double>(i);
    if (static_cast<int>(i) == overlapAt) entry = 1000 + 10.0 * static_cast<double>(i - 1) + 1;
    trades.push_back(Dated(WithRisk(PlTrade(pls[i]), 100), entry, 1000 + 10.0 * static_cast<double>(i) + 5));
  }
  return trades;
}

void PrepareWindows(MarketSystem& ms, const std::vector<Trade>& trades, int first, int last, int window) {
  Load(ms, trades, true);
  ms.m_sequence.SetRange(first, last);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 1;
  a.m_startingEquity = 10000;
  a.m_optObjective = kObjectiveNetProfit;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = 30;
  a.m_optSliding = 1;
  a.m_optWindow = window;
}

SizingOptimizerOptions FromEquityPass(int threads) {
  SizingOptimizerOptions o;
  o.runTrial = EquityPassFigures;
  o.windowThreads = threads;
  return o;
}

// Every window of five trades of the range 3 to 14 gains at one unit.
const std::vector<double> kWindowPls = {50, -20, 30, 80, -150, 220, -60, 90,
                                        -80, 200, -40, 60, -100, 150, 70};

// ---- The engine's own trials -------------------------------------------------------------------

TEST(SizingOptimizer, StoredOptimumIsTheEquityPassAtThatParameter) {
  // Fixed risk on dated trades with the statistics pass: the stored best must be what a pass
  // with the stored parameter gives, within the drawdown limit.
  const std::vector<Trade> trades = DatedTrades(kWindowPls, 4);
  for (const int exhaustive : {0, 1}) {
    RecordingUiServices ui;
    MarketSystem ms;
    PrepareWindows(ms, trades, 3, 14, 5);
    ms.m_analysis.m_optSliding = 0;
    ms.m_analysis.m_optExhaustive = exhaustive;
    ASSERT_EQ(SizingOptimizer(ms).Run().end, OptimizationEnd::Found);
    const OptimData& r = AllTradesRecord(ms);
    EXPECT_GT(r.m_optimalParam1, 1);
    EXPECT_LE(r.m_bestMaxDDPct, 30);
    ASSERT_EQ(ms.m_analysis.m_useOptimalParams, 1);
    int missing = 0;
    ASSERT_EQ(ms.CalcEquity(missing), kPassDone);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_netProfit, r.m_bestObjective) << exhaustive;
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_maxDrawdownPct, r.m_bestMaxDDPct) << exhaustive;
    EXPECT_EQ(ms.LeftOutOfStats(), StatsLeftOut::kNothing);
  }
}

// Every trial, on the system and on the windows' copies, runs on held trades; the system lets
// them go however the run ends, unless it held them before.
TEST(SizingOptimizer, TrialsRunOnHeldTradesThatTheRunLetsGo) {
  const std::vector<Trade> trades = DatedTrades(kWindowPls, 4);
  enum End { kFound, kNotFound, kCancelled, kThrows };
  struct Case {
    const char* name;
    int sliding, threads;
    End end;
    bool heldBefore;
  } cases[] = {
      {"all trades", 0, 1, kFound, false},
      {"windows here", 1, 1, kFound, false},
      {"windows on threads", 1, 3, kFound, false},
      {"nothing feasible", 0, 1, kNotFound, false},
      {"cancelled", 1, 1, kCancelled, false},
      {"trial throws", 0, 1, kThrows, false},
      {"trial throws on a thread", 1, 3, kThrows, false},
      {"held by its owner", 0, 1, kFound, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUiServices ui;
    MarketSystem ms;
    PrepareWindows(ms, trades, 3, 14, 5);
    ms.m_analysis.m_optSliding = c.sliding;
    if (c.heldBefore) ms.HoldTrades(true);
    std::atomic<int> trials{0}, notHeld{0};
    SizingOptimizerOptions o = FromEquityPass(c.threads);
    o.runTrial = [&](MarketSystem& s) {
      if (!s.TradesHeld()) ++notHeld;
      if (++trials == 5 && c.end == kThrows) throw std::runtime_error("trial failed");
      EquityPassFigures(s);
      if (c.end == kNotFound) s.m_analysis.m_statsAll.m_maxDrawdownPct = 99;
    };
    if (c.end == kCancelled) ui.onYield([&ms](int n) {
      if (n == 7) ms.Control().cancel = 1;
    });
    if (c.end == kThrows)
      EXPECT_THROW(SizingOptimizer(ms).Run(o), std::runtime_error);
    else if (c.end == kFound)
      EXPECT_EQ(SizingOptimizer(ms).Run(o).end, OptimizationEnd::Found);
    else
      EXPECT_EQ(Described(SizingOptimizer(ms).Run(o)),
                c.end == kNotFound ? "not found, drawdown limit" : "stopped, sliding, drawdown limit");
    EXPECT_GE(trials.load(), 5);
    EXPECT_EQ(notHeld.load(), 0);
    EXPECT_EQ(ms.TradesHeld(), c.heldBefore);
    EXPECT_EQ(ms.Control().busy, 0);
    EXPECT_FALSE(SizingOptimizationRunning());
  }
}

// Trials work out only what an objective reads; the figures stored for the optimum must still be
// those of a full pass at it, for every kind of sizing and every objective.
TEST(SizingOptimizer, StoredFiguresAreAFullPassAtTheOptimumForEachMethodAndObjective) {
  const std::vector<Trade> trades = DatedTrades(kWindowPls, 4);
  const int methods[] = {kSizingFixedUnits, kSizingFixedAmount,      kSizingFixedRisk,
                         kSizingFixedRatio, kSizingGeneralizedRatio, kSizingProfitRisk};
  const int objectives[] = {kObjectiveNetProfit,   kObjectiveRateOfReturn, kObjectiveAveTrade,
                            kObjectiveAveTradePct, kObjectiveProfitFactor, kObjectiveReturnDDRatio,
                            kObjectiveModSharpe};
  for (const int method : methods) {
    for (const int objective : objectives) {
      SCOPED_TRACE(testing::Message() << "method " << method << " objective " << objective);
      RecordingUiServices ui;
      MarketSystem ms;
      PrepareWindows(ms, trades, 3, 14, 5);
      Analysis& a = ms.m_analysis;
      a.m_optSliding = 0;
      a.m_optDDLimitOn = objective % 2;
      a.m_sizingMethod = method;
      a.m_optObjective = objective;
      ASSERT_EQ(SizingOptimizer(ms).Run().end, OptimizationEnd::Found);
      const OptimData& r = AllTradesRecord(ms);
      int missing = 0;
      ms.CalcEquity(missing);  // an optimum may take the equity below zero on the way
      EXPECT_EQ(SizingObjectiveFigure(a), r.m_bestObjective);
      EXPECT_EQ(a.m_statsAll.m_maxDrawdownPct, r.m_bestMaxDDPct);
    }
  }
}

TEST(SizingOptimizer, MonteCarloObjectiveRunsTheAnalysisForEveryTrial) {
  const std::vector<Trade> trades = DatedTrades(kWindowPls, 4);
  RecordingUiServices ui;
  MarketSystem ms;
  PrepareWindows(ms, trades, 3, 14, 5);
  Analysis& a = ms.m_analysis;
  a.m_optSliding = 0;
  a.m_optUseMC = 1;
  a.m_mcSamples = 8;
  a.m_optObjective = kObjectiveReturnDDRatio;
  ASSERT_EQ(SizingOptimizer(ms).Run().end, OptimizationEnd::Found);
  const OptimData& r = AllTradesRecord(ms);
  EXPECT_EQ(r.m_usedMC, 1);
  EXPECT_EQ(r.m_mcSamples, 8);
  EXPECT_GT(r.m_bestObjective, 0);
  EXPECT_LE(r.m_bestMaxDDPct, 30);
  EXPECT_EQ(a.m_mcValid, 0);
  EXPECT_TRUE(ms.Curve().mcMedianEquity.empty());
}


TEST(SlidingWindows, EachWindowIsSearchedOnItsOwnTradesAndDates) {
  // Trades 3 to 14 are the range; trade 4 opens before trade 3 closes, so only the first
  // window holds an overlap. Each window's optimum must be that of a system holding only the
  // window's trades.
  const std::vector<Trade> trades = DatedTrades(kWindowPls, 4);
  RecordingUiServices ui;
  MarketSystem ms;
  PrepareWindows(ms, trades, 3, 14, 5);
  ASSERT_EQ(SizingOptimizer(ms).Run(FromEquityPass(1)).end, OptimizationEnd::Found);

  const OptimData& r = WindowRecord(ms);
  ASSERT_EQ(r.m_valid, 1);
  ASSERT_EQ(r.m_windowCount, 8);
  ASSERT_EQ(r.m_windowParam.size(), 8u);
  EXPECT_EQ(r.m_windowLength, 5);
  EXPECT_EQ(r.m_tradeCount, 12);
  EXPECT_EQ(ms.m_analysis.m_optWindowCount, 8);
  for (int k = 0; k < 8; ++k) {
    RecordingUiServices soloUi;
    MarketSystem solo;
    const std::vector<Trade> own(trades.begin() + 3 + k, trades.begin() + 3 + k + 5);
    PrepareWindows(solo, own, 0, 4, 5);
    ASSERT_EQ(SizingOptimizer(solo).Run(FromEquityPass(1)).end, OptimizationEnd::Found);
    EXPECT_EQ(r.m_windowParam[static_cast<std::size_t>(k)], WindowRecord(solo).m_windowParam[0]) << k;
    EXPECT_EQ(r.m_windowObjective[static_cast<std::size_t>(k)], WindowRecord(solo).m_windowObjective[0]) << k;
  }
  // The stored best is the last window's.
  EXPECT_EQ(r.m_optimalParam1, r.m_windowParam.back());
  EXPECT_EQ(r.m_bestObjective, r.m_windowObjective.back());
  // The range is back.
  EXPECT_EQ(ms.m_sequence.m_firstTrade, 3);
  EXPECT_EQ(ms.m_sequence.m_lastTrade, 14);
  EXPECT_EQ(ms.m_sequence.m_orderLength, 12);
  EXPECT_EQ(ms.m_analysis.m_fixedFraction, 1);
  EXPECT_EQ(ms.m_analysis.m_useSlidingWindow, 1);
  EXPECT_EQ(ms.m_analysis.m_inSample, 1);
}

TEST(SlidingWindows, PerTradeValuesFollowThePositionsOfTheRangeAndTheEquityPassReadsThem) {
  const std::vector<Trade> trades = DatedTrades(kWindowPls, 4);
  RecordingUiServices ui;
  MarketSystem ms;
  PrepareWindows(ms, trades, 3, 14, 5);
  ASSERT_EQ(SizingOptimizer(ms).Run(FromEquityPass(1)).end, OptimizationEnd::Found);
  const OptimData& r = WindowRecord(ms);
  ASSERT_EQ(r.m_inSampleParam.size(), 12u);
  ASSERT_EQ(r.m_outOfSampleParam.size(), 12u);
  for (int j = 0; j < 12; ++j) {
    const std::size_t js = static_cast<std::size_t>(j);
    // In sample: window 0 for the first five positions, then the window that ends at j.
    EXPECT_EQ(r.m_inSampleParam[js], r.m_windowParam[static_cast<std::size_t>(j < 5 ? 0 : j - 4)]) << j;
    // Out of sample: the window that ended just before j; none inside the first window.
    EXPECT_EQ(r.m_outOfSampleParam[js], j < 5 ? kNoWindowParam : r.m_windowParam[js - 5]) << j;
  }

  int missing = 0;
  ms.CalcEquity(missing);
  for (int j = 0; j < 12; ++j)
    EXPECT_EQ(ms.Curve().paramUsed[static_cast<std::size_t>(j)], r.m_inSampleParam[static_cast<std::size_t>(j)]) << j;
  ms.m_analysis.m_inSample = 0;
  ms.CalcEquity(missing);
  for (int j = 0; j < 12; ++j) {
    const std::size_t js = static_cast<std::size_t>(j);
    if (j < 5)
      EXPECT_EQ(ms.Curve().sizes[js], 0) << j;
    else
      EXPECT_EQ(ms.Curve().paramUsed[js], r.m_outOfSampleParam[js]) << j;
  }
}

TEST(SlidingWindows, AWindowAsLongAsTheRangeOrLongerIsOneWindowOverAll) {
  const std::vector<Trade> trades = DatedTrades(kWindowPls, 4);
  for (const int window : {12, 40}) {
    RecordingUiServices ui;
    MarketSystem ms;
    PrepareWindows(ms, trades, 3, 14, window);
    ASSERT_EQ(SizingOptimizer(ms).Run(FromEquityPass(1)).end, OptimizationEnd::Found) << window;
    const OptimData& r = WindowRecord(ms);
    ASSERT_EQ(r.m_windowParam.size(), 1u);
    EXPECT_EQ(r.m_inSampleParam, std::vector<double>(12, r.m_windowParam[0]));
    EXPECT_EQ(r.m_outOfSampleParam, std::vector<double>(12, kNoWindowParam));
    EXPECT_EQ(ms.m_sequence.m_orderLength, 12);
  }
}

TEST(SlidingWindows, ThreadsGiveTheResultsOfOneThread) {
  std::vector<double> pls;
  for (int i = 0; i < 60; ++i) pls.push_back(((i * 37) % 11 - 3) * 25.0 + (i % 7 == 0 ? -100 : 0));
  const std::vector<Trade> trades = DatedTrades(pls, 17);
  struct Run {
    MarketSystem ms;
    OptimizationEnd result = OptimizationEnd::NotFound;
    int yields = 0;
  };
  Run runs[3];
  const int threadCounts[3] = {1, 4, 0};
  for (int i = 0; i < 3; ++i) {
    RecordingUiServices ui;
    PrepareWindows(runs[i].ms, trades, 5, 54, 12);
    runs[i].result = SizingOptimizer(runs[i].ms).Run(FromEquityPass(threadCounts[i])).end;
    runs[i].yields = ui.yieldCount;
  }
  ASSERT_EQ(runs[0].result, OptimizationEnd::Found);
  ASSERT_EQ(WindowRecord(runs[0].ms).m_windowCount, 39);
  // "Iteration No." counts the evaluations of every window, one user-interface step each,
  // however many threads searched them.
  for (const Run& r : runs) EXPECT_EQ(r.ms.Control().optProgress.m_iteration, r.yields);
  EXPECT_GT(runs[0].yields, 39);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(runs[i].result, OptimizationEnd::Found);
    EXPECT_TRUE(WindowRecord(runs[i].ms) == WindowRecord(runs[0].ms)) << threadCounts[i];
    EXPECT_EQ(runs[i].yields, runs[0].yields);
    EXPECT_EQ(runs[i].ms.Control().optProgress.m_bestParam, runs[0].ms.Control().optProgress.m_bestParam);
    EXPECT_EQ(runs[i].ms.Control().optProgress.m_window, 39);
    EXPECT_EQ(runs[i].ms.m_sequence.m_order, runs[0].ms.m_sequence.m_order);
  }
}

TEST(SlidingWindows, ThreadsStopAtTheFirstFailedWindowAndOnCancel) {
  std::vector<double> pls(40, 60.0);
  const std::vector<Trade> trades = DatedTrades(pls, -1);
  {
    RecordingUiServices ui;
    MarketSystem ms;
    PrepareWindows(ms, trades, 0, 39, 8);
    SizingOptimizerOptions o = FromEquityPass(4);
    o.runTrial = [](MarketSystem& s) {
      EquityPassFigures(s);
      // Windows 6 and 9 (1-based) have nothing feasible.
      if (s.m_sequence.m_firstTrade == 5 || s.m_sequence.m_firstTrade == 8)
        s.m_analysis.m_statsAll.m_netProfit = -1;
    };
    EXPECT_EQ(Described(SizingOptimizer(ms).Run(o)), "not found, sliding, window 6, drawdown limit");
    EXPECT_EQ(WindowRecord(ms).m_valid, 0);
    EXPECT_EQ(ms.m_sequence.m_orderLength, 40);
  }
  {
    RecordingUiServices ui;
    MarketSystem ms;
    PrepareWindows(ms, trades, 0, 39, 8);
    ui.onYield([&ms](int n) {
      if (n == 40) ms.Control().cancel = 1;
    });
    EXPECT_EQ(SizingOptimizer(ms).Run(FromEquityPass(4)).end, OptimizationEnd::Stopped);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(WindowRecord(ms).m_valid, 0);
    EXPECT_EQ(ms.Control().cancel, 0);
  }
}

}  // namespace
