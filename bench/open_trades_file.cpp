// File Open of one trade file in the running program, headless (offscreen), beside the engine's
// own read and one recalculation of the same file, alternated in fresh processes:
//
//     build-test/bench/qvx_open_trades_file --make 1000000 /tmp/qvx-open-1000000.csv
//     build-test/bench/qvx_open_trades_file /tmp/qvx-open-1000000.csv [rounds]
//
// Each round runs two child processes, one after the other: the engine alone (ReadTradesFile and
// RecalculateMarketSystem into a fresh market system) and the program (started as main() starts
// it, on a fresh profile) opening the file as File > Open does after its file dialog: a new
// document, the "Trades File Format" dialog shown and answered with OK on the default layout, the
// read, the data-source copy, the first recalculation and the views, until the event loop is idle
// with the chart drawn. The program's peak memory is given whole and above what the started,
// empty program held; both against the file's size. Medians over the rounds.
#include <QDialog>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/apptradeimporthost.h"
#include "app/chartview.h"
#include "app/mainwindow.h"
#include "app/program.h"
#include "app/recalcdriver.h"
#include "app/tradeimport.h"
#include "bench/benchtrades.h"
#include "bench/programrounds.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "framework/dialogrunner.h"

namespace {

using namespace benchprogram;

// n dated futures trades, long and short, one an hour, in the default layout (English, United
// States), as the trade-file benchmarks write them.
bool makeFile(int n, const std::string& path) {
  MarketSystem ms;
  Sequence& seq = ms.m_sequence;
  FillFuturesTrades(seq, n, true);
  ms.DataSource().format.SetDefault();
  std::ofstream out(path, std::ios::binary);
  out << EncodeTradeFileText(BuildTradeFileText(seq, ms.DataSource().format, 0x0409));
  return static_cast<bool>(out);
}

struct Figures {
  double dialog = 0;   // from the file chosen to the format dialog shown
  double import = 0;   // from OK to the chart drawn and the program idle
  double engine = 0;   // the engine's read plus one recalculation
  double peak = 0;     // MB, whole process
  double added = 0;    // MB above the started program
  int trades = 0;
};

// The engine alone, in this (fresh) process.
Figures runEngine(const std::string& path) {
  Figures f;
  const auto start = Clock::now();
  MarketSystem ms;
  if (!ReadInDefaultLayout(ms, path)) return f;
  int missing = 0;
  RecalculateMarketSystem(ms, missing);
  f.engine = SecondsSince(start);
  f.trades = ms.m_sequence.m_tradeCount;
  f.peak = PeakMb();
  return f;
}

// The program opening the file, in this (fresh) process.
Figures runImport(const std::string& path, int argc, char** argv) {
  Figures f;
  StartedProgram started(argc, argv);
  if (!started.started()) return f;
  Program& program = started.program();
  const double startedMb = ResidentMb();

  Clock::time_point ok;
  bool shown = false;
  const auto chosen = Clock::now();
  ScopedDialogScript script([&](QDialog& dialog) {
    dialog.show();
    RunUntilIdle([&] { return dialog.isVisible(); });
    f.dialog = SecondsSince(chosen);
    shown = true;
    ok = Clock::now();
    dialog.accept();
    return static_cast<int>(QDialog::Accepted);
  });
  AppTradeImportHost host(program.app());
  ImportTradeFiles(host, {path});
  MarketSystemDocument* doc = host.document(0);
  if (!shown || !doc) return f;
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  f.import = SecondsSince(ok);
  f.trades = doc->m_system.m_sequence.m_tradeCount;
  f.peak = PeakMb();
  f.added = f.peak - startedMb;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make") == 0) return makeFile(std::atoi(argv[2]), argv[3]) ? 0 : 1;
  // One side alone in this process, for a profiler.
  if (argc == 3 && (std::strcmp(argv[1], "--import") == 0 || std::strcmp(argv[1], "--engine") == 0)) {
    const bool import = argv[1][2] == 'i';
    const Figures f = import ? runImport(argv[2], 1, argv) : runEngine(argv[2]);
    std::printf("%d trades: dialog %.3f s, import %.3f s, engine %.3f s, peak %.0f MB (+%.0f MB)\n", f.trades, f.dialog,
                f.import, f.engine, f.peak, f.added);
    return f.trades > 0 ? 0 : 1;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: qvx_open_trades_file FILE [rounds]\n       qvx_open_trades_file --make TRADES FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  std::error_code ec;
  const double fileMb = static_cast<double>(std::filesystem::file_size(path, ec)) / (1024.0 * 1024.0);
  if (ec) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }

  // The data-source copy the import writes goes beside the file: each round's is removed.
  const DataSourceCopies copies(path);
  std::vector<double> dialog, import, engine, peak, added, enginePeak, ratio;
  int trades = 0;
  InChild<Figures>([&] { return runEngine(path); });  // warm-up: the file in the page cache
  for (int r = 0; r < rounds; ++r) {
    const Figures e = InChild<Figures>([&] { return runEngine(path); });
    const Figures i = InChild<Figures>([&] { return runImport(path, argc, argv); });
    copies.Remove();
    if (e.trades <= 0 || i.trades != e.trades) {
      std::fprintf(stderr, "round %d failed (engine %d trades, import %d)\n", r + 1, e.trades, i.trades);
      return 1;
    }
    trades = e.trades;
    std::printf("round %d: dialog %.3f s, import %.3f s, engine %.3f s (%.2fx), peak %.0f MB (+%.0f MB)\n", r + 1,
                i.dialog, i.import, e.engine, i.import / e.engine, i.peak, i.added);
    std::fflush(stdout);
    dialog.push_back(i.dialog);
    import.push_back(i.import);
    engine.push_back(e.engine);
    ratio.push_back(i.import / e.engine);
    peak.push_back(i.peak);
    added.push_back(i.added);
    enginePeak.push_back(e.peak);
  }
  std::printf("%d trades, file %.1f MB; medians of %d alternated rounds:\n", trades, fileMb, rounds);
  std::printf("  format dialog shown      %8.3f s\n", Median(dialog));
  std::printf("  import, OK to idle       %8.3f s\n", Median(import));
  std::printf("  engine read + recalc     %8.3f s\n", Median(engine));
  std::printf("  import / engine          %8.2f x\n", Median(ratio));
  std::printf("  program peak memory      %8.0f MB (%.2f x the file)\n", Median(peak), Median(peak) / fileMb);
  std::printf("  added by the open        %8.0f MB (%.2f x the file)\n", Median(added), Median(added) / fileMb);
  std::printf("  engine peak memory       %8.0f MB (%.2f x the file)\n", Median(enginePeak), Median(enginePeak) / fileMb);
  return 0;
}
