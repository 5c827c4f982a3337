// The equity table windows on 100,000 positions: a refresh with the first screen of the table,
// and a heading click (keys, sort, first screen again). Market system of 100,000 trades;
// portfolio of 5 members of 20,000 trades each. Also Export Analysis Report of a market system
// of 100,000 trades and of that portfolio, equity tables included (goal: under 1 s each), and of
// 1,000,000 trades with the longest time the export goes without looking at the user interface.
// Save to File of the equity table window on 100,000 rows, from the file chosen to the file in
// place, with the longest time its bar stood still.
#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <random>

#include "app/equitytabledialogs.h"
#include "app/equitytablemodel.h"
#include "app/portfoliodocument.h"
#include "app/marketsystemdocument.h"
#include "platform/uiservices.h"
#include "bench/benchportfolio.h"
#include "bench/benchtrades.h"
#include "engine/model/chartformat.h"

namespace {

void MakeSystem(MarketSystem& ms, int n) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> pl(-900, 1000);
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  const char* symbols[] = {"ES", "NQ", "CL", "GC", "ZB"};
  for (int i = 0; i < n; ++i) {
    Trade& t = trades[static_cast<std::size_t>(i)];
    t.m_profitLoss = pl(gen);
    t.m_hasProfitLoss = 1;
    t.m_risk = 400;
    t.m_hasRisk = 1;
    t.m_direction = i % 2 ? 1 : -1;
    t.m_symbol = symbols[i % 5];
    t.m_exitDate = platform::OleDate(40000 + i * 0.5);
    t.m_entryDate = platform::OleDate(40000 + i * 0.5 - 1.3);
  }
  LoadDatedTrades(ms, std::move(trades));
  ms.m_info.displayLcid = 0x0409;
  ms.m_analysis.m_startingEquity = 1000000;
  ms.m_analysis.m_futuresMargin = 2000;
  int missing = 0;
  ms.CalcEquity(missing);
}

// The view as the window shows it: fixed row heights, a first screen painted.
struct Screen {
  explicit Screen(QAbstractItemModel* model) {
    view.setModel(model);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(20);
    view.resize(800, 420);
  }
  void paint() { benchmark::DoNotOptimize(view.grab()); }
  QTableView view;
};

void BM_MarketSystemTableOpen(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  QVX2ChartFormat format;
  EquityTableSort sort;
  TradeViewModel model(sort);
  Screen screen(&model);
  for (auto _ : state) {
    model.RefreshTable(&ms, &ms, &format);
    screen.paint();
  }
}

void BM_MarketSystemHeadingClick(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  QVX2ChartFormat format;
  EquityTableSort sort;
  TradeViewModel model(sort);
  Screen screen(&model);
  model.RefreshTable(&ms, &ms, &format);
  int column = 0;
  for (auto _ : state) {
    model.sortByColumn(1 + column++ % 15);
    screen.paint();
  }
}

void BM_PortfolioTableOpen(benchmark::State& state) {
  Portfolio pf;
  MakePortfolio(pf, 5, static_cast<int>(state.range(0)));
  int code = 0;
  pf.CalcEquity(code);
  PortChartFormat format;
  EquityTableSort sort;
  PortTradeViewModel model(sort);
  Screen screen(&model);
  for (auto _ : state) {
    model.RefreshTable(&pf, &pf, &format);
    screen.paint();
  }
}

void BM_PortfolioHeadingClick(benchmark::State& state) {
  Portfolio pf;
  MakePortfolio(pf, 5, static_cast<int>(state.range(0)));
  int code = 0;
  pf.CalcEquity(code);
  PortChartFormat format;
  EquityTableSort sort;
  PortTradeViewModel model(sort);
  Screen screen(&model);
  model.RefreshTable(&pf, &pf, &format);
  int column = 0;
  for (auto _ : state) {
    model.sortByColumn(1 + column++ % 16);
    screen.paint();
  }
}

