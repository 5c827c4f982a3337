// The trade-file format dialog's preview: indexing a file of n lines of 10 fields, and the
// rebuild after a separator, skip or merge change. The cost should grow linearly with n, with
// nothing made per cell until a view asks for it.
#include <benchmark/benchmark.h>

#include <string>

#include "dialogs/previewmodel.h"

namespace {

std::string tradeLines(int lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 80);
  for (int i = 0; i < lines; ++i) {
    text += "\"ES\",\"1/5/2021 12:25:00 PM\",\"3850.00\",\"1/6/2021 2:55:00 PM\",\"3888.75\",\"3823.50\",1,";
    text += std::to_string(i % 977 - 400);
    text += ".50,\"1325.00\",1\r\n";
  }
  return text;
}

TradeFileFormat commaLayout() {
  TradeFileFormat f;
  f.m_commaSeparated = 1;
  return f;
}

void BM_PreviewIndex(benchmark::State& state) {
  const std::string text = tradeLines(static_cast<int>(state.range(0)));
  PreviewModel model;
  for (auto _ : state) {
    model.setText(text);
    TradeFileFormat layout = commaLayout();
    model.rebuild(layout);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreviewIndex)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// The file is already held: a change of separators, lines to skip or merging only re-cuts it.
void BM_PreviewRebuildAfterChange(benchmark::State& state) {
  PreviewModel model;
  model.setText(tradeLines(static_cast<int>(state.range(0))));
  TradeFileFormat layout = commaLayout();
  int step = 0;
  for (auto _ : state) {
    switch (step++ % 3) {
      case 0: layout.m_semicolonSeparated ^= 1; break;
      case 1:
        layout.m_skipLines = 1;
        layout.m_linesToSkip ^= 3;
        break;
      case 2: layout.m_mergeLines ^= 1; break;
    }
    model.rebuild(layout);
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PreviewRebuildAfterChange)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A screenful of cells at the end of the file: what a view asks for while scrolling.
void BM_PreviewVisibleCells(benchmark::State& state) {
  PreviewModel model;
  model.setText(tradeLines(100'000));
  TradeFileFormat layout = commaLayout();
  model.rebuild(layout);
  for (auto _ : state) {
    for (int row = 99'960; row < 100'000; ++row)
      for (int column = 0; column < model.columnCount(); ++column)
        benchmark::DoNotOptimize(model.data(model.index(row, column)));
  }
}
BENCHMARK(BM_PreviewVisibleCells)->Unit(benchmark::kMicrosecond);

}  // namespace
