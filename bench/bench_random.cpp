#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/random.h"
#include "platform/simd.h"

// Draws from one generator: almost all of the time is the block refill of its state, one in
// 312 draws, and the load of a tempered number at every draw.
static void BM_MersenneTwisterDraws(benchmark::State& state) {
  const std::int64_t draws = state.range(0);
  platform::RandomSource rng(20240611);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::int64_t i = 0; i < draws; ++i) sum += rng.next();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_MersenneTwisterDraws)->Arg(10000000)->Unit(benchmark::kMillisecond);

// A Monte Carlo iteration's use: a fresh seed, then one draw per trade.
static void BM_MersenneTwisterSeedAndDraw(benchmark::State& state) {
  const std::int64_t draws = state.range(0);
  platform::RandomSource rng(0);
  std::uint64_t index = 0;
  for (auto _ : state) {
    rng.seed(platform::deriveSeed(7, index++));
    std::uint64_t sum = 0;
    for (std::int64_t i = 0; i < draws; ++i) sum += rng.next();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_MersenneTwisterSeedAndDraw)->Arg(1000)->Arg(10000);

// One refill of the state on the vector path the dispatch takes (QVX_SIMD holds it): the time per
// word drawn that a refill costs.
static void BM_MersenneTwisterRefill(benchmark::State& state) {
  constexpr int kSize = platform::MersenneTwister64::kStateSize;
  alignas(64) std::uint64_t words[kSize];
  alignas(64) std::uint64_t out[kSize];
  for (int i = 0; i < kSize; ++i) words[i] = platform::deriveSeed(5, static_cast<std::uint64_t>(i));
  for (auto _ : state) {
    platform::TwisterRefill(words, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kSize);
  state.SetLabel(platform::simdPathName(platform::simdPath()));
}
BENCHMARK(BM_MersenneTwisterRefill);
