// File > Save of a document whose trade file a platform appends to through a handle it keeps open
// (so no lease is granted and the trades go beside the file): a million trades, one of them
// deleted, ten lines appended after the document read the file. The save, with the look the
// save's question takes first, is timed against a plain save of the same trades to a new file in
// the same run: its goal is at most twice that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "bench/benchtrades.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "engine/tradefile/tradefile.h"

namespace {

namespace fs = std::filesystem;

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The file's text as the platform wrote it before the document read it, and the ten lines it
// appends afterwards.
struct PlatformText {
  std::string first, later;
};

const PlatformText& platformText(int n) {
  static PlatformText made;
  if (!made.first.empty()) return made;
  TradeFileFormat format;
  format.SetDefault();
  Sequence head, all;
  FillFuturesTrades(head, n);
  FillFuturesTrades(all, n + 10);
  made.first = BuildTradeFileText(head, format, 0x0409);
  made.later = BuildTradeFileText(all, format, 0x0409).substr(made.first.size());
  return made;
}

void useFile(MarketSystem& doc, const std::string& path) {
  doc.m_info.parseLcid = doc.m_info.displayLcid = 0x0409;
  doc.DataSource().path = path;
  doc.DataSource().format.SetDefault();
  doc.DataSource().tradesInFile = 1;
}

}  // namespace

// The save beside's time per iteration; "beside/plain" is that time against the plain save.
static void BM_SaveBesidePlatform(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const PlatformText& text = platformText(n);
  const fs::path folder = fs::temp_directory_path() / ("qvx-bench-savebeside-" + std::to_string(::getpid()));
  double beside = 0, plain = 0;
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string file = (folder / "trades.csv").string();
    std::ofstream(file, std::ios::binary) << text.first;
    MarketSystem doc;
    useFile(doc, file);
    doc.DataSource().tradeFile.Read(doc, file, doc.DataSource().format, TradeReadMode::Replace | TradeReadMode::Quiet);
    const int platform = ::open(file.c_str(), O_WRONLY | O_APPEND);
    [[maybe_unused]] const ssize_t added = ::write(platform, text.later.data(), text.later.size());
    doc.m_sequence.DeleteTrade(n / 2);
    doc.DataSource().dirty = 1;
    const double once = secondsOf([&] {
      // As File > Save runs it: the question before the save looks at what became of the file
      // first, and shares its look with the save.
      const TradeFile::SaveScope saving(doc.DataSource().tradeFile, doc);
      benchmark::DoNotOptimize(doc.DataSource().tradeFile.Change(doc));
      benchmark::DoNotOptimize(SaveTradesFile(doc));
    });
    ::close(platform);
    state.SetIterationTime(once);
    beside += once;
    MarketSystem same;
    useFile(same, (folder / "plain.csv").string());
    same.m_sequence = doc.m_sequence;
    same.DataSource().dirty = 1;
    plain += secondsOf([&] { benchmark::DoNotOptimize(SaveTradesFile(same)); });
  }
  fs::remove_all(folder);
  state.counters["beside/plain"] = beside / plain;
}
BENCHMARK(BM_SaveBesidePlatform)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
