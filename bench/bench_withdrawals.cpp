/*
 * Measures regenerating the periodic withdrawals of a long trade history, and two ways of removing
 * them. Each benchmark builds its own system, whose setup already generates one set of
 * withdrawals. The rebuild works on that system in place, so each iteration starts from the result
 * of the one before, while the two removal benchmarks strip a fresh copy of the sequence each
 * time.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/calc/marketsystem.h"

namespace {

// 100,000 dated trades over about 1,000 weeks, with weekly withdrawals already generated.
void makeSystem(MarketSystem& ms, int n) {
  Sequence& s = ms.m_sequence;
  s.Resize(0, 0, n);
  // Days between trades: 100,000 trades give 7000 / 100000 = 0.07, about 100 trades a week.
  const double days = 7.0 * 1000 / n;
  for (int i = 0; i < n; ++i)
    s.SetNextTrade({.profitLoss = i % 7 - 3.0,
                    .hasProfitLoss = true,
                    .size = 1,
                    .entryPrice = 100,
                    .hasEntryPrice = true,
                    .entryDate = platform::OleDate(40000 + i * days),
                    .exitPrice = 101,
                    .hasExitPrice = true,
                    .exitDate = platform::OleDate(40000.01 + i * days),
                    .direction = 1,
                    .symbol = "ES"});
  s.m_hasDates = 1;
  s.SetRange(0, n - 1);
  ms.SizeWorkArrays(n);
  Analysis& a = ms.m_analysis;
  a.m_withdrawalsOn = 1;
  a.m_withdrawalPeriod = kWithdrawalWeek;
  a.m_withdrawalAmount = 100;
  ms.RebuildPeriodicWithdrawals();
}

}  // namespace

// Setup OK after the withdrawal amount changed: every generated trade is replaced.
static void BM_RebuildWeeklyWithdrawals(benchmark::State& state) {
  MarketSystem ms;
  makeSystem(ms, static_cast<int>(state.range(0)));
  double amount = 100;
  for (auto _ : state) {
    // The amount grows by 1 each time, 101 first, so no iteration repeats the amount already in
    // place.
    ms.m_analysis.m_withdrawalAmount = (amount += 1);
    benchmark::DoNotOptimize(ms.RebuildPeriodicWithdrawals());
  }
  state.counters["trades"] = ms.m_sequence.m_tradeCount;
}
BENCHMARK(BM_RebuildWeeklyWithdrawals)->Arg(100000)->Unit(benchmark::kMillisecond);

// The removal step alone, one DeleteTrade per generated trade, for comparison with the pass.
static void BM_DeleteWithdrawalsOneByOne(benchmark::State& state) {
  MarketSystem ms;
  makeSystem(ms, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    // Deletion uses up the withdrawals, so each iteration needs a new copy, made off the clock.
    Sequence s = ms.m_sequence;
    state.ResumeTiming();
    for (int i = 0; i < s.m_tradeCount;) {
      // DeleteTrade counts from 1, hence i + 1; i stays put because the next trade moves into the
      // gap.
      if (s.m_trades[static_cast<std::size_t>(i)].m_isFixed) s.DeleteTrade(i + 1);
      else ++i;
    }
    benchmark::DoNotOptimize(s.m_tradeCount);
  }
}
BENCHMARK(BM_DeleteWithdrawalsOneByOne)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_DeleteWithdrawalsInOnePass(benchmark::State& state) {
  MarketSystem ms;
  makeSystem(ms, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Sequence s = ms.m_sequence;
    // One mark per trade, by index, filled in untimed so that only the deletion is measured.
    std::vector<char> marks(s.m_trades.size(), 0);
    for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = static_cast<char>(s.m_trades[i].m_isFixed != 0);
    state.ResumeTiming();
    s.DeleteTrades(marks);
    benchmark::DoNotOptimize(s.m_tradeCount);
  }
}
BENCHMARK(BM_DeleteWithdrawalsInOnePass)->Arg(100000)->Unit(benchmark::kMillisecond);
