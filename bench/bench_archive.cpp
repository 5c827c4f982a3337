/*
 * Times a round trip through an in-memory archive: n consecutive integers are stored one call at a
 * time, then loaded back from the archive's bytes and summed.
 */
#include <benchmark/benchmark.h>

#include "platform/archive.h"

// Writing and reading the order array of a 100,000-trade document.
static void BM_ArchiveInt32RoundTrip(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto ar = platform::Archive::forStoring();
    for (int i = 0; i < n; ++i) ar.writeInt32(i);
    auto in = platform::Archive::forLoading(ar.bytes());
    std::int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += in.readInt32();
    // Using the sum keeps the optimizer from dropping the reads.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArchiveInt32RoundTrip)->Arg(1000)->Arg(10000)->Arg(100000);
