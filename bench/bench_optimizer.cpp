// The sizing optimiser on 10,000 dated trades: a refining search over all trades, and over
// sliding windows on one thread and on every processor; fixed size by both searches, for futures
// and for stocks, with the optimum above the first step of the range and below it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <numeric>
#include <random>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/calc/sizingoptimizer.h"

namespace {

// n dated trades of fixed-risk sizing, some overlapping, with a small positive edge; `scale`
// divides the one-unit results (1: a futures contract; 100: a share).
void LoadSystem(MarketSystem& ms, int n, double scale = 1) {
  std::mt19937 gen(5);
  std::normal_distribution<double> pl(15 / scale, 120 / scale);
  Sequence& s = ms.m_sequence;
  s.Resize(0, 0, n);
  for (int i = 0; i < n; ++i) {
    const double exit = 40000 + i;
    const double entry = exit - (i % 5 == 0 ? 2.5 : 0.5);
    s.SetNextTrade({.profitLoss = pl(gen),
                    .hasProfitLoss = true,
                    .risk = 100,
                    .size = 1,
                    .entryDate = platform::OleDate(entry),
                    .exitDate = platform::OleDate(exit),
                    .direction = 1,
                    .symbol = "ES"});
  }
  s.m_hasDates = 1;
  s.m_order.resize(static_cast<std::size_t>(n));
  std::iota(s.m_order.begin(), s.m_order.end(), 0);
  s.m_orderLength = n;
  s.m_firstTrade = 0;
  s.m_lastTrade = n - 1;
  ms.SizeWorkArrays(n);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 1;
  a.m_startingEquity = 100000;
  a.m_optObjective = kObjectiveNetProfit;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = 30;
}

std::atomic<long long> g_evaluations{0};

// What the optimiser runs by itself for an equity-pass objective (an equity pass with the
// core statistics), counted.
void EquityPassTrial(MarketSystem& s) {
  ++g_evaluations;
  int missing = 0;
  s.CalcEquity(missing);
}

// Optimises over all trades once per iteration; whether an optimum was found.
bool RunOverAllTrades(benchmark::State& state, MarketSystem& ms) {
  SizingOptimizerOptions options;
  options.runTrial = EquityPassTrial;
  bool found = false;
  g_evaluations = 0;
  for (auto _ : state) {
    found = SizingOptimizer(ms).Run(options).found();
    benchmark::DoNotOptimize(found);
  }
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(g_evaluations.load()), benchmark::Counter::kAvgIterations);
  state.counters["found"] = found ? 1 : 0;
  return found;
}

}  // namespace

static void BM_OptimizeAllTrades(benchmark::State& state) {
  MarketSystem ms;
  LoadSystem(ms, static_cast<int>(state.range(0)));
  RunOverAllTrades(state, ms);
}
BENCHMARK(BM_OptimizeAllTrades)->Arg(10000)->Unit(benchmark::kMillisecond);

// Windows of state.range(1) trades; state.range(2) threads (0: every processor).
static void BM_OptimizeSlidingWindows(benchmark::State& state) {
  MarketSystem ms;
  LoadSystem(ms, static_cast<int>(state.range(0)));
  ms.m_analysis.m_optSliding = 1;
  ms.m_analysis.m_optWindow = static_cast<int>(state.range(1));
  SizingOptimizerOptions options;
  options.runTrial = EquityPassTrial;
  options.windowThreads = static_cast<int>(state.range(2));
  bool found = false;
  g_evaluations = 0;
  for (auto _ : state) {
    found = SizingOptimizer(ms).Run(options).found();
    benchmark::DoNotOptimize(found);
  }
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(g_evaluations.load()), benchmark::Counter::kAvgIterations);
  state.counters["found"] = found ? 1 : 0;
  state.counters["windows"] = ms.m_analysis.m_optWindowCount;
}
BENCHMARK(BM_OptimizeSlidingWindows)
    ->Args({10000, 9900, 1})
    ->Args({10000, 9900, 0})
    ->Args({10000, 500, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Fixed size over all trades: state.range(1) 1 for the exhaustive search, state.range(2) 1 for
// stocks (a limit of 1,000,000 shares, steps of 1,000) rather than futures (5,000 contracts,
// steps of 5), state.range(3) ten times the drawdown limit in percent: 30 % puts the optimum
// above the first step, 3 % below it.
static void BM_OptimizeFixedSize(benchmark::State& state) {
  const bool stocks = state.range(2) != 0;
  MarketSystem ms;
  LoadSystem(ms, static_cast<int>(state.range(0)), stocks ? 100 : 1);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 1;
  a.m_vehicle = stocks ? 1 : 0;
  a.m_maxSize = stocks ? 1000000 : 5000;
  a.m_optExhaustive = static_cast<int>(state.range(1));
  a.m_optMaxDDPct = static_cast<double>(state.range(3)) / 10;
  const bool found = RunOverAllTrades(state, ms);
  state.counters["size"] = found ? a.m_optimData[kSizingFixedUnits].m_optimalParam1 : 0;
}
BENCHMARK(BM_OptimizeFixedSize)
    ->ArgNames({"trades", "exhaustive", "stocks", "ddx10"})
    ->Args({10000, 0, 0, 300})
    ->Args({10000, 1, 0, 300})
    ->Args({10000, 0, 0, 30})
    ->Args({10000, 1, 0, 30})
    ->Args({10000, 0, 1, 300})
    ->Args({10000, 1, 1, 300})
    ->Args({10000, 0, 1, 30})
    ->Args({10000, 1, 1, 30})
    ->Unit(benchmark::kMillisecond);
