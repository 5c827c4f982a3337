#include "reports/reportprinting.h"

#include <QPrintDialog>

namespace {

constexpr int kTwipsPerInch = 1440;

std::unique_ptr<QPrinter> choosePrinterWithDialog(QWidget* parent) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer.get(), parent);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  return printer;
}

ReportPrinterChooser& chooserSlot() {
  static ReportPrinterChooser chooser;
  return chooser;
}

}  // namespace

ReportPrinterChooser setReportPrinterChooser(ReportPrinterChooser chooser) {
  ReportPrinterChooser previous = std::move(chooserSlot());
  chooserSlot() = std::move(chooser);
  return previous;
}

QPrinterReportDevice::QPrinterReportDevice(QPrinter& printer)
    : m_printer(printer), m_measurer(kTwipsPerInch, kTwipsPerInch, kTwipsPerInch) {
  m_printer.setResolution(kTwipsPerInch);
}

QPrinterReportDevice::~QPrinterReportDevice() {
  if (m_painter.isActive()) m_painter.end();
}

const platform::TextMeasurer& QPrinterReportDevice::measurer() const {
  return m_canvas ? m_canvas->measurer() : m_measurer;
}

void QPrinterReportDevice::fillRect(int left, int top, int right, int bottom, ReportColor color) {
  if (m_canvas) m_canvas->fillRect(left, top, right, bottom, color);
}

void QPrinterReportDevice::drawText(int x, int y, std::string_view utf8, const platform::FontSpec& font,
                                    ReportColor color) {
  if (m_canvas) m_canvas->drawText(x, y, utf8, font, color);
}

bool QPrinterReportDevice::newPage() { return m_printer.newPage(); }

bool QPrinterReportDevice::beginJob(const std::string& documentName) {
  m_printer.setDocName(QString::fromStdString(documentName));
  if (!m_painter.begin(&m_printer)) return false;
  m_canvas = std::make_unique<QtReportCanvas>(m_painter, kTwipsPerInch);
  return true;
}

void QPrinterReportDevice::endJob() {
  m_canvas.reset();
  m_painter.end();
}

void QPrinterReportDevice::abortJob() {
  m_printer.abort();
  m_canvas.reset();
  if (m_painter.isActive()) m_painter.end();
}

int QPrinterReportDevice::pageHeightTwips() const {
  const int resolution = m_printer.resolution() > 0 ? m_printer.resolution() : 1;
  const QRect full = m_printer.pageLayout().fullRectPixels(resolution);
  return static_cast<int>(static_cast<double>(full.height()) / resolution * kTwipsPerInch);
}

bool printReports(QWidget* parent, const std::function<std::vector<ReportPrintItem>()>& make, double expectedLines,
                  const QString& documentName) {
  const ReportPrinterChooser& chooser = chooserSlot();
  std::unique_ptr<QPrinter> printer = chooser ? chooser(parent) : choosePrinterWithDialog(parent);
  if (!printer) return false;
  QPrinterReportDevice device(*printer);
  return RunReportWork("Printing " + documentName.toStdString() + "...", expectedLines, [&] {
    const std::vector<ReportPrintItem> items = make();
    return !items.empty() && PrintReports(items, device, documentName.toStdString());
  });
}

bool printReports(QWidget* parent, const std::vector<ReportPrintItem>& items, const QString& documentName) {
  // Laid out for the paper (measured twice where a report is too wide), then drawn.
  double lines = 0;
  for (const ReportPrintItem& item : items) lines += 4.0 * item.report->lineCount();
  return printReports(parent, [&] { return items; }, lines, documentName);
}
