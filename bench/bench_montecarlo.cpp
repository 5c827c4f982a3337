// Monte Carlo analysis of one market system: 1,000 and 10,000 iterations on 1,000, 10,000 and
// 100,000 trades, on one worker and on all of them, and a hundred iterations on a million trades
// on all of them, with fixed fractional sizing. Reports the iterations per second, the process's
// peak memory during the run and the memory the run added against its per-position store.
// BM_MonteCarloMethod runs each sizing method on the same trades, 10,000 by 2,000 on one worker;
// a few also with margins, on stocks with costs a share or with costs and flows among the trades,
// and Fixed Risk with each rule (the equity-curve average, the streaks), side by side and one at
// a time;
// BM_MonteCarloSetting Fixed Risk with each setting that reorders the trades or steps the sizes.
// BM_MonteCarloBaselineFigures is the yardstick of one worker: the same shuffles, then a plain
// walk, one iteration at a time, that computes the figures the run computes of each iteration.
// BM_MonteCarloBaseline is a tighter one: a shuffle-and-compound loop with drawdown over
// the same 10,000 trades, 10,000 times, on one thread; BM_MonteCarloBaselineLanes the same eight
// iterations at a time on the vector path the run takes. montecarlo_numpy.py is the outside
// yardstick: the same trades shuffled and compounded with numpy (how to run it is at its top).
// QVX_SIMD (best, avx512, avx2, baseline, scalar) holds the run and the yardstick's lanes to a
// vector path.
//
//   QVX_SIMD=avx2 ./build/bench/qvx_bench
//     --benchmark_filter='MonteCarlo(Baseline|BaselineLanes)?/trades:(10000/iterations:10000|1000000)/'
//   (one command line)
//
// The goals, as ratios within one run on an otherwise idle machine, on AVX2 as on AVX-512: one
// worker within 1.3 times the yardstick of the same figures; every sizing method within 1.3 times
// Fixed Risk's run; all workers at least 40 times faster than the
// numpy script; a million trades by a hundred within 2.5 times 10,000 by 10,000, adding at most
// 1.5 times its store. The 100,000-trade cases take minutes on one worker, and 10,000 iterations
// of them hold 8 GB of per-position equity; leave them out with a filter such as
// --benchmark_filter='MonteCarlo/trades:[0-9]{4,5}/'.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bench/baselinelanes.h"
#include "bench/benchtrades.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/model/sizingmethods.h"
#include "platform/largebuffer.h"
#include "platform/random.h"
#include "platform/simd.h"
#include "platform/sysinfo.h"

namespace {

// Daily trades, each open for two days so that neighbours overlap, with a risk for the sizing.
void BuildSystem(MarketSystem& ms, int n) {
  platform::RandomSource rng(20240611);
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Trade& t = trades[static_cast<std::size_t>(i)];
    const double risk = 100 + 400 * rng.uniformReal();
    t.m_profitLoss = rng.uniformReal() < 0.45 ? risk * (0.5 + 3 * rng.uniformReal()) : -risk * rng.uniformReal();
    t.m_hasProfitLoss = 1;
    t.m_risk = risk;
    t.m_hasRisk = 1;
    t.m_direction = i % 3 == 0 ? -1 : 1;
    t.m_entryDate = platform::OleDate(40000.0 + i);
    t.m_exitDate = platform::OleDate(40002.0 + i);
    // For the methods that size by the entry price, the stated size or the volatility: not
    // drawn, so that the draws above stay those of every earlier build.
    t.m_entryPrice = 800 + (i * 37) % 400;
    t.m_hasEntryPrice = 1;
    t.m_size = 1 + i % 3;
    t.m_atr = 20 + (i * 13) % 30;
    t.m_hasAtr = 1;
  }
  LoadDatedTrades(ms, std::move(trades));
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 2;
  a.m_startingEquity = 100000;
  a.m_mcConfidence = 95;
  int missing = 0;
  ms.CalcEquity(missing);
}

