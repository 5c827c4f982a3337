// How long the window goes without answering at the moments a user of a long list meets, in one
// fresh program (offscreen, fresh profile, the program's own half-second delay):
//
//     build-test/bench/qvx_open_trades_file --make 1000000 /tmp/qvx-open-1000000.csv
//     build-test/bench/qvx_window_answers /tmp/qvx-open-1000000.csv
//
// A thread beside the program posts an event to the window every 5 ms and notes how long each
// waits to be handled: the longest wait is the longest stretch in which the program answered
// nothing (no painting, no input, no timer), as a user or the window manager's ping meets it. The
// moments: the import from OK to the chart drawn; Monte Carlo Analysis on a hundred samples to its
// results shown, and once more cancelled a second into the run (how long it took to stop); the Equity Table opened (Alt+E) to its rows shown; its Copy to the clipboard
// filled; its Print from the command to the first page begun (the print then cancelled); the
// chart printed to a PDF file (File > Print once its dialog is answered); File > Save and the
// document reopened to the chart drawn; a portfolio of two such members saved. Each line gives the longest wait, when it
// ended (s from the moment's start) and whether the progress window was up through it, and the
// moment's whole time. Steady-clock times of the longest waits are printed too, so that a run
// under `perf record -k CLOCK_MONOTONIC` can be cut to them.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QPrinter>
#include <QProgressDialog>
#include <QTableView>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/apptradeimporthost.h"
#include "app/equitytabledialogs.h"
#include "app/mainwindow.h"
#include "app/marketsystemdocument.h"
#include "engine/calc/portfoliodocument.h"
#include "app/program.h"
#include "app/tradeimport.h"
#include "bench/programrounds.h"
#include "framework/dialogrunner.h"
#include "framework/printsetup.h"
#include "platform/commandids.h"
#include "platform/forwardingui.h"
#include "reports/reportprinting.h"

namespace {

using namespace benchprogram;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool ProgressWindowUp() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QStringLiteral("progressDialog")) return true;
  return false;
}

// The thread that asks the window every 5 ms, and the longest wait for an answer since the
// moment's start.
class AnswerProbe : public QObject {
 public:
  AnswerProbe() : m_thread([this] { ask(); }) {}
  ~AnswerProbe() override {
    m_stop = true;
    m_thread.join();
  }
  void startAt(Clock::time_point t) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_from = t;
    m_longest = {};
    m_longestEnd = {};
    m_windowThrough = false;
    m_stalls.clear();
  }
  // Every wait over 0.15 s since the start, as (start, end) in s from the start.
  std::string stalls() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::string text;
    for (const auto& [begin, end] : m_stalls) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, " %.2f-%.2f", Seconds(begin - m_from), Seconds(end - m_from));
      text += buffer;
    }
    return text;
  }
  struct Longest {
    double seconds = 0;
    double endsAt = 0;  // s from the start
    double steadyEnd = 0;  // the steady clock's seconds
    bool windowThrough = false;
  };
  Longest longest() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return {Seconds(m_longest), Seconds(m_longestEnd - m_from), Seconds(m_longestEnd.time_since_epoch()),
            m_windowThrough};
  }

 private:
  void ask() {
    while (!m_stop) {
      const Clock::time_point sent = Clock::now();
      const bool windowAtSend = m_window.load();
      QMetaObject::invokeMethod(
          this,
          [this, sent, windowAtSend] {
            const Clock::time_point now = Clock::now();
            const bool window = ProgressWindowUp();
            m_window = window;
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (sent < m_from) return;
            // One wait counted once: the asks sent during it end with it.
            if (now - sent > std::chrono::milliseconds(150) && (m_stalls.empty() || sent > m_stalls.back().second))
              m_stalls.emplace_back(sent, now);
            if (now - sent > m_longest) {
              m_longest = now - sent;
              m_longestEnd = now;
              m_windowThrough = windowAtSend && window;
            }
          },
          Qt::QueuedConnection);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_window{false};
  std::mutex m_mutex;
  Clock::time_point m_from = Clock::now();
  Clock::duration m_longest{};
  Clock::time_point m_longestEnd{};
  bool m_windowThrough = false;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> m_stalls;
  std::thread m_thread;
};

// Cancels the work whose text begins with `text` once it has reported `after` times.
class CancelAfter final : public platform::ForwardingUi {
 public:
  void cancel(std::string text, int after) {
    m_text = std::move(text);
    m_after = after;
  }
  void beginProgress(const std::string& text) override {
    ForwardingUi::beginProgress(text);
    m_counting = !m_text.empty() && text.rfind(m_text, 0) == 0;
    m_reports = 0;
  }
  bool progress(double done) override {
    const bool goOn = ForwardingUi::progress(done);
    if (m_counting && ++m_reports > m_after) {
      if (m_reports == m_after + 1) cancelledAt = Clock::now();
      return false;
    }
    return goOn;
  }
  Clock::time_point cancelledAt{};
  platform::MessageResult showMessage(const std::string&, platform::MessageButtons, platform::MessageIcon) override {
    return platform::MessageResult::Yes;
  }

 private:
  std::string m_text;
  int m_after = 0;
  bool m_counting = false;
  int m_reports = 0;
};

EquityTableDialog* ShownEquityTable() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* table = qobject_cast<EquityTableDialog*>(w); table && table->isVisible()) return table;
  return nullptr;
}

