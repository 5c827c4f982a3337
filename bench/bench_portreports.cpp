#include <benchmark/benchmark.h>

#include "bench/benchportfolio.h"
#include "engine/model/chartformat.h"
#include "engine/calc/portfolio.h"
#include "reports/portreports.h"

// The portfolio equity table of five members after a pass, at 1,000 to 100,000 combined
// positions: one row of 18 formatted cells per position. Items are positions.
static void BM_PortfolioEquityTable(benchmark::State& state) {
  Portfolio pf;
  const int members = 5;
  const int positions = static_cast<int>(state.range(0));
  MakePortfolio(pf, members, positions / members);
  int code = 0;
  pf.CalcEquity(code);
  ReportMarkup lines;
  for (auto _ : state) {
    WritePortfolioEquityTable(pf, lines);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations() * positions);
}
BENCHMARK(BM_PortfolioEquityTable)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The correlation table of 20 members with every pair recorded.
static void BM_PortfolioCorrelationTable(benchmark::State& state) {
  Portfolio pf;
  MakePortfolio(pf, 20, 10);
  for (int i = 0; i < 20; ++i)
    for (int j = i + 1; j < 20; ++j) pf.m_correlations.push_back({0.01 * (i - j), i, j});
  ReportMarkup lines;
  for (auto _ : state) {
    WritePortfolioCorrelationTable(pf, lines);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_PortfolioCorrelationTable)->Unit(benchmark::kMicrosecond);

// The sections with member tables and the performance and return tables, on five members of
// 2,000 trades each after a pass.
static void BM_PortfolioOtherSections(benchmark::State& state) {
  Portfolio pf;
  MakePortfolio(pf, 5, 2000);
  int code = 0;
  pf.CalcEquity(code);
  pf.m_optData.Reset(5);
  pf.m_optData.m_memberMethod.assign(5, kSizingFixedRisk);
  PortChartFormat format;
  ReportMarkup lines;
  for (auto _ : state) {
    WritePortfolioSettingsReport("Bench", pf, format, lines);
    WritePortfolioPerformanceReport(pf, lines);
    WritePortfolioReturnsReport(pf, lines);
    WritePortfolioOptimizationReport("Bench", pf, format, lines);
    WritePortfolioMonteCarloReport("Bench", pf, format, lines);
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_PortfolioOtherSections)->Unit(benchmark::kMicrosecond);
