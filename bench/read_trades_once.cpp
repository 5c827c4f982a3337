// Reads one trade file in the default layout once, as a fresh process does on File Open, and
// prints the time of that read: the first read of a process also pays for the pages of its new
// memory, which the benchmark's repeated reads do not see.
//
//     build-test/bench/qvx_read_trades_once /tmp/qvx-bench-trades-100000.csv
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qvx_read_trades_once FILE\n");
    return 2;
  }
  TradeFileFormat format;
  format.SetDefault();
  MarketSystem ms;
  ms.m_info.parseLcid = 0x0409;
  const auto start = std::chrono::steady_clock::now();
  const int ok = ReadTradesFile(ms, argv[1], format, TradeReadMode::Replace | TradeReadMode::Quiet);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int trades = ms.m_sequence.m_tradeCount;
  if (!ok || trades <= 0) {
    std::fprintf(stderr, "no trades read\n");
    return 1;
  }
  std::printf("%d trades: %.1f ms, %.3f us per trade\n", trades, seconds * 1e3, seconds / trades * 1e6);
  return 0;
}
