// The cost of the event processing a sizing optimisation does once per evaluation, with a
// shown window and a running progress timer as in the program: the optimiser on 10,000 trades
// with a no-op yield, with the application's yield (events at most every 20 ms) and with one
// round of event processing per evaluation. Two kinds of evaluation: the equity pass the
// optimiser runs by itself, and a trial of a few microseconds where the yield weighs most.
//
//   QT_QPA_PLATFORM=offscreen build-test/bench/qvx_bench_optimizeyield
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <random>

#include "engine/calc/marketsystem.h"
#include "engine/calc/sizingoptimizer.h"
#include "framework/qtuiservices.h"

namespace {

void LoadSystem(MarketSystem& ms, int n) {
  std::mt19937 gen(5);
  std::normal_distribution<double> pl(15, 120);
  Sequence& s = ms.m_sequence;
  s.Resize(0, 0, n);
  for (int i = 0; i < n; ++i) {
    const double exit = 40000 + i;
    s.SetNextTrade({.profitLoss = pl(gen),
                    .hasProfitLoss = true,
                    .risk = 100,
                    .size = 1,
                    .entryDate = platform::OleDate(exit - 0.5),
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

long long g_evaluations = 0;

// A trial of a few microseconds: a smooth objective with its peak inside the range and a
// drawdown that grows with the parameter.
void QuickTrial(MarketSystem& s) {
  ++g_evaluations;
  Analysis& a = s.m_analysis;
  const double x = a.GetMethodParam();
  double sum = 0;
  for (int i = 0; i < 200; ++i) sum += std::sin(x + i);
  a.m_statsAll.m_netProfit = 1000 - (x - 3) * (x - 3) + sum * 1e-9;
  a.m_statsAll.m_maxDrawdownPct = x * 2;
}

void EquityPassTrial(MarketSystem& s) {
  ++g_evaluations;
  int missing = 0;
  s.CalcEquity(missing);
}

class NoYield final : public QtUiServices {
 public:
  void yield() override {}
};

// The event processing of every call, as before the 20 ms spacing.
class EveryYield final : public QtUiServices {
 public:
  void yield() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

// state.range(0): 0 no-op yield, 1 the application's, 2 events on every call;
// state.range(1): 0 quick trial, 1 equity pass.
void BM_OptimizeWithYield(benchmark::State& state) {
  std::unique_ptr<platform::UiServices> services;
  switch (state.range(0)) {
    case 0: services = std::make_unique<NoYield>(); break;
    case 1: services = std::make_unique<QtUiServices>(); break;
    default: services = std::make_unique<EveryYield>(); break;
  }
  platform::ScopedUi scope(*services);
  MarketSystem ms;
  LoadSystem(ms, 10000);
  SizingOptimizerOptions options;
  options.runTrial = state.range(1) == 0 ? QuickTrial : EquityPassTrial;

  // What the program has on screen during a run: a window and the 5 s progress timer.
  QLabel window(QStringLiteral("Optimization: In progress... Click Cancel to stop."));
  window.resize(400, 100);
  window.show();
  QTimer progress;
  int ticks = 0;
  QObject::connect(&progress, &QTimer::timeout, [&] { ++ticks; });
  progress.start(5000);
  QCoreApplication::processEvents();

  bool found = false;
  g_evaluations = 0;
  for (auto _ : state) {
    found = SizingOptimizer(ms).Run(options).found();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found ? 1 : 0;
  state.counters["evaluations"] =
      benchmark::Counter(static_cast<double>(g_evaluations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OptimizeWithYield)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"yield", "equitypass"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
