// A document update driven to the plot layers of its views: the engine steps of the
// recalculation one by one, then the whole update with one view and with two views on the same
// document (one engine run, each view lays out and draws its plot layer into its cache), at
// 1,000, 10,000 and 100,000 trades. The difference between the whole update and the engine
// steps is what the driver and the views add.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <random>
#include <vector>

#include "app/marketsystemdocument.h"
#include "app/marketsystemview.h"
#include "app/recalcdriver.h"
#include "bench/benchtrades.h"
#include "engine/calc/marketsystem.h"

namespace {

// n overlapping dated futures trades with risks, sized at a fixed fraction of equity.
void MakeSystem(MarketSystem& ms, int n) {
  LoadDatedTrades(ms, OverlappingRiskTrades(n));
  Analysis& a = ms.m_analysis;
  a.m_startingEquity = 100000;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 2;
  a.m_futuresMargin = 2000;
  a.m_maxSize = 1000000;
}

enum Step { kLargestLoss, kKellyAndOptimalF, kDefaultEquity, kEquityPass, kSignificance, kRunsTest, kAllSteps };

}  // namespace

static void BM_RecalcEngineStep(benchmark::State& state) {
  MarketSystem ms;
  MakeSystem(ms, static_cast<int>(state.range(0)));
  int missing = 0;
  RecalculateMarketSystem(ms, missing);
  const auto step = static_cast<Step>(state.range(1));
  for (auto _ : state) {
    switch (step) {
      case kLargestLoss: ms.CalcLargestLoss(); break;
      case kKellyAndOptimalF: ms.CalcKellyAndOptimalF(); break;
      case kDefaultEquity: ms.SetDefaultStartingEquity(); break;
      case kEquityPass: benchmark::DoNotOptimize(ms.CalcEquity(missing)); break;
      case kSignificance: ms.m_analysis.RunSignificanceTest(); break;
      case kRunsTest: ms.RunDependencyAnalysis(false); break;
      case kAllSteps: benchmark::DoNotOptimize(RecalculateMarketSystem(ms, missing)); break;
    }
  }
}
BENCHMARK(BM_RecalcEngineStep)
    ->ArgsProduct({{1000, 10000, 100000}, {kLargestLoss, kKellyAndOptimalF, kDefaultEquity, kEquityPass, kSignificance, kRunsTest, kAllSteps}})
    ->ArgNames({"trades", "step"})
    ->Unit(benchmark::kMillisecond);

// The whole update: the engine once, then every view's plot layer drawn into its cache.
static void BM_DocumentUpdate(benchmark::State& state) {
  auto doc = std::make_unique<MarketSystemDocument>();
  MakeSystem(doc->m_system, static_cast<int>(state.range(0)));
  std::vector<std::unique_ptr<MarketSystemView>> views;
  for (int i = 0; i < state.range(1); ++i) {
    views.push_back(std::make_unique<MarketSystemView>(doc.get()));
    views.back()->resize(1280, 800);
    views.back()->show();
    views.back()->onInitialUpdate();
  }
  QApplication::processEvents();  // the windows are exposed: a repaint paints at once
  for (auto _ : state) {
    doc->updateAllViews();
    for (auto& v : views) v->repaint();
  }
  state.counters["engine runs"] = doc->m_recalc->m_engineRuns;
  state.counters["plot renders"] = views.back()->plotRenders();
  views.clear();
}
BENCHMARK(BM_DocumentUpdate)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2}})
    ->ArgNames({"trades", "views"})
    ->Unit(benchmark::kMillisecond);

// A paint from the cache: no trade read, no curve drawn.
static void BM_PaintFromCache(benchmark::State& state) {
  auto doc = std::make_unique<MarketSystemDocument>();
  MakeSystem(doc->m_system, static_cast<int>(state.range(0)));
  auto view = std::make_unique<MarketSystemView>(doc.get());
  view->resize(1280, 800);
  view->show();
  view->onInitialUpdate();
  QApplication::processEvents();
  view->repaint();
  const int renders = view->plotRenders();
  for (auto _ : state) view->repaint();
  state.counters["plot renders"] = view->plotRenders() - renders;
  view.reset();
}
BENCHMARK(BM_PaintFromCache)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
