#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/benchportfolio.h"
#include "engine/calc/portfolio.h"

// The whole portfolio pass (three walks over the events because both kinds of crossover rule
// are on, statistics included), as every portfolio Monte Carlo iteration and optimiser
// evaluation runs it. Items are trades over all members.
static void BM_PortfolioPass(benchmark::State& state) {
  Portfolio pf;
  const int members = 5;
  const int trades = static_cast<int>(state.range(0));
  MakePortfolio(pf, members, trades);
  int code = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pf.CalcEquity(code));
  state.SetItemsProcessed(state.iterations() * members * trades);
}
BENCHMARK(BM_PortfolioPass)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The correlation table of 5 members (10 pairs), each pair sampled at as many dates as its
// longer curve has points.
static void BM_PortfolioCorrelations(benchmark::State& state) {
  Portfolio pf;
  const int members = 5;
  const int trades = static_cast<int>(state.range(0));
  MakePortfolio(pf, members, trades);
  int code = 0;
  pf.CalcEquity(code);
  for (auto _ : state) {
    pf.CalcCorrelations();
    benchmark::DoNotOptimize(pf.m_correlations.data());
  }
  state.SetItemsProcessed(state.iterations() * members * trades);
}
BENCHMARK(BM_PortfolioCorrelations)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A portfolio Monte Carlo analysis of 200 iterations on every processor. Items are trades over
// all members and iterations.
static void BM_PortfolioMonteCarlo(benchmark::State& state) {
  Portfolio pf;
  const int members = 5;
  const int trades = static_cast<int>(state.range(0));
  MakePortfolio(pf, members, trades);
  pf.m_combined.m_analysis.m_mcSamples = 200;
  int code = 0;
  pf.CalcEquity(code);
  MonteCarloOptions options;
  options.seed = 1;
  for (auto _ : state) benchmark::DoNotOptimize(RunPortMonteCarlo(pf, options).status);
  state.SetItemsProcessed(state.iterations() * members * trades * 200);
}
BENCHMARK(BM_PortfolioMonteCarlo)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole portfolio sizing optimisation of four members (16 corners per pass) from their own
// values, with the corners of each pass one after the other (threads 1) or on every processor
// (threads 0). Both runs evaluate the same points. The random start that chooses the box is
// sequential (it stops at its first feasible draw); "passes" and "cornerEvaluations" tell how
// much of the run the corners were.
static void BM_PortfolioOptimizer(benchmark::State& state) {
  const int members = 4;
  const int trades = static_cast<int>(state.range(0));
  PortfolioOptimizerOptions options;
  options.seed = 5;
  options.cornerThreads = static_cast<int>(state.range(1));
  std::int64_t passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Portfolio pf;
    MakePortfolio(pf, members, trades);
    Analysis& a = pf.m_combined.m_analysis;
    a.m_optObjective = kObjectiveReturnDDRatio;
    a.m_optDDLimitOn = 1;
    a.m_optMaxDDPct = 40;
    state.ResumeTiming();
    benchmark::DoNotOptimize(pf.OptimizePositionSizing(options));
    passes += pf.m_optProgress.m_iteration;
  }
  state.counters["passes"] = static_cast<double>(passes);
  state.counters["cornerEvaluations"] = static_cast<double>(passes * (1 << members));
}
BENCHMARK(BM_PortfolioOptimizer)
    ->Args({1000, 1})
    ->Args({1000, 0})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