// Peak resident memory since the last reset (VmHWM), or the resident memory now (VmRSS), in
// bytes (Linux).
std::uint64_t ResidentBytes(const char* which = "VmHWM:") {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == which) {
      std::uint64_t kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}

void ResetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Runs the Monte Carlo analysis once per benchmark iteration: the memory each run added at its
// peak (the largest of them) and the peak itself, with the last run's outcome; false once a run failed.
struct MeasuredRuns {
  std::uint64_t peak = 0, added = 0;
  MonteCarloOutcome last;
};
bool MeasureRuns(benchmark::State& state, MarketSystem& ms, const MonteCarloOptions& options, MeasuredRuns& m) {
  for (auto _ : state) {
    ResetPeakResident();
    const std::uint64_t before = ResidentBytes("VmRSS:");
    m.last = RunMonteCarlo(ms, options);
    if (m.last.status != MonteCarloOutcome::kDone) {
      state.SkipWithError(("run failed: " + m.last.error).c_str());
      return false;
    }
    const std::uint64_t high = ResidentBytes();
    m.peak = std::max(m.peak, high);
    m.added = std::max(m.added, high - std::min(high, before));
  }
  return true;
}

void BM_MonteCarlo(benchmark::State& state) {
  const int trades = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  const int workers = static_cast<int>(state.range(2));  // 0: all
  MarketSystem ms;
  BuildSystem(ms, trades);
  ms.m_analysis.m_mcSamples = iterations;
  MonteCarloOptions options;
  options.seed = 1;
  options.workers = workers;

  MeasuredRuns runs;
  MeasureRuns(state, ms, options, runs);
  const std::uint64_t peak = runs.peak, added = runs.added;
  const int used = runs.last.workers;
  // The memory the run added, against its per-position store.
  const double store = static_cast<double>(trades) * ((iterations + 7) / 8 * 8) * sizeof(double);
  state.counters["iterations/s"] =
      benchmark::Counter(static_cast<double>(iterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["added/store"] = static_cast<double>(added) / store;
  state.counters["workers"] = used;
  state.SetLabel(platform::simdPathName(platform::simdPath()));
}

// Each sizing method's run of 10,000 trades by 2,000 iterations on one worker, the same trades
// as BM_MonteCarlo's, with parameters that give sizes of a few units to a few dozen: the time
// against Fixed Risk's in the same run, and the memory the run added against its store. A few
// methods also run a million trades by a hundred on all workers, where each worker's copy of
// the system, made where its iterations run one at a time, shows in the memory.
// The futures without margins, as before; futures with a margin of 8,000 a unit, which binds
// where other positions are open; stocks at a margin of 100 % (the default), with costs a share.
enum Market : int { kFutures, kMarginedFutures, kStocks };

// Costs and flows among the trades: one record in a hundred in the place of a trade, on its
// dates, in turn a fee of $25, an addition of $2,000, a withdrawal of 1 % of the equity and one
// of $2,000.
void AddCostsAndFlows(MarketSystem& ms) {
  static constexpr struct {
    int type;
    double amount;
  } kRecords[] = {{kTradeCostFee, -25},
                  {kTradeAmountAddWithdraw, 2000},
                  {kTradePercentAddWithdraw, -1},
                  {kTradeAmountAddWithdraw, -2000}};
  auto& trades = ms.m_sequence.m_trades.Edit();
  for (std::size_t i = 50, k = 0; i < trades.size(); i += 100, ++k) {
    const auto& record = kRecords[k % std::size(kRecords)];
    Trade& t = trades[i];
    t.m_tradeType = record.type;
    t.m_profitLoss = record.amount;
    t.m_hasRisk = 0;
  }
}

// The rules a case may add (0: none), each with a name for the label: the equity-curve average
// (a stop, or sizes raised below it and cut above it) of each kind, the streak rules, and several
// together.
struct RuleCase {
  const char* name;
  void (*apply)(Analysis&);
};
void CurveAverage(Analysis& a, int type, int length) {
  a.m_maType = type;
  a.m_maLength = length;
}
constexpr RuleCase kRuleCases[] = {
    {"", [](Analysis&) {}},
    {"a stop below a simple average of 20", [](Analysis& a) {
       CurveAverage(a, kMovingAverageSimple, 20);
       a.m_eqStopOn = a.m_eqStopBelow = 1;
     }},
    {"raised 20 % below, cut 20 % above an exponential average of 20", [](Analysis& a) {
       CurveAverage(a, kMovingAverageExponential, 20);
       a.m_eqIncreaseOn = a.m_eqIncreaseBelow = a.m_eqDecreaseOn = a.m_eqDecreaseAbove = 1;
       a.m_eqIncreasePct = a.m_eqDecreasePct = 20;
     }},
    {"a stop above a weighted average of 10", [](Analysis& a) {
       CurveAverage(a, kMovingAverageWeighted, 10);
       a.m_eqStopOn = 1;
     }},
    {"a stop below a triple exponential average of 10", [](Analysis& a) {
       CurveAverage(a, kMovingAverageTrix, 10);
       a.m_eqStopOn = a.m_eqStopBelow = 1;
     }},
    {"positive dependency", [](Analysis& a) { a.m_winRule = kRulePositiveDependency; }},
    {"two wins skip the next", [](Analysis& a) {
       a.m_winRule = kRuleSkipAfterWins;
       a.m_skipWinsCount = 2;
       a.m_skipWinsTrades = 1;
     }},
    {"30 % more after two wins", [](Analysis& a) {
       a.m_winRule = kRulePercentAfterWins;
       a.m_pctWinsCount = 2;
       a.m_pctWinsPercent = 30;
     }},
    {"a unit more after two losses", [](Analysis& a) {
       a.m_lossRule = kRuleUnitsAfterLosses;
       a.m_unitsLossesCount = 2;
       a.m_unitsLossesUnits = 1;
     }},
    {"units added after each loss", [](Analysis& a) {
       a.m_lossRule = kRuleAddUnitsAfterLosses;
       a.m_addLossesCount = 1;
       a.m_addLossesUnits = 1;
     }},
    {"together: a stop, skips after wins, units added after losses", [](Analysis& a) {
       CurveAverage(a, kMovingAverageSimple, 20);
       a.m_eqStopOn = a.m_eqStopBelow = 1;
       a.m_winRule = kRuleSkipAfterWins;
       a.m_skipWinsCount = 3;
       a.m_skipWinsTrades = 1;
       a.m_lossRule = kRuleAddUnitsAfterLosses;
       a.m_addLossesCount = 1;
       a.m_addLossesUnits = 1;
     }},
};
struct MethodCase {
  int method;
  double p1, p2, p3;
  int maxSize = 1000;  // the margin methods without margins take the maximum size
  Market market = kFutures;
  void (*records)(MarketSystem&) = nullptr;  // records that are not trades among the trades
  int rule = 0;  // of kRuleCases
};
constexpr MethodCase kMethodCases[] = {
    {kSizingFixedUnits, 3, 0, 0},       {kSizingFixedAmount, 20000, 0, 0},  {kSizingFixedRisk, 2, 0, 0},
    {kSizingFixedRatio, 5000, 1, 0},    {kSizingGeneralizedRatio, 5000, 0.5, 0},
    {kSizingNone, 0, 0, 0},             {kSizingKelly, 2, 0, 0},            {kSizingOptimalF, 2, 0, 0},
    {kSizingProfitRisk, 20, 2, 0},      {kSizingMarginTarget, 10, 0, 0, 20},    {kSizingLeverageTarget, 0.1, 0, 0},
    {kSizingPercentEquity, 10, 0, 0},   {kSizingMaxDrawdown, 50, 0, 0},     {kSizingMaxPossible, 0, 0, 0, 20},
    {kSizingConstantValue, 10000, 0, 0}, {kSizingPercentVolatility, 1, 0, 0}, {kSizingUndefined, 0, 0, 0},
    {kSizingFixedRisk, 2, 0, 0, 1000, kMarginedFutures}, {kSizingFixedRisk, 2, 0, 0, 1000, kStocks},
    {kSizingMarginTarget, 60, 0, 0, 1000, kMarginedFutures}, {kSizingMarginTarget, 60, 0, 0, 1000, kStocks},
    {kSizingMaxPossible, 0, 0, 0, 1000, kStocks}, {kSizingPercentEquity, 10, 0, 0, 1000, kStocks},
    {kSizingMaxDrawdown, 50, 0, 0, 1000, kStocks},
    // An exponent other than the usual square root's.
    {kSizingGeneralizedRatio, 5000, 0.6, 0},
    // Costs and flows among the trades (25 to 30), each market.
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, AddCostsAndFlows},
    {kSizingFixedUnits, 3, 0, 0, 1000, kFutures, AddCostsAndFlows},
    {kSizingFixedRatio, 5000, 1, 0, 1000, kFutures, AddCostsAndFlows},
    {kSizingPercentEquity, 10, 0, 0, 1000, kFutures, AddCostsAndFlows},
    {kSizingFixedRisk, 2, 0, 0, 1000, kMarginedFutures, AddCostsAndFlows},
    {kSizingFixedRisk, 2, 0, 0, 1000, kStocks, AddCostsAndFlows},
    // Fixed Risk with each rule (cases 31 to 40).
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 1}, {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 2},
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 3}, {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 4},
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 5}, {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 6},
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 7}, {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 8},
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 9}, {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, nullptr, 10},
    // More exponents of the generalized ratio (41 to 43): a simple one, one below 0.5 and one
    // above 2, each with a delta that keeps every order above zero.
    {kSizingGeneralizedRatio, 50000, 1.5, 0}, {kSizingGeneralizedRatio, 5000, 0.3, 0},
    {kSizingGeneralizedRatio, 500000, 2.7, 0},
    // A rule with costs and flows among the trades (44, 45): the stop below a simple average, units
    // added after each loss.
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, AddCostsAndFlows, 1},
    {kSizingFixedRisk, 2, 0, 0, 1000, kFutures, AddCostsAndFlows, 9},
};
constexpr const char* kMarketNames[] = {"futures", "futures with margins", "stocks"};

