#include "app/viewprinting.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <cmath>

#include "app/chartview.h"
#include "app/recalcdriver.h"
#include "charts/qpainterchartcanvas.h"
#include "platform/commandids.h"
#include "framework/dialogrunner.h"
#include "framework/printsetup.h"

PrintRect PrintPageRect(const PrintRect& units, int unitsPerInch, double dpiX, double dpiY) {
  // Left and right by the horizontal resolution, top and bottom by the vertical one: a printer
  // whose two resolutions differ still gets the whole page.
  const auto convert = [unitsPerInch](int v, double dpi) {
    if (dpi <= 0 || unitsPerInch <= 0) return 0;
    return TruncToInt(v / (unitsPerInch / dpi));
  };
  return {convert(units.left, dpiX), convert(units.top, dpiY), convert(units.right, dpiX), convert(units.bottom, dpiY)};
}

bool PrintChart(ChartView& view, QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  std::unique_ptr<ChartBody> chart = view.cloneChart();
  const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
  // The page in the chart's units, as the printing framework hands it over, then in pixels.
  const QRectF inches = printer.pageLayout().paintRect(QPageLayout::Inch);
  const int upi = chart->m_nUnitsPerInch;
  const PrintRect units{0, 0, TruncToInt(inches.width() * upi), TruncToInt(inches.height() * upi)};
  view.m_rcPrint = PrintPageRect(units, upi, dpiX, dpiY);
  {
    QPainterChartCanvas canvas(painter, dpiX, dpiY);
    chart->Layout(canvas.measurer(), {view.m_rcPrint.width(), view.m_rcPrint.height(), dpiX, dpiY});
    chart->Draw(canvas);
  }
  painter.end();
  return true;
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
  PrintChart(view, printer);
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