int run(const std::string& path, int argc, char** argv) {
  StartedProgram started(argc, argv);
  if (!started.started()) return 1;
  Program& program = started.program();
  const DataSourceCopies copies(path);
  CancelAfter ui;
  platform::ScopedUi scoped(ui);
  AnswerProbe probe;
  Clock::time_point from;
  const auto say = [&](const char* what) {
    RunUntilIdle([] { return true; });
    const double whole = SecondsSince(from);
    const AnswerProbe::Longest l = probe.longest();
    std::printf("  %-36s longest unanswered %.3f s (ending at %.3f s, steady %.3f; progress window %s), whole %.3f s\n",
                what, l.seconds, l.endsAt, l.steadyEnd, l.windowThrough ? "up" : "not up throughout", whole);
    const std::string stalls = probe.stalls();
    if (!stalls.empty()) std::printf("    waits over 0.15 s:%s\n", stalls.c_str());
    std::fflush(stdout);
    QThread::msleep(300);  // as a user would: not at once, which would count as the same wait
    RunUntilIdle([] { return true; });
  };
  const auto start = [&] {
    from = Clock::now();
    probe.startAt(from);
  };

  ScopedDialogScript script([&](QDialog& dialog) {
    if (dialog.objectName() == QStringLiteral("MonteCarloResults") ||
        dialog.windowTitle().startsWith(QStringLiteral("Monte Carlo Results"))) {
      dialog.show();
      RunUntilIdle([&] { return dialog.isVisible(); });
      say("Monte Carlo, F4 to results shown");
      return static_cast<int>(QDialog::Rejected);
    }
    start();
    return static_cast<int>(QDialog::Accepted);
  });

  AppTradeImportHost host(program.app());
  ImportTradeFiles(host, {path});
  MarketSystemDocument* doc = host.document(0);
  if (!doc) return 1;
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  say("import, OK to chart drawn");
  std::printf("%d trades\n", doc->m_system.m_sequence.m_tradeCount);

  doc->m_system.m_analysis.m_mcSamples = 100;
  start();
  program.mainFrame()->runCommand(cmd::MonteCarloAnalysis);
  RunUntilIdle([] { return true; });

  // Again, with a Cancel once the bar has moved for a while (50 reports, a second or so).
  ui.cancel("Running Monte Carlo", 50);
  start();
  program.mainFrame()->runCommand(cmd::MonteCarloAnalysis);
  std::printf("  Monte Carlo cancelled: stopped %.3f s after the Cancel, %.3f s after F4\n",
              SecondsSince(ui.cancelledAt), SecondsSince(from));
  ui.cancel({}, 0);
  RunUntilIdle([] { return true; });

  start();
  program.mainFrame()->runCommand(cmd::ViewEquityTable);
  RunUntilIdle([] { return ShownEquityTable() != nullptr; });
  say("Equity Table, Alt+E to shown");
  EquityTableDialog* table = ShownEquityTable();
  if (!table) return 1;

  QGuiApplication::clipboard()->clear();
  RunUntilIdle([] { return true; });
  start();
  table->OnEditCopy();
  say("Equity Table > Copy");

  const std::string pdf = path + ".answers.pdf";
  setReportPrinterChooser([&](QWidget*) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    return printer;
  });
  ui.cancel("Print", 60);
  start();
  table->OnPrintReport();
  say("Equity Table > Print, cancelled early");
  ui.cancel({}, 0);
  setReportPrinterChooser({});
  std::error_code ec;
  std::filesystem::remove(pdf, ec);
  table->close();
  RunUntilIdle([] { return true; });

  // The chart printed without the dialog (File > Print's work once the dialog is answered).
  SharedPrinter().setOutputFormat(QPrinter::PdfFormat);
  SharedPrinter().setOutputFileName(QString::fromStdString(pdf));
  start();
  program.mainFrame()->runCommand(cmd::FilePrintDirect);
  say("chart, File > Print without its dialog");
  std::filesystem::remove(pdf, ec);

  const std::string document =
      (std::filesystem::temp_directory_path() / ("qvx-answers-" + std::to_string(getpid()) + ".qvx")).string();
  start();
  if (!doc->doSave(QString::fromStdString(document))) return 1;
  say("save");
  doc->onCloseDocument();
  RunUntilIdle([] { return true; });
  start();
  auto* reopened =
      dynamic_cast<MarketSystemDocument*>(program.app().OpenDocumentFile(QString::fromStdString(document)));
  if (reopened) {
    RunUntilIdle([reopened] { return PlotRenders(reopened) > 0; });
    say("reopen, open to chart drawn");
    reopened->onCloseDocument();
  }
  RunUntilIdle([] { return true; });

  // A portfolio of two members, each that document of a million trades, opened and saved.
  const std::string portfolioPath = document.substr(0, document.size() - 4) + ".qvxport";
  {
    Portfolio members;
    members.SetMarketSystems(2, 1, {document, document});
    PortChartFormat format;
    std::int32_t version = 0;
    SavePortfolioDocument(portfolioPath, members, format, version);
  }
  if (Document* portfolio = program.app().OpenDocumentFile(QString::fromStdString(portfolioPath))) {
    RunUntilIdle([] { return true; });
    start();
    portfolio->doSave(QString::fromStdString(portfolioPath));
    say("portfolio of two such members, save");
    portfolio->onCloseDocument();
  }
  RunUntilIdle([] { return true; });
  std::filesystem::remove(portfolioPath, ec);
  std::filesystem::remove(document, ec);
  copies.Remove();
  return reopened ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qvx_window_answers FILE\n");
    return 2;
  }
  int qtArgc = 1;
  return run(argv[1], qtArgc, argv);
}
