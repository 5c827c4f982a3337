// The report writers over 1,000, 10,000 and 100,000 trades: the equity table and the trade data
// (one line per trade), the dependency report with one window per trade, and the fixed-size
// sections, which must not grow with the trades.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/benchtrades.h"
#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "reports/marketsystemreports.h"

namespace {

// n dated futures trades with prices and symbols, sized by one equity pass.
MarketSystem& System(int n) {
  static std::vector<std::pair<int, std::unique_ptr<MarketSystem>>> made;
  for (auto& [count, ms] : made)
    if (count == n) return *ms;
  auto ms = std::make_unique<MarketSystem>();
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> pl(-900, 1000);
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Trade& t = trades[static_cast<std::size_t>(i)];
    t.m_profitLoss = pl(gen);
    t.m_hasProfitLoss = 1;
    t.m_risk = 400;
    t.m_hasRisk = 1;
    t.m_entryPrice = 1000 + i % 97;
    t.m_exitPrice = t.m_entryPrice + t.m_profitLoss / 50;
    t.m_hasEntryPrice = t.m_hasExitPrice = 1;
    t.m_symbol = i % 3 ? "ES" : "C:\\futures\\NQ";
    t.m_direction = i % 2 ? 1 : -1;
    t.m_exitDate = platform::OleDate(40000 + i * 0.5);
    t.m_entryDate = platform::OleDate(40000 + i * 0.5 - 1.3);
  }
  LoadDatedTrades(*ms, std::move(trades));
  ms->m_info.displayLcid = 1033;
  Analysis& a = ms->m_analysis;
  a.m_startingEquity = 1000000;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 1;
  a.m_maxSize = 1000000;
  int missing = 0;
  ms->CalcEquity(missing);
  // The runs test result of one window per trade.
  a.m_dependencyDone = 1;
  a.m_dependencyWindowsOn = 1;
  a.m_dependencyWindowLength = 30;
  a.m_dependencyWindowCount = n;
  a.m_windowDependency.assign(static_cast<std::size_t>(n), 1);
  a.m_windowConfidence.assign(static_cast<std::size_t>(n), 97.125);
  made.emplace_back(n, std::move(ms));
  return *made.back().second;
}

template <void (*Write)(ReportMarkup&, const MarketSystem&)>
void BM_PerTradeWriter(benchmark::State& state) {
  const MarketSystem& ms = System(static_cast<int>(state.range(0)));
  ReportMarkup lines;
  for (auto _ : state) {
    Write(lines, ms);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void WriteDependency(ReportMarkup& lines, const MarketSystem& ms) { WriteDependencyReport(lines, ms); }

void BM_EquityTable(benchmark::State& s) { BM_PerTradeWriter<WriteEquityTable>(s); }
void BM_TradeDataReport(benchmark::State& s) { BM_PerTradeWriter<WriteTradeDataReport>(s); }
void BM_DependencyReport(benchmark::State& s) { BM_PerTradeWriter<WriteDependency>(s); }
BENCHMARK(BM_EquityTable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TradeDataReport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DependencyReport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One line per period: about 140,000 lines over 100,000 trades of half a day each.
void BM_ReturnsReport(benchmark::State& s) { BM_PerTradeWriter<WriteReturnsReport>(s); }
BENCHMARK(BM_ReturnsReport)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The sections of fixed size: settings, performance, optimisation, Monte Carlo and significance
// test together.
void BM_FixedSections(benchmark::State& state) {
  const MarketSystem& ms = System(static_cast<int>(state.range(0)));
  QVX2ChartFormat format;
  ReportMarkup lines;
  for (auto _ : state) {
    WriteSettingsReport(lines, "Bench", ms, format);
    WritePerformanceReport(lines, ms);
    WriteOptimizationReport(lines, "Bench", ms, format);
    WriteMonteCarloReport(lines, "Bench", ms, format);
    WriteSignificanceReport(lines, ms);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_FixedSections)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
