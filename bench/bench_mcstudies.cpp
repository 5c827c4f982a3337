// The sizing optimiser and Parameter Studies from Monte Carlo: each of their evaluations is a
// Monte Carlo run of the market system on every processor, the same pass as Monte Carlo
// Analysis, so they gain what the pass gains for each sizing method. 10,000 dated trades by 100
// samples, for the methods the lanes size side by side; the time of one evaluation (items are
// evaluations) against Fixed Risk's in the same run, which the Monte Carlo goals hold to 1.3x.
//
//     build-test/bench/qvx_bench --benchmark_filter='FromMonteCarlo' --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <iterator>

#include "bench/benchtrades.h"
#include "bench/paramstudyrun.h"
#include "dialogs/paramstudies.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/sizingoptimizer.h"
#include "engine/model/sizingmethods.h"

namespace {

constexpr int kTrades = 10000;
constexpr int kSamples = 100;

// The method and the parameter it starts from, with a second and third where it has them.
struct StudiedMethod {
  int method;
  double p1, p2;
};
constexpr StudiedMethod kMethods[] = {
    {kSizingFixedRisk, 1, 0},
    {kSizingFixedUnits, 3, 0},
    {kSizingFixedRatio, 5000, 1},
    {kSizingPercentEquity, 10, 0},
};

void Prepare(MarketSystem& ms, const StudiedMethod& m) {
  LoadDatedTrades(ms, OverlappingRiskTrades(kTrades));
  ms.CalcLargestLoss();
  ms.CalcKellyAndOptimalF();
  Analysis& a = ms.m_analysis;
  a.m_startingEquity = 1000000;
  a.m_futuresMargin = 0;
  a.m_sizingMethod = m.method;
  a.SetMethodParams(m.p1, m.p2, 0);
  a.m_mcSamples = kSamples;
  int missing = 0;
  ms.CalcEquity(missing);
}

void Label(benchmark::State& state, const StudiedMethod& m, long long evaluations) {
  state.SetLabel(SizingMethodOf(m.method).tableName);
  state.SetItemsProcessed(evaluations);
}

// The optimiser over all trades, its objective and drawdown limit from the Monte Carlo results.
void BM_OptimizeFromMonteCarlo(benchmark::State& state) {
  const StudiedMethod& m = kMethods[state.range(0)];
  MarketSystem ms;
  Prepare(ms, m);
  Analysis& a = ms.m_analysis;
  a.m_optUseMC = 1;
  a.m_optObjective = kObjectiveNetProfit;
  a.m_optDDLimitOn = 1;
  a.m_optMaxDDPct = 30;
  std::atomic<long long> evaluations{0};
  SizingOptimizerOptions options;
  options.runTrial = [&evaluations](MarketSystem& system) {
    ++evaluations;
    RunMonteCarlo(system);
  };
  bool found = false;
  for (auto _ : state) {
    found = SizingOptimizer(ms).Run(options).found();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found ? 1 : 0;
  Label(state, m, evaluations.load());
}
// Percent Equity finds no optimum within the drawdown limit on these trades and searches to its
// last iteration (2,646 runs, minutes): its time per run shows in the study below.
BENCHMARK(BM_OptimizeFromMonteCarlo)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// "PLOT CURVE" of Parameter Studies from Monte Carlo: ten points of the method's parameter on a
// copy of the system, a Monte Carlo run each.
void BM_ParamStudyFromMonteCarlo(benchmark::State& state) {
  const StudiedMethod& m = kMethods[state.range(0)];
  MarketSystem ms;
  Prepare(ms, m);
  ParamStudySettings settings;
  settings.xIndex = static_cast<int>(
      std::find(kParamStudyXMethods.begin(), kParamStudyXMethods.end(), m.method) - kParamStudyXMethods.begin());
  settings.yIndex = 5;  // "Ret-DD Ratio"
  settings.calc = kStudyMonteCarlo;
  const ParamStudyRange range = ParamStudyDefaultRange(settings.xIndex, ms.m_analysis);
  settings.minX = range.minX;
  settings.maxX = range.maxX;
  settings.points = 10;
  long long evaluations = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PlotCurveOnACopy(ms, settings).back());
    evaluations += settings.points;
  }
  Label(state, m, evaluations);
}
BENCHMARK(BM_ParamStudyFromMonteCarlo)->DenseRange(0, std::size(kMethods) - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
