#include "app/viewprinting.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "app/analysisdocument.h"
#include "app/chartview.h"
#include "app/recalcdriver.h"
#include "charts/qpainterchartcanvas.h"
#include "platform/commandids.h"
#include "framework/dialogrunner.h"
#include "framework/printsetup.h"
#include "platform/uiservices.h"
#include "reports/reportprinting.h"

PrintRect PrintPageRect(const PrintRect& units, int unitsPerInch, double dpiX, double dpiY) {
  // Left and right by the horizontal resolution, top and bottom by the vertical one: a printer
  // whose two resolutions differ still gets the whole page.
  const auto convert = [unitsPerInch](int v, double dpi) {
    if (dpi <= 0 || unitsPerInch <= 0) return 0;
    return TruncToInt(v / (unitsPerInch / dpi));
  };
  return {convert(units.left, dpiX), convert(units.top, dpiY), convert(units.right, dpiX), convert(units.bottom, dpiY)};
}

namespace {

std::function<void()>& BeforeChartPageWrittenHook() {
  static std::function<void()> hook;
  return hook;
}

// A copy of the view's chart laid out for the printer's page by the thread that draws it: it
// holds nothing of the view, so it may be drawn while the view's thread answers the window.
struct ChartPrintJob {
  std::unique_ptr<ChartBody> chart;
  PrintRect page;
  double dpiX = 0, dpiY = 0;
};

ChartPrintJob PrepareChartPrint(ChartView& view, const QPrinter& printer) {
  ChartPrintJob job;
  job.chart = view.cloneChart();
  job.dpiX = printer.logicalDpiX();
  job.dpiY = printer.logicalDpiY();
  // The page in the chart's units, as the printing framework hands it over, then in pixels.
  const QRectF inches = printer.pageLayout().paintRect(QPageLayout::Inch);
  const int upi = job.chart->m_nUnitsPerInch;
  const PrintRect units{0, 0, TruncToInt(inches.width() * upi), TruncToInt(inches.height() * upi)};
  job.page = PrintPageRect(units, upi, job.dpiX, job.dpiY);
  view.m_rcPrint = job.page;
  return job;
}

// Paints the job's page and writes it out: on any thread, as long as nothing else uses the
// printer meanwhile.
bool DrawChartPrint(ChartPrintJob& job, QPrinter& printer, const std::function<bool(std::size_t marks)>& look) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  bool stopped = false;
  {
    QPainterChartCanvas canvas(painter, job.dpiX, job.dpiY);
    canvas.setLook(look);
    job.chart->Layout(canvas.measurer(), {job.page.width(), job.page.height(), job.dpiX, job.dpiY});
    job.chart->Draw(canvas);
    stopped = canvas.stopped();
  }
  // A stopped job is dropped, not sent half drawn.
  if (stopped) {
    printer.abort();
  } else if (const std::function<void()>& hook = BeforeChartPageWrittenHook()) {
    hook();
  }
  if (painter.isActive()) painter.end();
  return !stopped;
}

}  // namespace

void setBeforeChartPageWrittenHook(std::function<void()> hook) { BeforeChartPageWrittenHook() = std::move(hook); }

bool PrintChart(ChartView& view, QPrinter& printer) {
  ChartPrintJob job = PrepareChartPrint(view, printer);
  return DrawChartPrint(job, printer, {});
}

namespace {

void OnFilePrint(ChartView& view, bool withDialog) {
  QPrinter& printer = SharedPrinter();
  if (withDialog) {
    QPrintDialog dialog(&printer, &view);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (RunModal(dialog) != QDialog::Accepted) return;
  }
  // A chart of many trades takes seconds to draw for the printer: the drawing shows its progress
  // by the marks drawn against about two a point (the curve and its markers), and the job's
  // writing out the last stretch. A Cancel drops the job, and a file printed to stays as it was.
  const auto* doc = qobject_cast<const AnalysisDocument*>(view.document());
  const double expected = 2.0 * std::max(1, doc ? doc->PaneSystem().Curve().pointCount : 1);
  constexpr double kDrawingShare = 0.9;
  PrintFileAside file(printer);
  bool whole = false;
  {
    platform::ProgressScope progress(kPrintingChartText);
    ChartPrintJob job = PrepareChartPrint(view, printer);
    // The page is drawn and written out beside this thread, which keeps the window answering
    // and the bar moving: Qt writes a page of a million points out in one piece of up to a
    // second. A Cancel stops the drawing at its next look; once the page is being written, it
    // drops the job as soon as that ends.
    std::atomic<std::size_t> drawn{0};
    std::atomic<bool> stop{false};
    platform::ui().runBeside(
        [&] {
          whole = DrawChartPrint(job, printer, [&](std::size_t marks) {
            drawn = marks;
            return !stop;
          });
        },
        [&] {
          if (!progress.step(kDrawingShare * std::min(1.0, static_cast<double>(drawn) / expected))) stop = true;
        });
    whole = whole && !stop && progress.step(1.0);
  }
  if (whole)
    file.commit();
  else
    file.stopped();
}

void OnFilePrintPreview(ChartView& view) {
  QPrintPreviewDialog dialog(&SharedPrinter(), &view);
  dialog.setObjectName(QStringLiteral("PrintPreviewDialog"));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &view,
                   [&view](QPrinter* printer) { PrintChart(view, *printer); });
  RunModal(dialog);
}

}  // namespace

void AddPrintCommands(ChartView& view) {
  // Nothing prints while the document's engine run goes on: the copy would read its system.
  auto idle = [&view](int, CommandState& s) { s.enabled = !(view.driver() && view.driver()->InProgress()); };
  view.addCommand(cmd::FilePrint, [&view] { OnFilePrint(view, true); }, idle);
  view.addCommand(cmd::FilePrintDirect, [&view] { OnFilePrint(view, false); }, idle);
  view.addCommand(cmd::FilePrintPreview, [&view] { OnFilePrintPreview(view); }, idle);
}
