#pragma once
// What the benchmarks of the whole program share: the program started headless on a fresh
// profile, the event loop run until idle, the chart's drawings counted, the engine's own read and
// recalculation, the process's memory, each side of a round in a fresh child process, the data-
// source copies an import writes beside the trade file removed after each round, and medians.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QByteArray>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "app/chartview.h"
#include "app/mainwindow.h"
#include "app/marketsystemdocument.h"
#include "app/program.h"
#include "app/recalcdriver.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "framework/appsettings.h"

namespace benchprogram {

using Clock = std::chrono::steady_clock;
inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Settings, help and caches go to `home` (a fresh profile), in plain English, offscreen.
inline void UseFreshProfile(const QTemporaryDir& home) {
  const QByteArray homePath = home.path().toLocal8Bit();
  setenv("HOME", homePath.constData(), 1);
  setenv("XDG_CONFIG_HOME", (homePath + "/.config").constData(), 1);
  setenv("XDG_DATA_HOME", (homePath + "/.local/share").constData(), 1);
  setenv("XDG_CACHE_HOME", (homePath + "/.cache").constData(), 1);
  setenv("LANG", "C.UTF-8", 1);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
}

// Runs the event loop until it would wait with nothing to do and `done` holds.
inline void RunUntilIdle(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer wake;  // a check now and then in case nothing else wakes the loop
  wake.setInterval(20);
  QObject::connect(&wake, &QTimer::timeout, &loop, [] {});
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
    if (done()) loop.quit();
  });
  wake.start();
  loop.exec();
}

// The program started as main() starts it, on a fresh profile, headless, its window at the size
// the figures were taken at, and idle. The members come up in their order: the profile before
// the application, the application before the program.
class StartedProgram {
 public:
  StartedProgram(int& argc, char** argv) : m_profile((UseFreshProfile(m_home), true)), m_app(argc, argv) {
    SetApplicationIdentity();
    AppSettings::setStartHelp(1);
    m_started = m_program.start({QStringLiteral("qvx")});
    if (!m_started) return;
    m_program.mainFrame()->resize(1280, 900);
    RunUntilIdle([] { return true; });
  }
  bool started() const { return m_started; }
  Program& program() { return m_program; }

 private:
  QTemporaryDir m_home;
  bool m_profile;
  QApplication m_app;
  Program m_program;
  bool m_started = false;
};

// How many times the document's chart has drawn its plot (the most of its chart views).
inline int PlotRenders(MarketSystemDocument* doc) {
  int renders = 0;
  for (View* v : doc->views())
    if (auto* chart = dynamic_cast<ChartView*>(v)) renders = std::max(renders, chart->plotRenders());
  return renders;
}

// The engine's own read of the file into `ms`, in the default layout (English, United States).
inline bool ReadInDefaultLayout(MarketSystem& ms, const std::string& path) {
  ms.m_info.parseLcid = 0x0409;
  TradeFileFormat format;
  format.SetDefault();
  return ReadTradesFile(ms, path, format, TradeReadMode::Replace | TradeReadMode::Quiet) == 1;
}

// This process's memory in MB: resident now, and its peak (since the start or the last ResetPeak).
inline double StatusMb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == key) {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 16, '\n');
  }
  return 0;
}
inline double ResidentMb() { return StatusMb("VmRSS:"); }
inline double PeakMb() { return StatusMb("VmHWM:"); }
// The peak from here on starts at what is resident now.
inline void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Runs `work` in a child process and hands back its figures (a plain struct), or default
// figures when the child gave none.
template <class Figures>
Figures InChild(const std::function<Figures()>& work) {
  static_assert(std::is_trivially_copyable_v<Figures>);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Figures f = work();
    [[maybe_unused]] const auto written = write(fds[1], &f, sizeof f);
    _exit(0);
  }
  close(fds[1]);
  Figures f;
  const auto got = read(fds[0], &f, sizeof f);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return got == static_cast<ssize_t>(sizeof f) ? f : Figures{};
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The data-source copies an import writes beside the trade file, named after it: Remove() takes
// away those made since construction (files that were there before are left alone).
class DataSourceCopies {
 public:
  explicit DataSourceCopies(const std::string& tradeFile)
      : m_folder(std::filesystem::path(tradeFile).parent_path()),
        m_stem(std::filesystem::path(tradeFile).stem().string() + "_"),
        m_before(Find()) {}
  void Remove() const {
    std::error_code ec;
    for (const auto& copy : Find())
      if (std::find(m_before.begin(), m_before.end(), copy) == m_before.end()) std::filesystem::remove(copy, ec);
  }

 private:
  std::vector<std::filesystem::path> Find() const {
    std::error_code ec;
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.empty() ? "." : m_folder, ec))
      if (entry.path().filename().string().rfind(m_stem, 0) == 0) found.push_back(entry.path());
    return found;
  }
  std::filesystem::path m_folder;
  std::string m_stem;
  std::vector<std::filesystem::path> m_before;
};

}  // namespace benchprogram
