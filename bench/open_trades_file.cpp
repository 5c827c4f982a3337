// File Open of one trade file in the running program, headless (offscreen), beside the engine's
// own read and one recalculation of the same file, alternated in fresh processes:
//
//     build-test/bench/qvx_open_trades_file --make 1000000 /tmp/qvx-open-1000000.csv
//     build-test/bench/qvx_open_trades_file /tmp/qvx-open-1000000.csv [rounds]
//     build-test/bench/qvx_open_trades_file --user-moments /tmp/qvx-open-1000000.csv
//     build-test/bench/qvx_open_trades_file --report-moments /tmp/qvx-open-1000000.csv
//     build-test/bench/qvx_open_trades_file --print-moments /tmp/qvx-open-100000.csv
//     build-test/bench/qvx_open_trades_file --freezes /tmp/qvx-open-1000000.csv
//
// Each round runs two child processes, one after the other: the engine alone (ReadTradesFile and
// RecalculateMarketSystem into a fresh market system) and the program (started as main() starts
// it, on a fresh profile) opening the file as File > Open does after its file dialog: a new
// document, the "Trades File Format" dialog shown and answered with OK on the default layout, the
// read, the data-source copy, the first recalculation and the views, until the event loop is idle
// with the chart drawn. The program's peak memory is given whole and above what the started,
// empty program held; both against the file's size. Medians over the rounds.
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QPrinter>
#include <QTableView>
#include <QThread>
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
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/apptradeimporthost.h"
#include "app/chartview.h"
#include "app/equitytabledialogs.h"
#include "app/mainwindow.h"
#include "app/marketsystemdocument.h"
#include "app/program.h"
#include "app/recalcdriver.h"
#include "app/tradeimport.h"
#include "bench/benchtrades.h"
#include "bench/programrounds.h"
#include "dialogs/editadddialog.h"
#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "framework/dialogrunner.h"
#include "platform/forwardingui.h"
#include "reports/reportprinting.h"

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

// `f` once the document's chart is drawn and the program idle: the time since `from`, the trades
// and the memory.
Figures untilDrawn(MarketSystemDocument* doc, Clock::time_point from, double startedMb, Figures f) {
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  f.import = SecondsSince(from);
  f.trades = doc->m_system.m_sequence.m_tradeCount;
  f.peak = PeakMb();
  f.added = f.peak - startedMb;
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
  return untilDrawn(doc, ok, startedMb, f);
}

// The program importing the file as runImport does, then saving the document at `document`, in
// this (fresh) process: 1 when saved.
Figures runSave(const std::string& path, const std::string& document, int argc, char** argv) {
  Figures f;
  StartedProgram started(argc, argv);
  if (!started.started()) return f;
  ScopedDialogScript script([](QDialog&) { return static_cast<int>(QDialog::Accepted); });
  AppTradeImportHost host(started.program().app());
  ImportTradeFiles(host, {path});
  MarketSystemDocument* doc = host.document(0);
  if (!doc) return f;
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  if (doc->doSave(QString::fromStdString(document))) f.trades = doc->m_system.m_sequence.m_tradeCount;
  return f;
}

// The program opening the saved document, as File > Open does after its file dialog, in this
// (fresh) process: from the open to the event loop idle with the chart drawn.
Figures runReopen(const std::string& document, int argc, char** argv) {
  Figures f;
  StartedProgram started(argc, argv);
  if (!started.started()) return f;
  const double startedMb = ResidentMb();
  const auto start = Clock::now();
  auto* doc = dynamic_cast<MarketSystemDocument*>(
      started.program().app().OpenDocumentFile(QString::fromStdString(document)));
  if (!doc) return f;
  return untilDrawn(doc, start, startedMb, f);
}

