#pragma once
// The print command of every report window: the print dialog, then one job over the window's
// reports on a QPrinter whose device units are twips.
#include <QPainter>
#include <QPrinter>
#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <memory>
#include <vector>

#include "reports/qtreportcanvas.h"
#include "reports/reportprint.h"

// Chooses the printer; nullptr when the user cancels. The program shows the print dialog (with
// "Print to File (PDF)", no page range or selection); tests hand back a PDF printer.
using ReportPrinterChooser = std::function<std::unique_ptr<QPrinter>(QWidget* parent)>;
// Replaces the chooser; an empty one restores the print dialog. Returns the previous one.
ReportPrinterChooser setReportPrinterChooser(ReportPrinterChooser chooser);

// A QPrinter as report print device: resolution 1440, so one device unit is one twip.
class QPrinterReportDevice final : public ReportPrintDevice {
 public:
  explicit QPrinterReportDevice(QPrinter& printer);
  ~QPrinterReportDevice() override;

  const platform::TextMeasurer& measurer() const override;
  void fillRect(int left, int top, int right, int bottom, ReportColor color) override;
  void drawText(int x, int y, std::string_view utf8, const platform::FontSpec& font, ReportColor color) override;
  bool newPage() override;
  bool beginJob(const std::string& documentName) override;
  bool startFirstPage() override { return true; }  // QPainter::begin starts it
  void endJob() override;
  void abortJob() override;
  int pageHeightTwips() const override;

 private:
  QPrinter& m_printer;
  QPainter m_painter;
  std::unique_ptr<QtReportCanvas> m_canvas;
  QtReportMeasurer m_measurer;
};

// Printing to a file goes to a file beside it that takes its name once the whole job is written,
// as a save does: a print stopped or failed halfway leaves the file that was there as it was, or
// none, never a document cut off after some pages. The printer names the chosen file again once
// this goes.
class PrintFileAside {
 public:
  explicit PrintFileAside(QPrinter& printer);
  ~PrintFileAside();
  PrintFileAside(const PrintFileAside&) = delete;
  PrintFileAside& operator=(const PrintFileAside&) = delete;

  // The job is whole: the file takes its place, with the mode a new file or the one replaced has.
  // False, after a message, when it cannot.
  bool commit();
  // The job was stopped: what the file beside holds goes with it, and the user hears what became
  // of the file chosen.
  void stopped() const;

 private:
  QPrinter& m_printer;
  QString m_target;
  bool m_existed = false;
  bool m_aside = false;
  QTemporaryFile m_file;
};

// Asks for the printer and prints `items` as one job named `documentName`. True when printed.
// The caller lays its reports out for the screen again afterwards.
// The printing shows the progress window with Cancel; a Cancel drops the job.
bool printReports(QWidget* parent, const std::vector<ReportPrintItem>& items, const QString& documentName);
// The same for reports that take long to make: the printer is chosen first, and `make` makes
// them under the progress window (about `expectedLines` lines of work in making them, laying
// them out and printing them together).
bool printReports(QWidget* parent, const std::function<std::vector<ReportPrintItem>()>& make, double expectedLines,
                  const QString& documentName);
