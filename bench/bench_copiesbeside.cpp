// The look at the copies saved beside a trade file as a document opens: a million-trade file that
// a platform holds open, three saves of the document's edits beside it (each a copy of a million
// trades, made as the program makes them), and lines the platform added since. The look is timed
// against one read of one copy in the same run: its goal is at most one read per copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "bench/benchtrades.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "engine/tradefile/tradefile.h"
#include "platform/uiservices.h"

namespace {

namespace fs = std::filesystem;

struct CopiesBeside {
  fs::path folder;
  std::string file;
  std::vector<std::string> copies;
  TradeFileFormat format;
};

// Made once: the file, a document reading it while a handle of the platform's keeps it open, and
// three saves beside it (a trade changed, one deleted, one added), then ten lines appended.
const CopiesBeside& copiesBeside(int n) {
  static CopiesBeside made;
  if (!made.file.empty()) return made;
  made.folder = fs::temp_directory_path() / ("qvx-bench-copies-" + std::to_string(::getpid()));
  fs::remove_all(made.folder);
  fs::create_directories(made.folder);
  made.file = (made.folder / "trades.csv").string();
  made.format.SetDefault();
  {
    // The same trades, ten more of them: the lines the platform adds later.
    Sequence head, all;
    FillFuturesTrades(head, n);
    FillFuturesTrades(all, n + 10);
    const std::string first = BuildTradeFileText(head, made.format, 0x0409);
    const std::string later = BuildTradeFileText(all, made.format, 0x0409);
    std::ofstream(made.file, std::ios::binary) << first;
    MarketSystem doc;
    doc.m_info.parseLcid = doc.m_info.displayLcid = 0x0409;
    doc.DataSource().path = made.file;
    doc.DataSource().format = made.format;
    doc.DataSource().tradesInFile = 1;
    doc.DataSource().tradeFile.Read(doc, made.file, made.format, TradeReadMode::Replace | TradeReadMode::Quiet);
    const int platform = ::open(made.file.c_str(), O_WRONLY | O_APPEND);
    for (int save = 0; save < 3; ++save) {
      Sequence& s = doc.m_sequence;
      if (save == 0) s.m_trades.Edit()[static_cast<std::size_t>(n / 2)].m_profitLoss += 1;
      if (save == 1) s.DeleteTrade(n / 3);
      if (save == 2) s.DeleteTrade(s.m_tradeCount - 1);
      doc.DataSource().dirty = 1;
      SaveTradesFile(doc);
    }
    [[maybe_unused]] const ssize_t added = ::write(platform, later.data() + first.size(), later.size() - first.size());
    ::close(platform);
  }
  for (const auto& e : fs::directory_iterator(made.folder))
    if (e.path().string() != made.file) made.copies.push_back(e.path().string());
  return made;
}

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The look's time per iteration; "look/read" is the whole look against one read of a copy, and
// "copy/read" what each copy adds to the look (the look at all three against the look at one, the
// others put aside under hidden names), against that read.
static void BM_LookAtCopiesBeside(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const CopiesBeside& beside = copiesBeside(n);
  MarketSystem doc;
  doc.m_info.parseLcid = doc.m_info.displayLcid = 0x0409;
  doc.DataSource().path = beside.file;
  doc.DataSource().format = beside.format;
  doc.DataSource().tradesInFile = 1;
  const auto aside = [&beside](std::size_t k) {
    std::string name = ".";
    name += fs::path(beside.copies[k]).filename().string();
    return (beside.folder / name).string();
  };
  double look = 0, lookAtOne = 0, read = 0;
  for (auto _ : state) {
    const double once = secondsOf([&] { TradeFile::TellOfEditsBeside(doc); });
    state.SetIterationTime(once);
    look += once;
    for (std::size_t k = 1; k < beside.copies.size(); ++k) fs::rename(beside.copies[k], aside(k));
    lookAtOne += secondsOf([&] { TradeFile::TellOfEditsBeside(doc); });
    for (std::size_t k = 1; k < beside.copies.size(); ++k) fs::rename(aside(k), beside.copies[k]);
    read += secondsOf([&] {
      MarketSystem copy;
      copy.m_info.parseLcid = 0x0409;
      benchmark::DoNotOptimize(
          ReadTradesFile(copy, beside.copies.front(), beside.format, TradeReadMode::Replace | TradeReadMode::Quiet));
    });
  }
  const double copies = static_cast<double>(beside.copies.size());
  state.counters["copies"] = copies;
  state.counters["look/read"] = look / read;
  state.counters["copy/read"] = (look - lookAtOne) / ((copies - 1) * read);
}
BENCHMARK(BM_LookAtCopiesBeside)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