// The run of a case of `trades` by `iterations` on the workers of argument 3 (0: all), side by
// side where argument 4 is 1 (0: every iteration on its own, as a system the lanes do not take
// runs): the memory it added against its store and the share of its iterations side by side.
void RunCase(benchmark::State& state, MarketSystem& ms, int trades, int iterations, const std::string& label) {
  ms.m_analysis.m_mcSamples = iterations;
  int missing = 0;
  ms.CalcEquity(missing);
  MonteCarloOptions options;
  options.seed = 1;
  options.workers = static_cast<int>(state.range(3));
  options.sideBySide = state.range(4) != 0;
  MeasuredRuns runs;
  MeasureRuns(state, ms, options, runs);
  const double store = static_cast<double>(trades) * ((iterations + 7) / 8 * 8) * sizeof(double);
  state.counters["added/store"] = static_cast<double>(runs.added) / store;
  state.counters["side_by_side"] = static_cast<double>(runs.last.laneIterations) / iterations;
  state.SetLabel(label + " " + platform::simdPathName(platform::simdPath()));
}

void BM_MonteCarloMethod(benchmark::State& state) {
  const MethodCase& c = kMethodCases[state.range(0)];
  const int trades = static_cast<int>(state.range(1));
  const int iterations = static_cast<int>(state.range(2));
  MarketSystem ms;
  BuildSystem(ms, trades);
  if (c.records) c.records(ms);
  // The one-unit figures that Kelly, optimal f and the drawdown method read, as a document has them.
  ms.CalcLargestLoss();
  ms.CalcKellyAndOptimalF();
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = c.method;
  a.SetMethodParams(c.p1, c.p2, c.p3);
  a.m_maxSize = c.maxSize;
  if (c.market == kMarginedFutures) a.m_futuresMargin = 8000;
  if (c.market == kStocks) {
    a.m_vehicle = 1;
    a.m_stockCommission = 0.01;
    a.m_stockSlippage = 0.02;
  }
  kRuleCases[c.rule].apply(a);
  RunCase(state, ms, trades, iterations,
          std::string(SizingMethodOf(c.method).name.units) + ", " + kMarketNames[c.market] +
              (c.records ? ", costs and flows" : "") +
              (c.rule != 0 ? std::string(", ") + kRuleCases[c.rule].name : std::string()));
}

