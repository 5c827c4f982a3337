// Monte Carlo Analysis (F4) in the running program, headless (offscreen), beside the engine's own
// run of the same size, alternated in fresh processes:
//
//     build-test/bench/qvx_open_trades_file --make 1000000 /tmp/qvx-open-1000000.csv
//     build-test/bench/qvx_montecarlo_program /tmp/qvx-open-1000000.csv [rounds] [samples]
//
// Both sides read the file and size it with fixed risk at 1 percent, the samples (default 100)
// set in the analysis, before anything is timed. The engine alone then runs RunMonteCarlo on all
// workers. The program (started as main() starts it, on a fresh profile, the file opened as File
// > Open does) runs the command Monte Carlo Analysis, which is timed from the command to the
// "Monte Carlo Results" window shown and the program idle, the chart with its bands drawn behind
// it. Each side's added memory is its peak resident memory during that step above what it held
// just before, against the per-position store (positions x samples x 8 bytes). Medians over the
// rounds, and the two ratios the goals hold: program / engine time, program's added memory /
// store.
#include <QDialog>
#include <QWidget>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/apptradeimporthost.h"
#include "app/chartview.h"
#include "app/mainwindow.h"
#include "app/marketsystemdocument.h"
#include "app/program.h"
#include "app/recalcdriver.h"
#include "app/tradeimport.h"
#include "bench/programrounds.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/montecarlo.h"
#include "engine/model/tradefilereader.h"
#include "framework/dialogrunner.h"
#include "platform/commandids.h"