// The import of the trade file beside the reopening of the document it was saved as, each in a
// fresh process, in turn first from round to round.
int compareReopen(const std::string& path, int rounds, int argc, char** argv) {
  const std::string document =
      (std::filesystem::temp_directory_path() / ("qvx-reopen-" + std::to_string(getpid()) + ".qvx")).string();
  const DataSourceCopies saved(path);  // the saved document's copy of the trades goes at the end
  InChild<Figures>([&] { return runEngine(path); });  // warm-up: the file in the page cache
  if (InChild<Figures>([&] { return runSave(path, document, argc, argv); }).trades <= 0) {
    std::fprintf(stderr, "cannot save %s\n", document.c_str());
    saved.Remove();
    return 1;
  }
  const DataSourceCopies copies(path);  // each round's import writes one more
  std::vector<double> import, reopen, ratio, importPeak, reopenPeak;
  int trades = 0;
  bool ok = true;
  for (int r = 0; r < rounds && ok; ++r) {
    Figures i, o;
    if (r % 2 == 0) {
      i = InChild<Figures>([&] { return runImport(path, argc, argv); });
      o = InChild<Figures>([&] { return runReopen(document, argc, argv); });
    } else {
      o = InChild<Figures>([&] { return runReopen(document, argc, argv); });
      i = InChild<Figures>([&] { return runImport(path, argc, argv); });
    }
    copies.Remove();
    if (i.trades <= 0 || o.trades != i.trades) {
      std::fprintf(stderr, "round %d failed (import %d trades, reopen %d)\n", r + 1, i.trades, o.trades);
      ok = false;
      break;
    }
    trades = i.trades;
    std::printf("round %d: import %.3f s (peak %.0f MB), reopen %.3f s (peak %.0f MB), %.2fx\n", r + 1, i.import, i.peak,
                o.import, o.peak, o.import / i.import);
    std::fflush(stdout);
    import.push_back(i.import);
    reopen.push_back(o.import);
    ratio.push_back(o.import / i.import);
    importPeak.push_back(i.peak);
    reopenPeak.push_back(o.peak);
  }
  std::error_code ec;
  std::filesystem::remove(document, ec);
  saved.Remove();
  if (!ok) return 1;
  std::printf("%d trades; medians of %d alternated rounds:\n", trades, rounds);
  std::printf("  import, OK to idle       %8.3f s (peak %.0f MB)\n", Median(import), Median(importPeak));
  std::printf("  reopen, open to idle     %8.3f s (peak %.0f MB)\n", Median(reopen), Median(reopenPeak));
  std::printf("  reopen / import          %8.2f x (goal at most 1)\n", Median(ratio));
  return 0;
}

// How long the user waits at the moments a user of a long list meets: the longest stretches
// in which the work does not look at the user's input (no progress report, so no painting and
// no Cancel seen), counted from the OK, the click or the file chosen that starts it.
class InputLooks final : public platform::ForwardingUi {
 public:
  explicit InputLooks(std::string saveAs = {}) : m_saveAs(std::move(saveAs)) {}
  void startAt(Clock::time_point t) {
    m_last = m_start = t;
    longest = first = toDialog = -1;
    looks = 0;
    shares.clear();
  }
  void beginProgress(const std::string& text) override {
    ForwardingUi::beginProgress(text);
    note();
  }
  bool progress(double done) override {
    note();
    shares.emplace_back(std::chrono::duration<double>(Clock::now() - m_start).count(), done);
    if (first < 0) first = longest;
    // The read's first look among its lines comes after four looks between the steps before them.
    if (++looks == 5) atTheLines = std::chrono::duration<double>(Clock::now() - m_start).count();
    return ForwardingUi::progress(done);
  }
  void endProgress() override {
    note();
    ForwardingUi::endProgress();
  }
  std::optional<std::string> chooseFileToSave(const platform::FileChoice& c) override {
    if (m_saveAs.empty()) return ForwardingUi::chooseFileToSave(c);
    m_last = Clock::now();
    toDialog = std::chrono::duration<double>(m_last - m_start).count();
    return m_saveAs;
  }
  platform::MessageResult showMessage(const std::string&, platform::MessageButtons, platform::MessageIcon) override {
    return platform::MessageResult::Yes;
  }