// Fixed Risk's run with each setting that reorders the trades or adds a step after the method's
// size, on the trades of BM_MonteCarloMethod: the time against the plain case's in the same run
// (case 0), and the memory added against the store. `side_by_side` 0 runs every iteration on a
// worker's copy, as every one of these settings but the plain case did before the lanes took them.
struct SettingCase {
  const char* name;
  void (*apply)(MarketSystem&);
};
constexpr SettingCase kSettingCases[] = {
    {"plain", [](MarketSystem&) {}},
    {"fixed trades", [](MarketSystem& ms) {
       for (std::size_t i = 7; i < ms.m_sequence.m_trades.size(); i += 500) ms.m_sequence.m_trades.Edit()[i].m_isFixed = 1;
     }},
    {"prediction", [](MarketSystem& ms) {
       ms.m_analysis.m_mcMode = 1;
       ms.m_analysis.m_mcPredictTrades = 1000;
     }},
    {"units of trading", [](MarketSystem& ms) {
       ms.m_analysis.m_tradeInUnits = 1;
       ms.m_analysis.m_unitSize = 2;
     }},
    {"fixed until an equity", [](MarketSystem& ms) {
       ms.m_analysis.m_fixedUntilOn = 1;
       ms.m_analysis.m_fixedUntilEquity = 150000;
       ms.m_analysis.m_fixedUntilSize = 3;
     }},
    {"minimum size", [](MarketSystem& ms) {
       ms.m_analysis.m_minSizeOn = 1;
       ms.m_analysis.m_minSize = 4;
     }},
    {"units of trading, futures with margins", [](MarketSystem& ms) {
       ms.m_analysis.m_tradeInUnits = 1;
       ms.m_analysis.m_unitSize = 2;
       ms.m_analysis.m_futuresMargin = 8000;
     }},
};

