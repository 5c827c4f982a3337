/*
 * Times GenerateTrades filling one buffer that is reused across iterations, while the random
 * source runs on, so later iterations continue its sequence.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "dialogs/tradestatistics.h"

namespace {

// The largest count "Create Trades From Statistics" accepts, without redraws.
void BM_GenerateTrades(benchmark::State& state) {
  // Must hold at least numberOfTrades values, as GenerateTrades gets a bare pointer.
  std::vector<double> out(999999);
  platform::RandomSource rng(1);
  for (auto _ : state) {
    MakeTradesValues v;
    v.percentWinners = 55;
    v.numberOfTrades = 999999;
    v.averageWin = 100;
    v.largestWin = 150;
    v.averageLoss = 80;
    v.largestLoss = 120;
    GenerateTrades(v, rng, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_GenerateTrades)->Unit(benchmark::kMillisecond);

}  // namespace
