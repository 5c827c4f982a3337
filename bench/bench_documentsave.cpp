// File > Save of a document of a million trades with its Monte Carlo bands, and of a portfolio of
// two such members with the combined bands: the document's bytes made, written, synced and put in
// place, as the user waits for it (the trades are in their trade file already, so none is
// written). Above half a second, the save shows its progress window.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "bench/benchtrades.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/calc/portfoliodocument.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  Folder() : path(fs::temp_directory_path() / ("qvx_bench_save_" + std::to_string(::getpid()))) {
    fs::create_directories(path);
    std::ofstream(path / "trades.csv") << "the trades\n";
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

// `trades` trades read from their trade file, and bands over every point.
void FillSystem(MarketSystem& system, int trades, const Folder& folder) {
  LoadDatedTrades(system, OverlappingRiskTrades(trades));
  system.DataSource().tradesInFile = 1;
  system.DataSource().dirty = 0;
  system.DataSource().path = (folder.path / "trades.csv").string();
  system.m_info.parseLcid = system.m_info.displayLcid = 0x0409;
}

void GiveBands(MarketSystem& system) {
  const std::size_t points = static_cast<std::size_t>(system.m_sequence.m_orderLength) + 1;
  EquityCurve& curve = system.WritableCurve();
  for (auto* c : {&curve.mcHighEquity, &curve.mcLowEquity, &curve.mcMedianEquity}) {
    c->resize(points);
    for (std::size_t i = 0; i < points; ++i) (*c)[i] = 100000.0 + static_cast<double>(i);
  }
  system.m_analysis.m_mcValid = 1;
}

void BM_SaveMarketSystemDocument(benchmark::State& state) {
  const Folder folder;
  MarketSystem system;
  FillSystem(system, static_cast<int>(state.range(0)), folder);
  GiveBands(system);
  QVX2ChartFormat format;
  const std::string path = (folder.path / "system.qvx").string();
  for (auto _ : state) {
    std::int32_t version = 0;
    if (SaveMarketSystemDocument(path, system, format, version) != DocumentSaveStatus::Saved)
      state.SkipWithError("not saved");
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_SaveMarketSystemDocument)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SavePortfolioDocument(benchmark::State& state) {
  const Folder folder;
  const int trades = static_cast<int>(state.range(0));
  Portfolio portfolio;
  portfolio.m_members.resize(2);
  for (MarketSystem& member : portfolio.m_members) FillSystem(member, trades, folder);
  portfolio.m_memberPaths = {(folder.path / "a.qvx").string(), (folder.path / "b.qvx").string()};
  portfolio.NormaliseMemberArrays();
  // The combined list: both members' trades.
  LoadDatedTrades(portfolio.m_combined, OverlappingRiskTrades(2 * trades));
  portfolio.m_combined.m_info.isCombined = 1;
  GiveBands(portfolio.m_combined);
  PortChartFormat format;
  const std::string path = (folder.path / "members.qvxport").string();
  for (auto _ : state) {
    std::int32_t version = 0;
    if (SavePortfolioDocument(path, portfolio, format, version) != DocumentSaveStatus::Saved)
      state.SkipWithError("not saved");
  }
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_SavePortfolioDocument)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
