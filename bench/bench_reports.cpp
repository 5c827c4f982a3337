// Report engine on generated 16-column tables of 1,000 to 100,000 rows: parse-only layout, each
// export form into memory, the screen layout with the Qt measurer, and one paint at the top, the
// middle and the end of the report.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include "reports/qtreportcanvas.h"
#include "reports/report.h"

namespace {

// An equity table as a writer makes it: a heading, a bold header row and one row per trade.
ReportMarkup equityTable(int rows) {
  ReportMarkup lines;
  // The four extra lines are the heading, the header row, the line after it and the closing line,
  // so the vector never regrows.
  lines.reserve(static_cast<std::size_t>(rows) + 4);
  lines.push_back("\\hEquity Table");
  std::string header = "\\t\\b";
  for (int c = 0; c < 16; ++c) header += "Column " + std::to_string(c + 1) + "\\f";
  lines.push_back(header);
  lines.push_back("\\n");
  for (int r = 0; r < rows; ++r) {
    std::string line;
    line += std::to_string(r + 1);
    line += "\\f";
    // Days stop at 28 so that every month is valid, and the year advances every 12 * 28 = 336
    // rows: row 335 gives 12/28/2000 and row 336 gives 1/1/2001.
    line += std::to_string(1 + r % 12);
    line += '/';
    line += std::to_string(1 + r % 28);
    line += '/';
    line += std::to_string(2000 + r / 336);
    line += "\\f";
    line += (r % 2 ? "ES\\f" : "NQ\\f");
    line += (r % 3 ? "Long\\f" : "Short\\f");
    for (int c = 4; c < 16; ++c) {
      // Spreads varied but repeatable amounts below $100,000. For r = 1 and c = 4 the value is
      // 426835, printed as $4268.65: the decimals are 10 + 426835 % 90, which always has two
      // digits and needs no padding. The cast keeps the product from overflowing int in much
      // longer tables.
      const long long cents = (static_cast<long long>(r) * 7919 + c * 104729) % 10000000;
      line += '$';
      line += std::to_string(cents / 100);
      line += '.';
      line += std::to_string(10 + cents % 90);
      line += "\\f";
    }
    lines.push_back(std::move(line));
  }
  lines.push_back("\\s\\e");
  return lines;
}

// Each size is generated once and shared by the benchmarks. Map nodes do not move on insertion, so
// references returned earlier stay valid.
const ReportMarkup& markupFor(int rows) {
  static std::map<int, ReportMarkup> cache;
  auto it = cache.find(rows);
  if (it == cache.end()) it = cache.emplace(rows, equityTable(rows)).first;
  return it->second;
}

void BM_ParseOnlyLayout(benchmark::State& state) {
  const ReportMarkup& lines = markupFor(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A new report each round, so its construction and destruction are part of the time.
    Report report;
    report.LayoutText(lines);
    benchmark::DoNotOptimize(report.lineCount());
  }
}

// Common body of the three export benchmarks. The layout is done once before the loop, so only the
// conversion to text is timed.
void exportForm(benchmark::State& state, ReportExportFormat format) {
  const ReportMarkup& lines = markupFor(static_cast<int>(state.range(0)));
  Report report;
  report.LayoutText(lines);
  for (auto _ : state) {
    std::string text = report.ExportText(format);
    benchmark::DoNotOptimize(text.data());
  }
}
void BM_ExportTabDelimited(benchmark::State& state) { exportForm(state, ReportExportFormat::TabDelimited); }
void BM_ExportCommaSeparated(benchmark::State& state) { exportForm(state, ReportExportFormat::CommaSeparated); }
void BM_ExportHtml(benchmark::State& state) { exportForm(state, ReportExportFormat::Html); }

void BM_CopyText(benchmark::State& state) {
  const ReportMarkup& lines = markupFor(static_cast<int>(state.range(0)));
  Report report;
  report.LayoutText(lines);
  for (auto _ : state) {
    // Starting from an empty string each round counts the growth of the buffer and keeps the
    // rounds alike.
    std::string text;
    report.ToText(text);
    benchmark::DoNotOptimize(text.data());
  }
}

// The screen layout of a report window on a 96-dpi screen: units are pixels.
void BM_ScreenLayoutQt(benchmark::State& state) {
  const ReportMarkup& lines = markupFor(static_cast<int>(state.range(0)));
  const QtReportMeasurer measurer(96, 96, 96);
  for (auto _ : state) {
    Report report;
    // The height, 480, goes before the width, 570, the reverse of QImage's order in BM_Paint.
    report.Layout(lines, 480, 570, measurer);
    benchmark::DoNotOptimize(report.m_nContentHeight);
  }
}

// One paint of a 570 x 480 client at a scroll place: 0 top, 1 middle, 2 end.
void BM_Paint(benchmark::State& state) {
  const ReportMarkup& lines = markupFor(static_cast<int>(state.range(0)));
  QImage image(570, 480, QImage::Format_RGB32);
  image.setDotsPerMeterX(3780);  // 96 dpi
  image.setDotsPerMeterY(3780);
  Report report;
  // The image's resolution must be set before this, because the measurer is made from the image;
  // the canvas below gets the same dpi, so text is measured and drawn at one scale.
  report.Layout(lines, 480, 570, QtReportMeasurer::forDevice(image, image.logicalDpiY()));
  const int place = static_cast<int>(state.range(1));
  // Place 1 also yields Bottom here, but its branch below does not use the code.
  const ReportScrollCode code = place == 0 ? ReportScrollCode::Top : ReportScrollCode::Bottom;
  if (place == 1)
    report.OnVScroll(ReportScrollCode::ThumbPosition, report.m_siVert.limit() / 2, 480, nullptr);
  else
    report.OnVScroll(code, 0, 480, nullptr);
  for (auto _ : state) {
    image.fill(Qt::white);
    // Painter and canvas end with each round, the canvas first, so no painter is active on the
    // image when the next fill writes to it.
    QPainter painter(&image);
    QtReportCanvas canvas(painter, image.logicalDpiY());
    // Scrolling moves the report's origin up: at a scroll position of 1000 it starts 1000 pixels
    // above m_nTop, and the client shows what lies from there on.
    report.Draw(canvas, 0, report.m_nTop - report.m_nScrollY, 480, 570);
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int rows : {1000, 10000, 100000}) b->Arg(rows);
  b->Unit(benchmark::kMillisecond);
}

// Nine runs: every row count at every place, passed as range(0) and range(1).
void paintPlaces(benchmark::internal::Benchmark* b) {
  for (int rows : {1000, 10000, 100000})
    for (int place : {0, 1, 2}) b->Args({rows, place});
  b->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_ParseOnlyLayout)->Apply(sizes);
BENCHMARK(BM_ExportTabDelimited)->Apply(sizes);
BENCHMARK(BM_ExportCommaSeparated)->Apply(sizes);
BENCHMARK(BM_ExportHtml)->Apply(sizes);
BENCHMARK(BM_CopyText)->Apply(sizes);
BENCHMARK(BM_ScreenLayoutQt)->Apply(sizes);
BENCHMARK(BM_Paint)->Apply(paintPlaces);

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Must exist before the benchmarks run, since Qt needs an application object to measure and
  // paint text.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has taken out the library's own flags, so whatever is left is a mistyped option and
  // ends the program with 1.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