  double longest = -1;  // s
  double longestEnds = -1;  // s, from the start to the end of the longest stretch
  double first = -1;    // s, from the start to the first progress report
  int looks = 0;
  double atTheLines = -1;  // s, from the start to the fifth look
  double toDialog = -1;    // s, from the start to the save dialog
  std::vector<std::pair<double, double>> shares;  // (s from the start, share reported)

  // The share the bar showed at these parts of the work's time, as text.
  std::string barAt(double whole) const {
    std::string text;
    for (const double part : {0.25, 0.5, 0.75, 0.9}) {
      double shown = 0;
      for (const auto& [t, share] : shares)
        if (t <= part * whole) shown = share;
      text.append(" ").append(std::to_string(static_cast<int>(part * 100))).append("% of the time: ");
      text.append(std::to_string(static_cast<int>(shown * 100))).append("%;");
    }
    return text;
  }
  Clock::time_point startedAt = Clock::now();
  // s since the last look at the user's input (or the start, without one).
  double sinceLastLook() const { return std::chrono::duration<double>(Clock::now() - m_last).count(); }

 private:
  void note() {
    const Clock::time_point now = Clock::now();
    const double stretch = std::chrono::duration<double>(now - m_last).count();
    if (stretch > longest) {
      longest = stretch;
      longestEnds = std::chrono::duration<double>(now - m_start).count();
    }
    m_last = now;
  }
  std::string m_saveAs;
  Clock::time_point m_last = Clock::now();
  Clock::time_point m_start = Clock::now();
};

// In one fresh process: the import of the file (from OK, the longest stretch without a look at
// the user's input), Trades > Edit/Add on the document (from the command to the window shown),
// and Export Analysis Report to a CSV file (the whole export and its longest stretch).
int userMoments(const std::string& path, int argc, char** argv) {
  StartedProgram started(argc, argv);
  if (!started.started()) return 1;
  Program& program = started.program();
  const std::string csv = path + ".export.csv";
  InputLooks looks(csv);
  platform::ScopedUi scoped(looks);
  double editAdd = -1;
  {
    ScopedDialogScript script([&](QDialog& dialog) {
      if (dialog.objectName() == QStringLiteral("EditAddDialog")) {
        dialog.show();
        RunUntilIdle([&] { return dialog.isVisible(); });
        editAdd = SecondsSince(looks.startedAt);
        return static_cast<int>(QDialog::Rejected);
      }
      looks.startAt(Clock::now());
      return static_cast<int>(QDialog::Accepted);
    });
    AppTradeImportHost host(program.app());
    ImportTradeFiles(host, {path});
    MarketSystemDocument* doc = host.document(0);
    if (!doc) return 1;
    const double readFirst = looks.first, readLongest = looks.longest, readLines = looks.atTheLines;
    const int readLooks = looks.looks;
    RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
    std::printf("%d trades\n", doc->m_system.m_sequence.m_tradeCount);
    std::printf("  import: OK to the first look at the input %.3f s (to the first among the lines %.3f s), longest "
                "stretch without one %.3f s (%d looks)\n",
                readFirst, readLines, readLongest, readLooks);
    looks.startedAt = Clock::now();
    doc->OnEditAddTrades();
    std::printf("  Edit/Add: command to window shown %.3f s\n", editAdd);
    const auto exportStart = Clock::now();
    looks.startAt(exportStart);
    doc->OnExportReport();
    const double whole = SecondsSince(exportStart);
    std::printf("  Export Analysis Report (CSV): %.3f s, first look %.3f s, longest stretch without one %.3f s (%d looks)\n"
                "    the bar at%s\n",
                whole, looks.first, looks.longest, looks.looks, looks.barAt(whole).c_str());
  }
  std::error_code ec;
  std::filesystem::remove(csv, ec);
  return 0;
}