// Saves every export to one file, replacing it without asking, and keeps the longest stretch of
// the export in which the user interface was not looked at (no progress report): how long the
// window would go without painting, and a Cancel without being seen.
class ExportTarget final : public platform::UiServices {
 public:
  explicit ExportTarget(std::string path) : m_path(std::move(path)) {}
  // Counted from the export's progress on: the file dialog and the replace question come before.
  void beginProgress(const std::string&) override {
    m_last = m_moved = Clock::now();
    m_bar = -1;
  }
  bool progress(double done) override {
    note();
    ++reports;
    // The bar stands still while the reports do not move it.
    const Clock::time_point now = Clock::now();
    if (done > m_bar) {
      longestStandMs = std::max(longestStandMs, std::chrono::duration<double, std::milli>(now - m_moved).count());
      m_moved = now;
      m_bar = done;
    }
    return true;
  }
  void endProgress() override { note(); }

  double longestPauseMs = 0;
  double longestStandMs = 0;
  int reports = 0;
  platform::MessageResult showMessage(const std::string&, platform::MessageButtons, platform::MessageIcon) override {
    return platform::MessageResult::Yes;
  }
  std::optional<std::string> chooseFileToOpen(const platform::FileChoice&) override { return std::nullopt; }
  std::optional<std::string> chooseFileToSave(const platform::FileChoice&) override { return m_path; }
  void beginWaitCursor() override {}
  void endWaitCursor() override {}
  void yield() override {}
  bool copyTextToClipboard(const std::string&) override { return true; }
  bool chooseTradeFileFormat(const std::string&, TradeFileFormat&, bool, std::uint32_t&, std::uint32_t) override {
    return false;
  }

 private:
  using Clock = std::chrono::steady_clock;
  void note() {
    const Clock::time_point now = Clock::now();
    longestPauseMs = std::max(longestPauseMs, std::chrono::duration<double, std::milli>(now - m_last).count());
    m_last = now;
  }

  std::string m_path;
  Clock::time_point m_last = Clock::now();
  Clock::time_point m_moved = Clock::now();
  double m_bar = -1;
};

void BM_ExportAnalysisReport(benchmark::State& state) {
  MarketSystemDocument doc;
  MakeSystem(doc.m_system, static_cast<int>(state.range(0)));
  doc.m_system.m_analysis.m_optimData[kSizingFixedRisk].m_valid = 1;
  const std::string file = state.range(1) ? "qvx_bench_export.csv" : "qvx_bench_export.txt";
  ExportTarget target(file);
  platform::ScopedUi scoped(target);
  for (auto _ : state) doc.OnExportReport();
  state.counters["longest_pause_ms"] = target.longestPauseMs;
  state.counters["reports"] = target.reports / static_cast<double>(state.iterations());
  std::remove(file.c_str());
}

// Save to File of the equity table window (tab-delimited): the report made, parsed, written and put
// in place.
void BM_EquityTableSaveToFile(benchmark::State& state) {
  MarketSystemDocument doc;
  MakeSystem(doc.m_system, static_cast<int>(state.range(0)));
  EquityTableSort sort;
  TradeViewDialog dialog([](int) {}, nullptr, &sort, [&doc] { return EquityTableSourceOf(doc); });
  if (!dialog.CreateModeless()) state.SkipWithError("no equity table window");
  ExportTarget target("qvx_bench_equitytable.txt");
  platform::ScopedUi scoped(target);
  for (auto _ : state) dialog.OnSaveToFile();
  state.counters["longest_stand_ms"] = target.longestStandMs;
  std::remove("qvx_bench_equitytable.txt");
}

// The same for a portfolio of 5 members of 20,000 trades each.
void BM_ExportPortfolioAnalysisReport(benchmark::State& state) {
  PortfolioDocument doc;
  MakePortfolio(doc.m_portfolio, 5, static_cast<int>(state.range(0)));
  int code = 0;
  doc.m_portfolio.CalcEquity(code);
  ExportTarget target("qvx_bench_port_export.txt");
  platform::ScopedUi scoped(target);
  for (auto _ : state) doc.OnExportReport();
  std::remove("qvx_bench_port_export.txt");
}

}  // namespace

// Tab-delimited (0) or CSV (1); the million trades of a long list's export as a user meets it.
BENCHMARK(BM_ExportAnalysisReport)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPortfolioAnalysisReport)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EquityTableSaveToFile)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarketSystemTableOpen)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarketSystemHeadingClick)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortfolioTableOpen)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PortfolioHeadingClick)->Arg(20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
