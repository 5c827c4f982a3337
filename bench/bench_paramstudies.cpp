// "PLOT CURVE" of the parameter study: 50 points of the current sequence on a copy of a market
// system of 100,000 dated trades (one equity pass and its statistics per point). Goal: under
// 2.5 s for the 50 points.
#include <benchmark/benchmark.h>

#include "bench/benchtrades.h"
#include "bench/paramstudyrun.h"
#include "dialogs/paramstudies.h"

namespace {

void BM_ParamStudyPlotCurve(benchmark::State& state) {
  MarketSystem ms;
  LoadDatedTrades(ms, OverlappingRiskTrades(static_cast<int>(state.range(0))));
  ms.m_analysis.m_startingEquity = 1000000;
  ms.m_analysis.m_futuresMargin = 0;
  ParamStudySettings settings;
  settings.xIndex = 4;  // "Fixed Fraction (%)"
  settings.yIndex = 5;  // "Ret-DD Ratio"
  settings.minX = 0.1;
  settings.maxX = 5;
  settings.points = 50;
  for (auto _ : state) benchmark::DoNotOptimize(PlotCurveOnACopy(ms, settings).back());
  state.SetItemsProcessed(state.iterations() * settings.points);
}
BENCHMARK(BM_ParamStudyPlotCurve)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