// In one fresh process, after the import of the file: the moments before the save dialog of
// Trades > Export, Equity Table > Save to File and Edit/Add > Save to File and before the print
// dialog of Edit/Add > Print, each command's whole time and its longest stretch without a look at
// the user's input, and the memory Edit/Add > Copy takes above what the program held before it,
// beside the size of the text it puts on the clipboard. Copy comes first in the window, so that it
// writes and parses the trade-data report as well.
int reportMoments(const std::string& path, int argc, char** argv) {
  StartedProgram started(argc, argv);
  if (!started.started()) return 1;
  Program& program = started.program();
  const std::string txt = path + ".export.txt";
  InputLooks looks(txt);
  platform::ScopedUi scoped(looks);
  std::error_code ec;
  auto report = [&](const char* what, Clock::time_point from) {
    std::printf("  %s: to the dialog %.3f s, whole %.3f s, longest stretch without a look %.3f s (%d looks), file %.0f MB\n",
                what, looks.toDialog, SecondsSince(from), looks.longest, looks.looks,
                static_cast<double>(std::filesystem::file_size(txt, ec)) / (1024.0 * 1024.0));
    std::fflush(stdout);
    std::filesystem::remove(txt, ec);
  };
  double toPrintDialog = -1;
  Clock::time_point printFrom;
  setReportPrinterChooser([&](QWidget*) -> std::unique_ptr<QPrinter> {
    toPrintDialog = SecondsSince(printFrom);
    return nullptr;
  });
  ScopedDialogScript script([&](QDialog& dialog) {
    if (dialog.objectName() != QStringLiteral("EditAddDialog")) return static_cast<int>(QDialog::Accepted);
    auto& editAdd = static_cast<EditAddDialog&>(dialog);
    dialog.show();
    RunUntilIdle([&] { return dialog.isVisible(); });
    QGuiApplication::clipboard()->clear();
    RunUntilIdle([] { return true; });
    ResetPeak();
    const double before = ResidentMb();
    auto from = Clock::now();
    looks.startAt(from);
    editAdd.OnEditCopy();
    const double whole = SecondsSince(from);
    const double peak = PeakMb() - before;
    const double textMb = static_cast<double>(QGuiApplication::clipboard()->text().toUtf8().size()) / (1024.0 * 1024.0);
    std::printf("  Edit/Add > Copy: whole %.3f s, longest stretch without a look %.3f s, memory above the window's "
                "%.0f MB for %.0f MB of text (%.2f x)\n",
                whole, looks.longest, peak, textMb, textMb > 0 ? peak / textMb : 0.0);
    std::fflush(stdout);

    from = Clock::now();
    looks.startAt(from);
    editAdd.OnSaveToFile();
    report("Edit/Add > Save to File", from);

    printFrom = Clock::now();
    editAdd.OnPrintReport();
    std::printf("  Edit/Add > Print: to the print dialog %.3f s\n", toPrintDialog);
    std::fflush(stdout);
    return static_cast<int>(QDialog::Rejected);
  });
  AppTradeImportHost host(program.app());
  ImportTradeFiles(host, {path});
  MarketSystemDocument* doc = host.document(0);
  if (!doc) return 1;
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  std::printf("%d trades\n", doc->m_system.m_sequence.m_tradeCount);

  auto from = Clock::now();
  looks.startAt(from);
  doc->OnExportTrades();
  report("Trades > Export", from);

  TradeViewDialog table({}, nullptr, nullptr, [doc] { return doc->EquityTable(); });
  table.CreateModeless();
  RunUntilIdle([&] { return table.isVisible(); });
  from = Clock::now();
  looks.startAt(from);
  table.OnSaveToFile();
  report("Equity Table > Save to File", from);
  table.hide();

  doc->OnEditAddTrades();
  setReportPrinterChooser({});
  return 0;
}

