/*
 * Prints reports as one job on a QPrinter chosen by a dialog or an installed chooser. The device
 * wraps the printer and lets the reports measure and draw in twips between the job's begin and its
 * end or abort. When the output goes to a file, the pages go to a temporary file beside it, which
 * is renamed over the chosen name only after the whole job succeeded. printReports at the end ties
 * these together and decides whether the file is committed or the user is told that it was not.
 */
#include "reports/reportprinting.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/atomicfile.h"
#include "platform/uiservices.h"

namespace {

constexpr int kTwipsPerInch = 1440;

// Null means the user cancelled. Selection, page range and current page are switched off because
// PrintReports takes no range and prints everything.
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

// An empty chooser, the starting state, means the dialog is used.
ReportPrinterChooser& chooserSlot() {
  static ReportPrinterChooser chooser;
  return chooser;
}

}  // namespace

// Returns the chooser that was set before, so that a caller can put it back afterwards.
ReportPrinterChooser setReportPrinterChooser(ReportPrinterChooser chooser) {
  ReportPrinterChooser previous = std::move(chooserSlot());
  chooserSlot() = std::move(chooser);
  return previous;
}

QPrinterReportDevice::QPrinterReportDevice(QPrinter& printer)
    : m_printer(printer), m_measurer(kTwipsPerInch, kTwipsPerInch, kTwipsPerInch) {
  // At 1440 dots per inch one device pixel is one twip. This has to come before the painter begins
  // on the printer.
  m_printer.setResolution(kTwipsPerInch);
}

QPrinterReportDevice::~QPrinterReportDevice() {
  if (m_painter.isActive()) m_painter.end();
}

// Layout may measure before a job has begun; once there is a canvas, its measurer is used so that
// measuring and drawing agree.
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
  // The canvas was made on the painter, so it goes before the painter ends.
  m_canvas.reset();
  m_painter.end();
}

void QPrinterReportDevice::abortJob() {
  // The abort comes first: ending the painter before it would finish the job normally.
  m_printer.abort();
  m_canvas.reset();
  if (m_painter.isActive()) m_painter.end();
}

int QPrinterReportDevice::pageHeightTwips() const {
  const int resolution = m_printer.resolution() > 0 ? m_printer.resolution() : 1;
  const QRect full = m_printer.pageLayout().fullRectPixels(resolution);
  // Uses the full sheet, margins included. An 11-inch page at 1200 dots per inch is 13200 pixels,
  // and 13200 / 1200 * 1440 gives 15840 twips.
  return static_cast<int>(static_cast<double>(full.height()) / resolution * kTwipsPerInch);
}

PrintFileAside::PrintFileAside(QPrinter& printer) : m_printer(printer), m_target(printer.outputFileName()) {
  if (m_target.isEmpty()) return;
  m_existed = QFileInfo::exists(m_target);
  // Links are followed first, so the temporary file lies in the real file's folder and the later
  // rename stays within one folder.
  const QFileInfo target(QString::fromStdString(platform::resolveFileLinks(m_target.toStdString())));
  m_file.setFileTemplate(target.dir().filePath(
      QString::fromStdString(platform::saveTemporaryPrefix(target.fileName().toStdString())) + QStringLiteral("XXXXXX")));
  // Where nothing can be made beside it, the printer writes the file itself, as it would.
  if (!m_file.open()) return;
  m_file.close();
  // A name without ".pdf" leaves the output format as it is.
  const QPrinter::OutputFormat format = printer.outputFormat();
  printer.setOutputFileName(m_file.fileName());
  printer.setOutputFormat(format);
  m_aside = true;
}

PrintFileAside::~PrintFileAside() {
  if (!m_aside) return;
  // A printer kept for the next job names the file the user chose again.
  const QPrinter::OutputFormat format = m_printer.outputFormat();
  m_printer.setOutputFileName(m_target);
  m_printer.setOutputFormat(format);
}

bool PrintFileAside::commit() {
  if (!m_aside) return true;
  const std::string target = platform::resolveFileLinks(m_target.toStdString());
  struct stat old {};
  // A replaced file keeps its permission bits. A new one gets the usual default: with a umask of
  // 022, 0666 becomes 0644. The umask can only be read by setting it, hence the second call that
  // puts it back.
  mode_t mode = 0;
  if (::stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode = ::umask(0);
    ::umask(mode);
    mode = 0666 & ~mode;
  }
  const std::string written = m_file.fileName().toStdString();
  // The mode is set before the rename, so the chosen name never shows a file with the temporary
  // file's permissions. If either call fails, the temporary file is still removed automatically.
  if (::chmod(written.c_str(), mode) == 0 && ::rename(written.c_str(), target.c_str()) == 0) {
    m_file.setAutoRemove(false);
    return true;
  }
  platform::ui().showMessage("Could not write " + m_target.toStdString() + ": " + std::strerror(errno),
                             platform::MessageButtons::Ok, platform::MessageIcon::Warning);
  return false;
}

void PrintFileAside::stopped() const {
  // Without a temporary file the printer wrote to the target itself or to paper, so neither
  // message would be known to hold.
  if (!m_aside) return;
  const std::string name = QFileInfo(m_target).fileName().toStdString();
  platform::ui().showMessage(m_existed ? "Printing was cancelled: " + name + " was left as it was."
                                       : "Printing was cancelled: " + name + " was not written.",
                             platform::MessageButtons::Ok, platform::MessageIcon::Information);
}

namespace {

// The share of the bar the pages printed move; the reports are made and laid out in the rest.
constexpr double kPagesShare = 0.9;

}  // namespace

bool printReports(QWidget* parent, const std::function<std::vector<ReportPrintItem>()>& make, double expectedLines,
                  const QString& documentName) {
  const ReportPrinterChooser& chooser = chooserSlot();
  std::unique_ptr<QPrinter> printer = chooser ? chooser(parent) : choosePrinterWithDialog(parent);
  if (!printer) return false;
  // Declared after the printer and before the device, so that on return the device ends its
  // painter first, then the file name is restored, and the printer goes last.
  PrintFileAside file(*printer);
  QPrinterReportDevice device(*printer);
  // Stays false when an exception leaves the work early, which tells a stopped job from one that
  // ran to its end and failed.
  bool ended = false;
  bool whole = false;
  const bool printed = RunReportWork(
      "Printing " + documentName.toStdString() + "...", expectedLines,
      [&] {
        const std::vector<ReportPrintItem> items = make();
        whole = !items.empty() && PrintReports(items, device, documentName.toStdString());
        ended = true;
        return whole;
      },
      kPagesShare);
  // By now endJob has ended the painter, so the temporary file is complete and can be moved into
  // place.
  if (printed) return file.commit();
  // A job that failed has said why; one the user stopped (also once whole) says what became of its
  // file.
  if (!ended || whole) file.stopped();
  return false;
}

bool printReports(QWidget* parent, const std::vector<ReportPrintItem>& items, const QString& documentName) {
  double lines = 0;
  for (const ReportPrintItem& item : items) lines += item.report->lineCount();
  return printReports(parent, [&] { return items; }, ReportPrintWork(lines, 0), documentName);
}