void BM_MonteCarloSetting(benchmark::State& state) {
  const SettingCase& c = kSettingCases[state.range(0)];
  const int trades = static_cast<int>(state.range(1));
  const int iterations = static_cast<int>(state.range(2));
  MarketSystem ms;
  BuildSystem(ms, trades);
  c.apply(ms);
  RunCase(state, ms, trades, iterations, c.name);
}

// The least any Monte Carlo run of fixed fractional sizing must do, written as tightly as it can
// be, as the yardstick of the run above: per iteration, its own generator and the run's own
// shuffle of the master's order (the same draws), then one compounding walk over the
// trades (units from the equity and the trade's risk, equity moved by their P/L) that tracks the
// peak and the largest drawdown in money and in percent. Each trade's P/L and its units per
// unit of equity sit side by side, worked out once, so the walk has no division. No other
// statistics, no curves, one thread. Same trades, same iterations.
void BM_MonteCarloBaseline(benchmark::State& state) {
  const int trades = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  MarketSystem ms;
  BuildSystem(ms, trades);
  struct Step {
    double profitLoss;
    double unitsPerEquity;
  };
  const double fraction = ms.m_analysis.m_fixedFraction / 100;
  std::vector<Step> steps;
  steps.reserve(static_cast<std::size_t>(trades));
  for (const Trade& t : ms.m_sequence.m_trades)
    steps.push_back({t.m_profitLoss, fraction / t.m_risk});
  const double start = ms.m_analysis.m_startingEquity;
  // The run's own shuffle (the same draws), of a sequence that holds nothing but the order.
  const std::vector<std::int32_t> master = ms.m_sequence.m_order;
  Sequence shuffled;
  shuffled.m_order = master;
  platform::RandomSource rng(0);
  double checksum = 0;
  for (auto _ : state) {
    for (int i = 0; i < iterations; ++i) {
      rng.seed(platform::deriveSeed(1, static_cast<std::uint64_t>(i)));
      std::copy(master.begin(), master.end(), shuffled.m_order.begin());
      shuffled.ShuffleOrder(rng);
      double equity = start, peak = start, drawdown = 0, drawdownPct = 0;
      for (const std::int32_t t : shuffled.m_order) {
        const Step& s = steps[static_cast<std::size_t>(t)];
        equity += std::trunc(equity * s.unitsPerEquity) * s.profitLoss;
        peak = std::max(peak, equity);
        drawdown = std::max(drawdown, peak - equity);
        drawdownPct = std::max(drawdownPct, (peak - equity) / peak);
      }
      checksum += equity + drawdown + drawdownPct;
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["iterations/s"] =
      benchmark::Counter(static_cast<double>(iterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The yardstick of one worker's run that computes what the run computes, written plainly: per
// iteration, the same shuffle (the same draws), then one walk over the trades, one iteration at
// a time, that works out the figures a run reads of each iteration: the final equity; the sized
// trades' count, their sizes' sum, largest and smallest; the wins and losses, their sums in
// money and in percent of the equity before each, the longest runs of each, the largest win and
// loss in both; the deviations of the results in both; and the drawdown episodes: how many, the
// deepest in money and in percent, and the sums of their deepest. Each trade enters while the
// one before it is still open, so it is sized on the equity after the exit two trades back:
// fixed fractional sizing by its division, within the maximum size. Same trades, same
// iterations, one thread; the run's curves, store and merge are not in it.
void BM_MonteCarloBaselineFigures(benchmark::State& state) {
  const int trades = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  MarketSystem ms;
  BuildSystem(ms, trades);
  const Analysis& a = ms.m_analysis;
  const double fraction = a.m_fixedFraction * 0.01;
  const double maxSize = a.m_maxSize;
  const double start = a.m_startingEquity;
  const std::vector<std::int32_t> master = ms.m_sequence.m_order;
  const std::size_t n = master.size();
  Sequence shuffled;
  shuffled.m_order = master;
  std::vector<double> kept(2 * n);  // each sized trade's result and its percent
  platform::RandomSource rng(0);
  double checksum = 0;
  for (auto _ : state) {
    for (int i = 0; i < iterations; ++i) {
      rng.seed(platform::deriveSeed(1, static_cast<std::uint64_t>(i)));
      std::copy(master.begin(), master.end(), shuffled.m_order.begin());
      shuffled.ShuffleOrder(rng);
      double equity = start, twoBack = start, oneBack = start;
      int count = 0, maxUnits = 0, minUnits = std::numeric_limits<int>::max(), wins = 0, losses = 0;
      int winRun = 0, lossRun = 0, longestWins = 0, longestLosses = 0;
      long long sizeSum = 0;
      double tradeSum = 0, tradePctSum = 0, winSum = 0, winPctSum = 0, lossSum = 0, lossPctSum = 0;
      double largestWin = 0, largestWinPct = 0, largestLoss = 0, largestLossPct = 0;
      double peak = start, deepest = 0, worst = 0, worstPct = 0, sumDeepest = 0, sumDeepestPct = 0;
      int episodes = 0;
      bool open = false;
      const auto closeEpisode = [&] {
        const double pct = peak > 0 ? deepest * 100 / peak : 0;
        ++episodes;
        worst = std::max(worst, deepest);
        worstPct = std::max(worstPct, pct);
        sumDeepest += deepest;
        sumDeepestPct += pct;
      };
      for (const std::int32_t index : shuffled.m_order) {
        const Trade& t = ms.m_sequence.m_trades[static_cast<std::size_t>(index)];
        const int size = static_cast<int>(std::clamp(std::trunc(fraction * twoBack / t.m_risk), 0.0, maxSize));
        const double pl = size * t.m_profitLoss;
        const double before = equity;
        equity += pl;
        twoBack = oneBack;
        oneBack = equity;
        if (size != 0) {
          const double pct = before != 0 ? pl * 100 / before : 0;
          kept[2 * static_cast<std::size_t>(count)] = pl;
          kept[2 * static_cast<std::size_t>(count) + 1] = pct;
          ++count;
          sizeSum += size;
          maxUnits = std::max(maxUnits, size);
          minUnits = std::min(minUnits, size);
          tradeSum += pl;
          tradePctSum += pct;
          if (pl > 0) {
            ++wins;
            winSum += pl;
            winPctSum += pct;
          } else {
            ++losses;
            lossSum += pl;
            lossPctSum += pct;
          }
          winRun = pct > 0 ? winRun + 1 : 0;
          lossRun = pct < 0 ? lossRun + 1 : 0;
          longestWins = std::max(longestWins, winRun);
          longestLosses = std::max(longestLosses, lossRun);
          largestWin = std::max(largestWin, pl);
          largestWinPct = std::max(largestWinPct, pct);
          largestLoss = std::min(largestLoss, pl);
          largestLossPct = std::min(largestLossPct, pct);
        }
        if (equity < peak) {
          deepest = std::max(deepest, peak - equity);
          open = true;
        } else {
          if (open) closeEpisode();
          peak = equity;
          deepest = 0;
          open = false;
        }
      }
      if (open) closeEpisode();
      double deviation = 0, deviationPct = 0;
      if (count >= 2) {
        const double mean = tradeSum / count, meanPct = tradePctSum / count;
        double squares = 0, squaresPct = 0;
        for (int k = 0; k < count; ++k) {
          const double d = kept[2 * static_cast<std::size_t>(k)] - mean;
          const double dPct = kept[2 * static_cast<std::size_t>(k) + 1] - meanPct;
          squares += d * d;
          squaresPct += dPct * dPct;
        }
        deviation = std::sqrt(squares / (count - 1));
        deviationPct = std::sqrt(squaresPct / (count - 1));
      }
      checksum += equity + count + static_cast<double>(sizeSum) + maxUnits + minUnits + wins + losses +
                  longestWins + longestLosses + tradeSum + tradePctSum + winSum + winPctSum + lossSum +
                  lossPctSum + largestWin + largestWinPct + largestLoss + largestLossPct + deviation +
                  deviationPct + episodes + worst + worstPct + sumDeepest + sumDeepestPct;
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["iterations/s"] =
      benchmark::Counter(static_cast<double>(iterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// BM_MonteCarloBaseline eight iterations at a time, as the run takes them side by side: the same
// shuffles, then the eight walks in the lanes of the vector path the dispatch takes (QVX_SIMD
// holds it, as for the run), each lane's trades gathered a position at a time. The yardstick of
// one worker's run on that path.
void BM_MonteCarloBaselineLanes(benchmark::State& state) {
  constexpr int kLanes = kMonteCarloLanes;
  const int trades = static_cast<int>(state.range(0));
  const int iterations = static_cast<int>(state.range(1));
  MarketSystem ms;
  BuildSystem(ms, trades);
  const double fraction = ms.m_analysis.m_fixedFraction / 100;
  std::vector<BaselineStep> steps;
  steps.reserve(static_cast<std::size_t>(trades));
  for (const Trade& t : ms.m_sequence.m_trades) steps.push_back({t.m_profitLoss, fraction / t.m_risk});
  const double start = ms.m_analysis.m_startingEquity;
  const std::vector<std::int32_t> master = ms.m_sequence.m_order;
  const std::size_t n = master.size();
  std::vector<std::int32_t> orders(n * kLanes);
  platform::RandomSource rng(0);
  double checksum = 0;
  for (auto _ : state) {
    for (int i = 0; i < iterations; i += kLanes) {
      for (int l = 0; l < kLanes; ++l) {
        rng.seed(platform::deriveSeed(1, static_cast<std::uint64_t>(i + l)));
        std::int32_t* const order = orders.data() + static_cast<std::size_t>(l) * n;
        std::copy(master.begin(), master.end(), order);
        Sequence::ShuffleEntries(order, n, rng);
      }
      checksum += baselinelanes::WalkLanes(steps.data(), orders.data(), n, n, start);
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["iterations/s"] =
      benchmark::Counter(static_cast<double>(iterations) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.SetLabel(platform::simdPathName(platform::simdPath()));
}

// The floor that the store of per-position equity sets under a run of 10,000 trades and 10,000
// iterations: its 800 MB mapped fresh, as a run maps it, and written once by one thread or by
// one per processor, each its own part. The system hands out and zero-fills every page on its
// first write, which no run of that size escapes; on a virtual machine the host may also have
// to back each page first, the cost of which varies with its own load. Run each case in a
// process of its own: pages that the process has released come back to it without that cost.
void BM_MonteCarloStoreFirstWrite(benchmark::State& state) {
  const std::size_t bytes = std::size_t{10000} * 10000 * sizeof(double);
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0)) : platform::processorCount();
  for (auto _ : state) {
    platform::LargeBuffer store(bytes);
    char* const data = store.as<char>();
    const std::size_t share = bytes / static_cast<std::size_t>(threads);
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
      writers.emplace_back([data, share, t] { std::memset(data + share * static_cast<std::size_t>(t), 1, share); });
    for (auto& w : writers) w.join();
    benchmark::DoNotOptimize(data[bytes - 1]);
  }
  state.counters["threads"] = threads;
}

void MonteCarloCases(benchmark::internal::Benchmark* b) {
  for (int trades : {1000, 10000, 100000})
    for (int iterations : {1000, 10000})
      for (int workers : {1, 0}) b->Args({trades, iterations, workers});
  // Few iterations on many positions: the store as large as 10,000 x 10,000's, the work of the
  // iterations side by side kept light.
  b->Args({1000000, 100, 0});
}

}  // namespace

BENCHMARK(BM_MonteCarlo)
    ->ArgNames({"trades", "iterations", "workers"})
    ->Apply(MonteCarloCases)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The systems with margins or stock costs also one iteration at a time (side:0), as they ran
// before the lanes took them.
void MethodCases(benchmark::internal::Benchmark* b) {
  const int count = static_cast<int>(std::size(kMethodCases));
  // Cases that once ran one iteration at a time run that way too (side:0).
  const auto once = [](const MethodCase& c) { return c.market != kFutures || c.records || c.rule != 0; };
  for (int i = 0; i < count; ++i) {
    b->Args({i, 10000, 2000, 1, 1});
    if (once(kMethodCases[i])) b->Args({i, 10000, 2000, 1, 0});
  }
  for (int method : {kSizingFixedRisk, kSizingFixedUnits, kSizingFixedRatio, kSizingNone, kSizingPercentEquity})
    for (int i = 0; i < count; ++i)
      if (kMethodCases[i].method == method && !once(kMethodCases[i])) b->Args({i, 1000000, 100, 0, 1});
  for (int i = 0; i < count; ++i)
    if (kMethodCases[i].method == kSizingFixedRisk && once(kMethodCases[i]))
      for (int side : {1, 0}) b->Args({i, 1000000, 100, 0, side});
}

BENCHMARK(BM_MonteCarloMethod)
    ->ArgNames({"method", "trades", "iterations", "workers", "side"})
    ->Apply(MethodCases)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void SettingCases(benchmark::internal::Benchmark* b) {
  for (int sideBySide : {1, 0})
    for (int i = 0; i < static_cast<int>(std::size(kSettingCases)); ++i) b->Args({i, 10000, 2000, 1, sideBySide});
  for (int i = 0; i < static_cast<int>(std::size(kSettingCases)); ++i) b->Args({i, 1000000, 100, 0, 1});
}

BENCHMARK(BM_MonteCarloSetting)
    ->ArgNames({"setting", "trades", "iterations", "workers", "side_by_side"})
    ->Apply(SettingCases)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MonteCarloBaseline)
    ->ArgNames({"trades", "iterations"})
    ->Args({10000, 10000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MonteCarloBaselineFigures)
    ->ArgNames({"trades", "iterations"})
    ->Args({10000, 10000})
    ->Args({10000, 2000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MonteCarloBaselineLanes)
    ->ArgNames({"trades", "iterations"})
    ->Args({10000, 10000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_MonteCarloStoreFirstWrite)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