// In one fresh process, after the import of the file: Edit/Add > Print to a PDF file, its whole
// time, its longest stretch without a look at the user's input, where the bar stood over its time
// and the pages written.
int printMoments(const std::string& path, int argc, char** argv) {
  StartedProgram started(argc, argv);
  if (!started.started()) return 1;
  const std::string pdf = path + ".print.pdf";
  InputLooks looks;
  platform::ScopedUi scoped(looks);
  setReportPrinterChooser([&](QWidget*) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    return printer;
  });
  ScopedDialogScript script([&](QDialog& dialog) {
    if (dialog.objectName() != QStringLiteral("EditAddDialog")) return static_cast<int>(QDialog::Accepted);
    dialog.show();
    RunUntilIdle([&] { return dialog.isVisible(); });
    const auto from = Clock::now();
    looks.startAt(from);
    static_cast<EditAddDialog&>(dialog).OnPrintReport();
    const double whole = SecondsSince(from);
    std::error_code ec;
    QFile file(QString::fromStdString(pdf));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    std::printf("  Edit/Add > Print to PDF: whole %.3f s, longest stretch without a look %.3f s (ending at %.3f s; "
                "%d looks), %lld pages, file %.0f MB;%s\n",
                whole, looks.longest, looks.longestEnds, looks.looks,
                static_cast<long long>(bytes.count("/Type /Page\n")),
                static_cast<double>(bytes.size()) / (1024.0 * 1024.0), looks.barAt(whole).c_str());
    std::fflush(stdout);
    std::filesystem::remove(pdf, ec);
    return static_cast<int>(QDialog::Rejected);
  });
  AppTradeImportHost host(started.program().app());
  ImportTradeFiles(host, {path});
  MarketSystemDocument* doc = host.document(0);
  if (!doc) return 1;
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  std::printf("%d trades\n", doc->m_system.m_sequence.m_tradeCount);
  doc->OnEditAddTrades();
  setReportPrinterChooser({});
  return 0;
}

// When the progress window ("progressDialog") first shows after `from`, in seconds; -1 when it
// has not shown.
class ProgressWindowShown : public QObject {
 public:
  ProgressWindowShown() { qApp->installEventFilter(this); }
  ~ProgressWindowShown() override { qApp->removeEventFilter(this); }
  void startAt(Clock::time_point t) {
    m_from = t;
    at = -1;
  }
  double at = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && at < 0 && watched->objectName() == QStringLiteral("progressDialog"))
      at = SecondsSince(m_from);
    return false;
  }

 private:
  Clock::time_point m_from = Clock::now();
};

