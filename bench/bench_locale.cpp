/*
 * Times number formatting and parsing over a million generated values per benchmark iteration. The
 * formatting runs add up the lengths of the returned strings and the parsing run adds up the
 * parsed values; each total goes to DoNotOptimize, so the compiler cannot drop the work.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/model/localenumber.h"

// A report of 100,000 trades shows several amounts per trade, and a trade file holds several
// numbers per record: formatting and parsing a million numbers must take well under a second.
namespace {

constexpr int kCount = 1000000;

// Odd indexes give negative values: 0 gives 0.125, 1 gives -7.435, 2 gives 14.745.
double valueAt(int i) { return (i % 2 ? -1.0 : 1.0) * (i * 7.31 + 0.125); }

void BM_FormatLocaleNumberMoney(benchmark::State& state) {
  const LCID lcid = static_cast<LCID>(state.range(0));
  for (auto _ : state) {
    std::size_t length = 0;
    for (int i = 0; i < kCount; ++i) length += FormatLocaleNumber(valueAt(i), 1, 1, lcid).size();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
// Locale ids of US English, German and Hindi.
BENCHMARK(BM_FormatLocaleNumberMoney)->Arg(0x0409)->Arg(0x0407)->Arg(0x0439)->Unit(benchmark::kMillisecond);

void BM_FormatSignificant(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t length = 0;
    for (int i = 0; i < kCount; ++i) length += FormatSignificant(valueAt(i), 7, 0x0407).size();
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_FormatSignificant)->Unit(benchmark::kMillisecond);

void BM_ParseLocaleNumber(benchmark::State& state) {
  const LCID lcid = static_cast<LCID>(state.range(0));
  std::vector<std::string> texts;
  texts.reserve(kCount);
  // The texts are made before the timed loop, so only parsing is measured; the third argument
  // alternates between 0 and 1.
  for (int i = 0; i < kCount; ++i) texts.push_back(FormatLocaleNumber(valueAt(i), i % 2, 1, lcid));
  // Built once for the locale and shared by every parse.
  const NumberParser parser = NumberParser::forLcid(lcid);
  for (auto _ : state) {
    double sum = 0, v = 0;
    for (const std::string& t : texts)
      if (ParseLocaleNumber(t, parser, v)) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ParseLocaleNumber)->Arg(0x0409)->Arg(0x040C)->Unit(benchmark::kMillisecond);

}  // namespace
