#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "bench/benchtrades.h"
#include "engine/calc/marketsystem.h"

namespace {

// n overlapping dated futures trades in exit order, each with a risk, under fixed fractional
// sizing with the equity-curve stop rule on and a margin per contract.
void MakeSystem(MarketSystem& ms, int n) {
  LoadDatedTrades(ms, OverlappingRiskTrades(n));

  Analysis& a = ms.m_analysis;
  a.m_startingEquity = 100000;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 2;
  a.m_futuresMargin = 2000;
  a.m_futuresCommission = 5;
  a.m_maxSize = 1000000;
  a.m_maLength = 20;
  a.m_eqStopOn = 1;
  a.m_eqStopBelow = 1;
}

}  // namespace

// The whole equity pass, statistics included, as every Monte Carlo iteration and every
// optimiser evaluation runs it. Items are trades: the time per item must stay flat as the list
// grows.
static void BM_EquityPassFixedFractionalWithCurveRule(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  ms.CalcLargestLoss();
  int missing = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ms.CalcEquity(missing));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EquityPassFixedFractionalWithCurveRule)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// The one-unit figures the recalculation computes before each pass.
static void BM_KellyAndOptimalF(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  for (auto _ : state) ms.CalcKellyAndOptimalF();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_KellyAndOptimalF)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The first pass after the trades were read: everything a pass keeps from one run to the next
// (the sorted events, the dates, the rows of the positions, the statistics' calendar) is built
// here. Compare with the pass above, which runs on a system that has passed before.
static void BM_FirstEquityPassAfterLoading(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto ms = std::make_unique<MarketSystem>();
    MakeSystem(*ms, n);
    ms->CalcLargestLoss();
    int missing = 0;
    state.ResumeTiming();
    benchmark::DoNotOptimize(ms->CalcEquity(missing));
    state.PauseTiming();
    ms.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstEquityPassAfterLoading)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The one-unit statistics a recalculation computes before its pass: largest loss, Kelly
// percentage, optimal f and one-unit drawdown.
static void BM_OneUnitStatistics(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OneUnitStatistics)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