// In one fresh process: the moments of a long list that froze with nothing shown. For each, the
// time to the progress window (with the program's own half-second delay), the longest stretch
// without a look at the user's input and the whole time: the import from OK, Edit/Add from the
// command to its window, OK in Edit/Add after one trade deleted until the chart is drawn again,
// and the saved document reopened until its chart is drawn.
int freezes(const std::string& path, int argc, char** argv) {
  StartedProgram started(argc, argv);
  if (!started.started()) return 1;
  Program& program = started.program();
  const DataSourceCopies copies(path);
  InputLooks looks;
  platform::ScopedUi scoped(looks);
  ProgressWindowShown window;
  const auto say = [&](const char* what, Clock::time_point from) {
    std::printf("  %-34s progress window %6.3f s, longest stretch without a look %.3f s, after the last %.3f s, "
                "whole %.3f s\n",
                what, window.at, looks.longest, looks.sinceLastLook(), SecondsSince(from));
    std::fflush(stdout);
  };
  const auto start = [&](Clock::time_point t) {
    looks.startAt(t);
    window.startAt(t);
  };
  Clock::time_point from;
  bool okAfterEdit = false;
  ScopedDialogScript script([&](QDialog& dialog) {
    if (dialog.objectName() != QStringLiteral("EditAddDialog")) {
      start(from = Clock::now());
      return static_cast<int>(QDialog::Accepted);
    }
    auto& editAdd = static_cast<EditAddDialog&>(dialog);
    dialog.show();
    RunUntilIdle([&] { return dialog.isVisible(); });
    say("Edit/Add, command to window shown", from);
    if (!okAfterEdit) return static_cast<int>(QDialog::Rejected);
    editAdd.table()->selectRow(editAdd.list().count() - 1);
    editAdd.OnDeleteTrade();
    // A user's OK comes a moment after the window shows: the new list's progress window counts
    // its delay from the OK, not from the opening's start.
    QThread::msleep(200);
    start(from = Clock::now());
    return static_cast<int>(QDialog::Accepted);
  });
  AppTradeImportHost host(program.app());
  ImportTradeFiles(host, {path});
  MarketSystemDocument* doc = host.document(0);
  if (!doc) return 1;
  RunUntilIdle([doc] { return PlotRenders(doc) > 0; });
  say("import, OK to chart drawn", from);
  std::printf("%d trades\n", doc->m_system.m_sequence.m_tradeCount);

  for (const bool edit : {false, true}) {
    // As a user would: not within a tenth of a second of the window before, which would count as
    // the same wait.
    QThread::msleep(200);
    okAfterEdit = edit;
    start(from = Clock::now());
    const int renders = PlotRenders(doc);
    doc->OnEditAddTrades();
    if (edit) {
      RunUntilIdle([&] { return PlotRenders(doc) > renders; });
      say("OK in Edit/Add after a delete", from);
    }
  }

  const std::string document =
      (std::filesystem::temp_directory_path() / ("qvx-freezes-" + std::to_string(getpid()) + ".qvx")).string();
  if (!doc->doSave(QString::fromStdString(document))) return 1;
  doc->onCloseDocument();
  RunUntilIdle([] { return true; });
  start(from = Clock::now());
  auto* reopened =
      dynamic_cast<MarketSystemDocument*>(program.app().OpenDocumentFile(QString::fromStdString(document)));
  if (reopened) {
    RunUntilIdle([reopened] { return PlotRenders(reopened) > 0; });
    say("reopen, open to chart drawn", from);
  }
  if (reopened) reopened->onCloseDocument();
  RunUntilIdle([] { return true; });
  std::error_code ec;
  std::filesystem::remove(document, ec);
  copies.Remove();
  return reopened ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The import beside the reopening of the document saved from it: --reopen FILE [rounds].
  if (argc >= 3 && std::strcmp(argv[1], "--reopen") == 0)
    return compareReopen(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 5, 1, argv);
  // One side alone, for a profiler: --save FILE DOCUMENT writes the document (and its copy of the
  // trades beside FILE), --reopen-once DOCUMENT opens it.
  if (argc == 4 && std::strcmp(argv[1], "--save") == 0) return runSave(argv[2], argv[3], 1, argv).trades > 0 ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "--reopen-once") == 0) {
    const Figures f = runReopen(argv[2], 1, argv);
    std::printf("%d trades: reopen %.3f s, peak %.0f MB (+%.0f MB)\n", f.trades, f.import, f.peak, f.added);
    return f.trades > 0 ? 0 : 1;
  }
  // Import, Edit/Add and Export Analysis Report in one process: --user-moments FILE.
  if (argc == 3 && std::strcmp(argv[1], "--user-moments") == 0) return userMoments(argv[2], 1, argv);
  // The import, Edit/Add's opening and OK and the reopening, each's time to the progress window: --freezes FILE.
  if (argc == 3 && std::strcmp(argv[1], "--freezes") == 0) return freezes(argv[2], 1, argv);
  // Trades > Export, Equity Table and Edit/Add's Save to File, Copy and Print: --report-moments FILE.
  if (argc == 3 && std::strcmp(argv[1], "--report-moments") == 0) return reportMoments(argv[2], 1, argv);
  if (argc == 3 && std::strcmp(argv[1], "--print-moments") == 0) return printMoments(argv[2], 1, argv);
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
