#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "bench/benchtrades.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"

namespace {

// One CSV file per size, written once in the default layout (English, United States).
const std::string& csvFile(int n) {
  static std::map<int, std::string> files;
  auto it = files.find(n);
  if (it != files.end()) return it->second;
  MarketSystem ms;
  FillFuturesTrades(ms.m_sequence, n);
  ms.DataSource().format.SetDefault();
  ms.m_info.parseLcid = 0x0409;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("qvx-bench-trades-" + std::to_string(n) + ".csv")).string();
  std::ofstream(path, std::ios::binary) << EncodeTradeFileText(
      BuildTradeFileText(ms.m_sequence, ms.DataSource().format, ms.m_info.parseLcid));
  return files.emplace(n, path).first->second;
}

}  // namespace

// Reading a trade file: tokenizing, parsing numbers and dates, filling the sequence, the date check.
static void BM_ReadTradesFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string& path = csvFile(n);
  TradeFileFormat format;
  format.SetDefault();
  for (auto _ : state) {
    MarketSystem ms;
    ms.m_info.parseLcid = 0x0409;
    benchmark::DoNotOptimize(ReadTradesFile(ms, path, format, TradeReadMode::Replace | TradeReadMode::Quiet));
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
  state.SetComplexityN(n);
}
BENCHMARK(BM_ReadTradesFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Writing them back to the data source: text, encoding, and the replacement of the file.
static void BM_SaveTradesFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MarketSystem ms;
  TradeFileFormat format;
  format.SetDefault();
  ms.m_info.parseLcid = 0x0409;
  ReadTradesFile(ms, csvFile(n), format, TradeReadMode::Replace | TradeReadMode::Quiet);
  ms.DataSource().format = format;
  ms.DataSource().tradesInFile = 1;
  ms.DataSource().path =
      (std::filesystem::temp_directory_path() / ("qvx-bench-save-" + std::to_string(n) + ".csv")).string();
  for (auto _ : state) benchmark::DoNotOptimize(SaveTradesFile(ms));
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
  std::filesystem::remove(ms.DataSource().path);
}
BENCHMARK(BM_SaveTradesFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Saves that each write an edit into the file the document read: the save as above, and the copy of
// what it wrote kept beside the file (replacing the one the save before kept).
static void BM_SaveEditedTradesFile(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("qvx-bench-edited-" + std::to_string(n));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "trades.csv").string();
  std::filesystem::copy_file(csvFile(n), path);
  MarketSystem ms;
  TradeFileFormat format;
  format.SetDefault();
  ms.m_info.parseLcid = 0x0409;
  ms.DataSource().format = format;
  ms.DataSource().tradesInFile = 1;
  ms.DataSource().path = path;
  ms.DataSource().tradeFile.Read(ms, path, format, TradeReadMode::Replace | TradeReadMode::Quiet);
  double edit = 0;
  for (auto _ : state) {
    ms.m_sequence.m_trades.Edit()[0].m_profitLoss = ++edit;
    ms.DataSource().dirty = 1;
    benchmark::DoNotOptimize(SaveTradesFile(ms));
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetComplexityN(n);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveEditedTradesFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
