#pragma once
// What the two analysis documents (a market system, a portfolio) share: the state object that
// decides what each change does, the engine run behind the views with the reload timer, and the
// one way a change travels: a user action calls an operation of state(), Apply carries its
// Change out (the engine runs once when it must, then every view paints what the document
// holds), and the changed signal tells the main window's panes, which follow the active
// document through PaneDocument.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/documentstate.h"
#include "app/panedocument.h"
#include "app/recalcdriver.h"
#include "engine/calc/documentfile.h"
#include "engine/model/reportmarkup.h"
#include "framework/document.h"

class AnalysisExport;
class ChartBody;

class AnalysisDocument : public Document, public PaneDocument {
  Q_OBJECT
 public:
  ~AnalysisDocument() override;

  // Carries out what an operation of state() answered: the modified mark, then one engine run
  // and every view updated, or the views redrawn from what the document holds.
  void Apply(const Change& change) override;
  // The engine runs once (unless `engine` is false, or an optimisation owns the figures) and
  // every view paints the results. During a run the request waits for the run's end.
  void Recalculate(bool engine = true);
  // A view came to show the document: the engine runs when it never ran for the document.
  void ViewAttached();

  // Busy while an optimisation runs on the (combined) system or the document's recalculation
  // (with its Monte Carlo run) goes on.
  bool isBusy() const override { return Busy() || (m_recalc && m_recalc->InProgress()); }
  bool Calculating() const override { return m_recalc && m_recalc->EngineRunning(); }
  QObject* PaneObject() override { return this; }
  void RaiseRevision() override { raiseRevision(); }

  // The document's file: read after the contents are cleared, written while no optimisation
  // runs; the modified mark then tells what the file does not hold.
  bool onOpenDocument(const QString& path) override;
  bool onSaveDocument(const QString& path) override;
  virtual void OnFileProperties() = 0;
  // "Chart Format" on the document's format and moving-average length, at the scale of the chart
  // first shown (96 dots per inch before a view has laid it out).
  void OnFormatChart();

  // Report sections of this document, each replacing what `lines` held.
  virtual void WriteSettingsReport(ReportMarkup& lines) = 0;
  virtual void WritePerformanceReport(ReportMarkup& lines) const = 0;
  virtual void WriteReturnsReport(ReportMarkup& lines) const = 0;
  virtual void WriteEquityTable(ReportMarkup& lines) const = 0;
  virtual void WriteMonteCarloReport(ReportMarkup& lines) = 0;
  // Every available section into one file the user chooses.
  void OnExportReport();
  // The title of the export's file dialog.
  virtual std::string ExportReportTitle() = 0;
  // The trade files the document and its members read, which no export may propose.
  virtual std::vector<std::string> TradeFilePaths() const = 0;

  // The pages the settings sheets open at (the last one left with OK).
  int m_nSetupPage = 0;
  int m_nFormatPage = 0;
  int m_nSizingPage = 0;
  // A document never read or written shows the version a save would write.
  std::int32_t m_nFileVersion = 35000;

  // The chart of the view that first showed the document (null before any did).
  ChartBody* m_pChart = nullptr;

  // The engine run behind the views and the reload timer, one per document.
  std::unique_ptr<RecalcDriver> m_recalc;

 Q_SIGNALS:
  // What the panes show of the document changed (the engine ran for a change and its messages
  // were shown, or an optimisation began or ended): they show it again after the current event.
  void changed();

 protected:
  AnalysisDocument();
  // Made once the derived document's records exist.
  void InitRecalc(RecalcSubject subject);
  // The commands every analysis document has: Save, Save As, Close and Format Chart while no
  // optimisation runs, File Properties once it has a file, Export Report while the (combined)
  // sequence holds trades.
  void registerFileCommands();

  // `readAs` receives the fingerprint of the bytes read.
  virtual DocumentReadStatus readFile(const std::string& path, platform::FileFingerprint& readAs) = 0;
  // `written` receives the fingerprint of the file written when the result is Saved; `check` is
  // what the write must find in the file right before it replaces it.
  virtual DocumentSaveStatus writeFile(const std::string& path, const platform::ReplaceCheck& check,
                                       platform::FileFingerprint& written) = 0;
  // Before a save writes anything: the files besides the document's own that it writes over
  // are settled with the user (app/savecheck.h); false when the save is not to go on.
  virtual bool settleFilesBeforeSave() { return true; }
  // Whether the document differs from the file it was just read from or written to.
  virtual bool modifiedAfterRead() const = 0;
  virtual bool modifiedAfterSave() const = 0;
  // The export's optimisation sections, between the Monte Carlo and the dependency sections.
  virtual void exportOptimizations(AnalysisExport& out, ReportMarkup& lines) = 0;
  // The reload timer's tick, while no run or reload goes on and no modal window is open: the
  // document reads its files again.
  virtual void OnReloadDue() = 0;

 private:
  void ReloadUnlessAWindowWaits();

  // A tick came while a modal window was open: the reload runs once it has closed.
  bool m_reloadWaits = false;
  std::uint64_t m_changeSerial = 0;
  // The document file as it was last read or written here.
  platform::FileFingerprint m_fileSeen;
};