namespace {

using namespace benchprogram;

struct Figures {
  double seconds = 0;  // the engine's run, or the program's command to the results shown
  double added = 0;    // MB, peak during the step above what was resident before it
  double storeMb = 0;  // positions x samples x 8 bytes
  int positions = 0;
  int samples = 0;
  bool ok = false;
};

void sizeForTheRun(MarketSystem& ms, int samples) {
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 1;
  a.m_mcSamples = samples;
}

double storeMbOf(int positions, int samples) {
  return static_cast<double>(positions) * samples * 8.0 / (1024.0 * 1024.0);
}

// The engine alone, in this (fresh) process: over the first `trades` trades of the file when
// given, with as many more samples as make the same steps as the whole file's; with the
// workers' work light or whole when `light` is given.
Figures runEngine(const std::string& path, int samples, int trades = 0, std::optional<bool> light = {}) {
  Figures f;
  MarketSystem ms;
  if (!ReadInDefaultLayout(ms, path)) return f;
  if (trades > 0) {
    const long long steps = static_cast<long long>(ms.m_sequence.m_orderLength) * samples;
    if (!ms.m_sequence.SetRange(0, trades - 1)) return f;
    samples = static_cast<int>(steps / trades);
  }
  sizeForTheRun(ms, samples);
  int missing = 0;
  RecalculateMarketSystem(ms, missing);
  const double before = ResidentMb();
  ResetPeak();
  MonteCarloOptions options;
  options.lightWork = light;
  const auto start = Clock::now();
  const MonteCarloOutcome outcome = RunMonteCarlo(ms, options);
  f.seconds = SecondsSince(start);
  f.added = PeakMb() - before;
  f.positions = static_cast<int>(outcome.medianEquity.size()) - 1;
  f.samples = samples;
  f.storeMb = storeMbOf(f.positions, samples);
  f.ok = outcome.status == MonteCarloOutcome::kDone;
  return f;
}

// The program running the command, in this (fresh) process.
Figures runProgram(const std::string& path, int samples, int argc, char** argv) {
  Figures f;
  StartedProgram started(argc, argv);
  if (!started.started()) return f;
  Program& program = started.program();

  MarketSystemDocument* doc = nullptr;
  {
    ScopedDialogScript format([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
    AppTradeImportHost host(program.app());
    ImportTradeFiles(host, {path});
    doc = host.document(0);
  }
  if (!doc) return f;
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  sizeForTheRun(doc->m_system, samples);
  doc->Apply(Change{.modified = true, .stale = {.summary = true, .monteCarlo = true}, .views = ViewUpdate::Recalculate});
  const int renders = PlotRenders(doc);
  RunUntilIdle([&] { return PlotRenders(doc) > renders; });

  bool shown = false;
  Clock::time_point start;
  ScopedDialogScript results([&](QDialog& dialog) {
    dialog.show();
    const int beforeBands = renders;
    RunUntilIdle([&] { return dialog.isVisible() && PlotRenders(doc) > beforeBands; });
    f.seconds = SecondsSince(start);
    shown = dialog.objectName() == QStringLiteral("MonteCarloResults") ||
            dialog.windowTitle().startsWith(QStringLiteral("Monte Carlo Results"));
    return static_cast<int>(QDialog::Rejected);
  });
  const double before = ResidentMb();
  ResetPeak();
  start = Clock::now();
  program.mainFrame()->runCommand(cmd::MonteCarloAnalysis);
  f.added = PeakMb() - before;
  f.positions = static_cast<int>(doc->m_system.Curve().mcMedianEquity.size()) - 1;
  f.samples = samples;
  f.storeMb = storeMbOf(f.positions, samples);
  f.ok = shown && doc->m_system.m_analysis.m_mcValid != 0;
  return f;
}

void print(const char* what, const Figures& f) {
  std::printf("%s: %d positions x %d samples, %.3f s, added %.0f MB (store %.0f MB, %.2fx)\n", what, f.positions,
              f.samples, f.seconds, f.added, f.storeMb, f.storeMb > 0 ? f.added / f.storeMb : 0.0);
}

}  // namespace

// The engine's run of the whole file at `samples` beside the run of the same number of steps as
// its first 10,000 trades (samples x trades / 10,000 samples), and beside the whole file's run
// with every worker's work whole (as the workers kept it before a long list's work was made
// light), each in a fresh process, in turn first from round to round.
int compareSteps(const std::string& path, int rounds, int samples) {
  constexpr int kShort = 10000;
  std::vector<double> light, whole, shortRun, ratio, wholeRatio, lightAdded, wholeAdded, lightStore;
  Figures last, lastShort;
  for (int r = 0; r < rounds; ++r) {
    Figures l, w, s;
    const auto runLong = [&] { l = InChild<Figures>([&] { return runEngine(path, samples); }); };
    const auto runWhole = [&] { w = InChild<Figures>([&] { return runEngine(path, samples, 0, false); }); };
    const auto runShort = [&] { s = InChild<Figures>([&] { return runEngine(path, samples, kShort); }); };
    std::vector<std::function<void()>> order{runLong, runWhole, runShort};
    std::rotate(order.begin(), order.begin() + r % 3, order.end());
    for (auto& run : order) run();
    if (!l.ok || !w.ok || !s.ok) {
      std::fprintf(stderr, "round %d failed\n", r + 1);
      return 1;
    }
    std::printf("round %d: %d x %d light %.3f s (+%.0f MB), whole %.3f s (+%.0f MB); %d x %d %.3f s; %.2fx and %.2fx\n",
                r + 1, l.positions, l.samples, l.seconds, l.added, w.seconds, w.added, s.positions, s.samples, s.seconds,
                l.seconds / s.seconds, w.seconds / s.seconds);
    std::fflush(stdout);
    light.push_back(l.seconds);
    whole.push_back(w.seconds);
    shortRun.push_back(s.seconds);
    ratio.push_back(l.seconds / s.seconds);
    wholeRatio.push_back(w.seconds / s.seconds);
    lightAdded.push_back(l.added);
    wholeAdded.push_back(w.added);
    lightStore.push_back(l.added / l.storeMb);
    last = l;
    lastShort = s;
  }
  std::printf("%d positions x %d samples (store %.0f MB) against %d x %d; medians of %d rounds:\n", last.positions,
              last.samples, last.storeMb, kShort, lastShort.samples, rounds);
  std::printf("  long list, light work        %8.3f s\n", Median(light));
  std::printf("  long list, whole work        %8.3f s\n", Median(whole));
  std::printf("  short list, same steps       %8.3f s\n", Median(shortRun));
  std::printf("  light / short                %8.2f x (goal at most 3)\n", Median(ratio));
  std::printf("  whole / short                %8.2f x\n", Median(wholeRatio));
  std::printf("  added memory, light          %8.0f MB (%.2fx the store)\n", Median(lightAdded), Median(lightStore));
  std::printf("  added memory, whole          %8.0f MB\n", Median(wholeAdded));
  return 0;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--steps") == 0)
    return compareSteps(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 5,
                        argc > 4 ? std::max(1, std::atoi(argv[4])) : 100);
  // One side alone in this process, for a profiler: --program FILE [samples], --engine FILE [samples].
  if (argc >= 3 && (std::strcmp(argv[1], "--program") == 0 || std::strcmp(argv[1], "--engine") == 0)) {
    const bool program = argv[1][2] == 'p';
    const int samples = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;
    const Figures f = program ? runProgram(argv[2], samples, 1, argv) : runEngine(argv[2], samples);
    print(program ? "program" : "engine", f);
    return f.ok ? 0 : 1;
  }
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: qvx_montecarlo_program FILE [rounds] [samples]\n"
                 "       qvx_montecarlo_program --program|--engine FILE [samples]\n"
                 "(qvx_open_trades_file --make TRADES FILE writes a trade file)\n");
    return 2;
  }
  const std::string path = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int samples = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;

