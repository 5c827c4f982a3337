// What a document-UI refresh costs on 1,000 to 100,000 dated trades (offscreen): a stale
// summary rebuilt into the shown pane, an unchanged refresh with the results window open (no
// writer runs), and a full five-tab rebuild whose dependency tab lists one runs-test window per
// trade.
#include <QApplication>
#include <QMainWindow>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "app/resultsdialogs.h"
#include "app/summarypane.h"
#include "benchtrades.h"
#include "engine/model/chartformat.h"
#include "reports/summaryitems.h"

namespace {

// Times three refreshes of the document UI against synthetic trade documents. DocWith builds one
// calculated document per trade count and keeps it for the process, so setup stays out of the
// timings. SourceOf wraps a document for the results window and passes its revision through a
// callback. The summary run rebuilds its items every round, whereas the results runs hold the
// revision still or raise it to choose between no work and a full rewrite. Events are processed
// inside the timed loops, so the widget work they trigger counts too.
struct Doc : QObject {
  MarketSystem ms;
  QVX2ChartFormat format;
  std::uint64_t revision = 1;
};

// Returns the document kept for n trades, building it on first use. The list holds unique_ptrs, so
// a reference handed out earlier stays valid when the vector grows. Benchmarks of the same size
// share the object, including a revision raised by an earlier one.
Doc& DocWith(int n) {
  static std::vector<std::pair<int, std::unique_ptr<Doc>>> made;
  for (auto& [count, doc] : made)
    if (count == n) return *doc;
  auto doc = std::make_unique<Doc>();
  MarketSystem& ms = doc->ms;
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> pl(-900, 1000);
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Trade& t = trades[static_cast<std::size_t>(i)];
    t.m_profitLoss = pl(gen);
    t.m_hasProfitLoss = 1;
    // Exits fall half a day apart and entries 1.3 days before them, so positions overlap: trade 2
    // enters at 39999.7, before trade 0 exits at 40000.
    t.m_exitDate = platform::OleDate(40000 + i * 0.5);
    t.m_entryDate = platform::OleDate(40000 + i * 0.5 - 1.3);
  }
  LoadDatedTrades(ms, std::move(trades));
  ms.m_info.displayLcid = 1033;
  ms.m_analysis.m_startingEquity = 1000000;
  int missing = 0;
  ms.CalcEquity(missing);
  Analysis& a = ms.m_analysis;
  // The runs-test results are stored directly instead of being calculated. Both vectors get n
  // entries to agree with the window count.
  a.m_dependencyDone = 1;
  a.m_dependencyWindowsOn = 1;
  a.m_dependencyWindowLength = 30;
  a.m_dependencyWindowCount = n;
  a.m_windowDependency.assign(static_cast<std::size_t>(n), 1);
  a.m_windowConfidence.assign(static_cast<std::size_t>(n), 97.125);
  made.emplace_back(n, std::move(doc));
  return *made.back().second;
}

// The source refers to the document without owning it, so the document must outlive it; the static
// list in DocWith sees to that.
ResultsSource SourceOf(Doc& doc) {
  return MarketSystemResultsSource(&doc, doc.ms, doc.format, [] { return std::string("ES"); },
                                   [&doc] { return doc.revision; });
}

void BM_StaleSummaryRefresh(benchmark::State& state) {
  Doc& doc = DocWith(static_cast<int>(state.range(0)));
  QMainWindow window;
  // The window is the pane's parent and deletes it, so the raw pointer needs no delete.
  auto* pane = new SummaryPane(&window);
  window.addDockWidget(Qt::RightDockWidgetArea, pane);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    pane->ShowSummary(MarketSystemSummaryItems("ES", doc.ms));
    QApplication::processEvents();
  }
}

void BM_UnchangedResultsRefresh(benchmark::State& state) {
  Doc& doc = DocWith(static_cast<int>(state.range(0)));
  ResultsWindowModel model(ResultsKind::MarketSystem);
  model.setActiveSource([&doc]() -> std::optional<ResultsSource> { return SourceOf(doc); });
  SimResultsDialog dialog(model, {});
  dialog.CreateModeless();
  QApplication::processEvents();
  // Taken after the dialog has opened and its events have run, so the writers of the first fill
  // are not counted against the loop.
  const int runs = model.writerRuns();
  for (auto _ : state) {
    dialog.RefreshReports();
    QApplication::processEvents();
  }
  // Checked after the loop to stay out of the timing. A run that did rewrite reports is marked as
  // an error instead of passing as a cheap refresh.
  if (model.writerRuns() != runs) state.SkipWithError("an unchanged refresh ran the writers");
}

void BM_FiveTabRebuild(benchmark::State& state) {
  Doc& doc = DocWith(static_cast<int>(state.range(0)));
  ResultsWindowModel model(ResultsKind::MarketSystem);
  model.setActiveSource([&doc]() -> std::optional<ResultsSource> { return SourceOf(doc); });
  SimResultsDialog dialog(model, {});
  dialog.CreateModeless();
  QApplication::processEvents();
  for (auto _ : state) {
    // The new revision is what makes the reports stale; without it this loop would time the
    // unchanged refresh.
    ++doc.revision;
    dialog.RefreshReports();
    QApplication::processEvents();
  }
  // Shows how many lines tab 3, the dependency tab, really held, as evidence that the long list
  // was part of the rebuild.
  state.counters["dependencyLines"] = static_cast<double>(model.lines(3).size());
}

}  // namespace

BENCHMARK(BM_StaleSummaryRefresh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedResultsRefresh)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiveTabRebuild)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The final 0 keeps a platform already set in the environment. It has to come before
  // QApplication, which picks its platform plugin on construction.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
