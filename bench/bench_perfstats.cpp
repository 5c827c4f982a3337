#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>

#include "bench/benchtrades.h"
#include "engine/calc/marketsystem.h"
#include "platform/oledate.h"

namespace {

// n dated one-unit trades, one exit a day from 2 January 2000, long and short alternating,
// with a positive drift so the account never runs dry; fixed size of 2 units, futures with a
// flat commission per trade. With `predictable`, the results repeat every four trades (three
// winners and a loser) instead of falling at random.
void LoadTrades(MarketSystem& ms, int n, bool predictable = false) {
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  const double firstDay = platform::OleDate::fromCivil(2000, 1, 2).value();
  std::uint32_t seed = 2024;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    Trade& t = trades[static_cast<std::size_t>(i)];
    t.m_profitLoss = predictable ? (i % 4 == 3 ? -1000.0 : 800.0)
                                 : static_cast<double>(seed >> 20) - 1900.0;
    t.m_hasProfitLoss = 1;
    t.m_risk = 500;
    t.m_hasRisk = 1;
    t.m_size = 1;
    t.m_direction = i % 2 == 0 ? 1 : -1;
    t.m_entryDate = platform::OleDate(firstDay + i - 0.5);
    t.m_exitDate = platform::OleDate(firstDay + i + 0.25);
  }
  LoadDatedTrades(ms, std::move(trades), 1);
  Analysis& a = ms.m_analysis;
  a.m_startingEquity = 1e6;
  a.m_vehicle = 0;
  a.m_futuresCommission = 5;
  a.m_commissionPerTrade = 1;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 2;
}

// The recalculation a user waits for after a change of settings: equity pass with every
// statistic, long and short records and the period tables (one trade a day, so the daily table
// has a row per trade).
// Items are trades: the time per item should stay flat from 1,000 to 1,000,000 trades. The
// first pass, which works the calendar and the event order out, runs before the timing.
void BM_EquityPassFullStatistics(benchmark::State& state) {
  MarketSystem ms;
  LoadTrades(ms, static_cast<int>(state.range(0)));
  int missing = 0;
  ms.CalcEquity(missing);
  for (auto _ : state) benchmark::DoNotOptimize(ms.CalcEquity(missing));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EquityPassFullStatistics)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
// Fixed pass counts, for counting instructions where wall times are not to be trusted: the
// difference between the two runs is ten warm passes (bench/README.md).
BENCHMARK(BM_EquityPassFullStatistics)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EquityPassFullStatistics)->Arg(10000)->Iterations(15)->Unit(benchmark::kMillisecond);

// What makes the full recalculation grow with the list, one cause at a time: results that
// fall at random (with `predictable`, they repeat every four trades and every jump on a
// result is predicted at any length; with random results the processor learns a short list's
// sequence from the passes before and not a long one's), and trades edited before each pass
// (`edited`: the pass reads every 168-byte record again, as the first one after an edit does;
// without, it takes the rows and dates of the pass before).
void BM_EquityPassGrowthCauses(benchmark::State& state) {
  MarketSystem ms;
  LoadTrades(ms, static_cast<int>(state.range(0)), state.range(1) != 0);
  const bool edited = state.range(2) != 0;
  int missing = 0;
  ms.CalcEquity(missing);
  for (auto _ : state) {
    if (edited) ms.m_sequence.m_trades.Edit();
    benchmark::DoNotOptimize(ms.CalcEquity(missing));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EquityPassGrowthCauses)
    ->ArgNames({"trades", "predictable", "edited"})
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A Monte Carlo or optimiser evaluation: the same pass with only the figures those read.
void BM_EquityPassCoreStatistics(benchmark::State& state) {
  MarketSystem ms;
  LoadTrades(ms, static_cast<int>(state.range(0)));
  ms.LeaveOutOfStats(StatsLeftOut::kDirectionsAndPeriods);
  int missing = 0;
  for (auto _ : state) benchmark::DoNotOptimize(ms.CalcEquity(missing));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EquityPassCoreStatistics)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The statistics pass alone on the arrays of one equity pass.
void BM_StatisticsPassAlone(benchmark::State& state) {
  MarketSystem ms;
  LoadTrades(ms, static_cast<int>(state.range(0)));
  int missing = 0;
  ms.CalcEquity(missing);
  for (auto _ : state) {
    ms.CalcPerfStats(1);
    benchmark::DoNotOptimize(ms.m_analysis.m_statsAll.m_netProfit);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StatisticsPassAlone)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
