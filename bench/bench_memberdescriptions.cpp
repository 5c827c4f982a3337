// The description cells of a portfolio's member list: a member document read for its title
// alone against a full member load, and the refill of ten members once they have been read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/benchtrades.h"
#include "dialogs/portsetupmodel.h"
#include "engine/calc/marketsystemdocument.h"

namespace {

constexpr int kTrades = 100000;
constexpr int kMembers = 10;

// Ten member documents over one trades file of 100,000 trades, each with its own chart title.
struct MemberFiles {
  MemberFiles() {
    dir = std::filesystem::temp_directory_path() / ("qvx_bench_members_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    MarketSystem ms;
    LoadDatedTrades(ms, OverlappingRiskTrades(kTrades));
    ms.DataSource().format.SetDefault();
    ms.m_info.parseLcid = ms.m_info.displayLcid = 0x0409;
    ms.DataSource().tradesInFile = 1;
    ms.DataSource().dirty = 1;
    ms.DataSource().path = (dir / "trades.csv").string();
    for (int m = 0; m < kMembers; ++m) {
      QVX2ChartFormat format;
      format.m_bAutoTitle = 0;
      format.m_strTitle = "Member " + std::to_string(m);
      std::int32_t version = 0;
      paths.push_back((dir / ("member" + std::to_string(m) + ".qvx")).string());
      SaveMarketSystemDocument(paths.back(), ms, format, version);
    }
  }
  ~MemberFiles() { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::vector<std::string> paths;
};

MemberFiles& Files() {
  static MemberFiles files;
  return files;
}

void BM_MemberFullLoad(benchmark::State& state) {
  const std::string& path = Files().paths[0];
  for (auto _ : state) {
    MarketSystem ms;
    QVX2ChartFormat format;
    std::int32_t version = 0;
    benchmark::DoNotOptimize(LoadMarketSystemDocument(path, ms, format, version));
  }
}
BENCHMARK(BM_MemberFullLoad)->Unit(benchmark::kMillisecond);

void BM_MemberTitleRead(benchmark::State& state) {
  const std::string& path = Files().paths[0];
  for (auto _ : state) benchmark::DoNotOptimize(ReadMarketSystemDocumentTitle(path));
}
BENCHMARK(BM_MemberTitleRead)->Unit(benchmark::kMillisecond);

// A refill of the list after an add or a remove: every description comes from the cache.
void BM_DescriptionRefillTenMembers(benchmark::State& state) {
  MemberDescriptionCache cache;
  for (const std::string& path : Files().paths) cache.Description(path);
  for (auto _ : state)
    for (const std::string& path : Files().paths) benchmark::DoNotOptimize(cache.Description(path).size());
}
BENCHMARK(BM_DescriptionRefillTenMembers)->Unit(benchmark::kMillisecond);

}  // namespace
