#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/model/sequence.h"

namespace {

// n dated trades in exit order; every 50th is a fixed withdrawal.
Sequence makeSequence(int n) {
  Sequence s;
  s.Resize(0, 0, n);
  for (int i = 0; i < n; ++i)
    s.SetNextTrade({.profitLoss = i % 7 - 3.0,
                    .hasProfitLoss = true,
                    .risk = -2,
                    .size = 1,
                    .entryPrice = 100,
                    .hasEntryPrice = true,
                    .entryDate = platform::OleDate(40000 + i * 0.25),
                    .exitPrice = 101,
                    .hasExitPrice = true,
                    .exitDate = platform::OleDate(40000.1 + i * 0.25),
                    .direction = 1,
                    .symbol = "ES"});
  s.m_hasDates = 1;
  for (int i = 0; i < n; i += 50) s.m_trades.Edit()[i].m_isFixed = 1;
  return s;
}

std::vector<Trade> tradesToAdd(int n, bool inDateOrder) {
  std::mt19937 gen(11);
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double day = inDateOrder ? 40000 + i * 0.25 : 40000 + static_cast<double>(gen() % 200000) * 0.25;
    trades[i].m_exitDate = platform::OleDate(day);
    trades[i].m_entryDate = platform::OleDate(day - 1);
    trades[i].m_profitLoss = 1;
  }
  return trades;
}

}  // namespace

// One Monte Carlo step of a market system: shuffle the order and put the fixed trades back.
static void BM_SequenceRandomize(benchmark::State& state) {
  Sequence s = makeSequence(static_cast<int>(state.range(0)));
  platform::RandomSource rng(1);
  for (auto _ : state) {
    s.Randomize(0, 0, rng);
    benchmark::DoNotOptimize(s.m_order.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SequenceRandomize)->Arg(1000)->Arg(10000)->Arg(100000);

// The restore alone, on a freshly shuffled order each time.
static void BM_SequenceRestoreFixedTrades(benchmark::State& state) {
  Sequence s = makeSequence(static_cast<int>(state.range(0)));
  platform::RandomSource rng(2);
  for (auto _ : state) {
    state.PauseTiming();
    s.ShuffleOrder(rng);
    state.ResumeTiming();
    s.RestoreFixedTrades();
    benchmark::DoNotOptimize(s.m_order.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SequenceRestoreFixedTrades)->Arg(1000)->Arg(10000)->Arg(100000);

// Entering trades one at a time: in date order (withdrawals, trade entry) and in random date order.
static void BM_SequenceAddTrade(benchmark::State& state) {
  const auto trades = tradesToAdd(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    Sequence s;
    for (const Trade& t : trades) s.AddTrade(t);
    benchmark::DoNotOptimize(s.m_trades.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SequenceAddTrade)
    ->Args({1000, 1})->Args({10000, 1})->Args({100000, 1})
    ->Args({1000, 0})->Args({10000, 0})->Args({30000, 0})
    ->Unit(benchmark::kMillisecond);

// The same trades added in one call.
static void BM_SequenceAddTrades(benchmark::State& state) {
  const auto trades = tradesToAdd(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    Sequence s;
    s.AddTrades(trades);
    benchmark::DoNotOptimize(s.m_trades.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SequenceAddTrades)
    ->Args({1000, 1})->Args({10000, 1})->Args({100000, 1})
    ->Args({1000, 0})->Args({10000, 0})->Args({100000, 0})
    ->Unit(benchmark::kMillisecond);

// A thousand withdrawals filed into a 100,000-trade history, one call each and all at once.
static void BM_SequenceAddWithdrawals(benchmark::State& state) {
  const Sequence base = makeSequence(100000);
  std::vector<Trade> withdrawals(1000);
  for (int i = 0; i < 1000; ++i) {
    withdrawals[i].m_exitDate = platform::OleDate(40000.05 + i * 25.0);
    withdrawals[i].m_tradeType = kTradeAmountAddWithdraw;
    withdrawals[i].m_isFixed = 1;
  }
  for (auto _ : state) {
    state.PauseTiming();
    Sequence s = base;
    state.ResumeTiming();
    if (state.range(0)) {
      s.AddTrades(withdrawals);
    } else {
      for (const Trade& t : withdrawals) s.AddTrade(t);
    }
    benchmark::DoNotOptimize(s.m_trades.data());
  }
}
BENCHMARK(BM_SequenceAddWithdrawals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