  // The data-source copy the import writes goes beside the file: each round's is removed.
  const DataSourceCopies copies(path);
  std::vector<double> engine, program, timeRatio, engineAdded, programAdded, memoryRatio;
  Figures last;
  for (int r = 0; r < rounds; ++r) {
    // In turn first: the run right after another process released its memory pays the host for
    // its pages (bench/README.md), so neither side always gets the warm or the cold case.
    Figures e, p;
    if (r % 2 == 0) {
      e = InChild<Figures>([&] { return runEngine(path, samples); });
      p = InChild<Figures>([&] { return runProgram(path, samples, argc, argv); });
    } else {
      p = InChild<Figures>([&] { return runProgram(path, samples, argc, argv); });
      e = InChild<Figures>([&] { return runEngine(path, samples); });
    }
    copies.Remove();
    if (!e.ok || !p.ok || e.positions != p.positions) {
      std::fprintf(stderr, "round %d failed (engine %d positions, program %d)\n", r + 1, e.positions, p.positions);
      return 1;
    }
    std::printf("round %d: engine %.3f s (+%.0f MB), program %.3f s (+%.0f MB), %.2fx the engine, %.2fx the store\n",
                r + 1, e.seconds, e.added, p.seconds, p.added, p.seconds / e.seconds, p.added / p.storeMb);
    std::fflush(stdout);
    engine.push_back(e.seconds);
    program.push_back(p.seconds);
    timeRatio.push_back(p.seconds / e.seconds);
    engineAdded.push_back(e.added);
    programAdded.push_back(p.added);
    memoryRatio.push_back(p.added / p.storeMb);
    last = p;
  }
  std::printf("%d positions x %d samples (store %.0f MB); medians of %d alternated rounds:\n", last.positions,
              last.samples, last.storeMb, rounds);
  std::printf("  engine's run                 %8.3f s\n", Median(engine));
  std::printf("  program, F4 to results shown %8.3f s\n", Median(program));
  std::printf("  program / engine             %8.2f x (goal at most 3)\n", Median(timeRatio));
  std::printf("  engine's added memory        %8.0f MB\n", Median(engineAdded));
  std::printf("  program's added memory       %8.0f MB\n", Median(programAdded));
  std::printf("  program's added / store      %8.2f x (goal at most 1.5)\n", Median(memoryRatio));
  return 0;
}
