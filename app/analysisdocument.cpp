#include "app/analysisdocument.h"

#include <algorithm>

#include "app/analysisexport.h"
#include "app/chartview.h"
#include "app/savecheck.h"
#include "charts/chart.h"
#include "charts/chartformatdialogs.h"
#include "framework/dialogrunner.h"
#include "platform/commandids.h"
#include "reports/marketsystemreports.h"

namespace {

// The status bar of each window that shows the document says that a Monte Carlo run goes on,
// and says it no longer once the wait ends (unless something else has been said meanwhile).
void ShowMonteCarloWait(AnalysisDocument& doc, bool waiting) {
  const QString text = QString::fromLatin1(kMonteCarloRunningText);
  SayOnStatusBars(doc, waiting ? text : QString(), text);
}

}  // namespace

AnalysisDocument::AnalysisDocument() = default;

void AnalysisDocument::InitRecalc(RecalcSubject subject) {
  m_recalc = std::make_unique<RecalcDriver>(std::move(subject));
  RecalcDriver* driver = m_recalc.get();
  connect(driver, &RecalcDriver::monteCarloStarted, this, [this] { setModifiedFlag(true); });
  connect(driver, &RecalcDriver::monteCarloWaiting, this, [this](bool waiting) { ShowMonteCarloWait(*this, waiting); });
  connect(driver, &RecalcDriver::recalculated, this, &AnalysisDocument::changed);
  connect(driver, &RecalcDriver::reloadDue, this, [this] { ReloadUnlessAWindowWaits(); });
  connect(driver, &RecalcDriver::updateMissed, this, [this] { Recalculate(); });
}

AnalysisDocument::~AnalysisDocument() = default;

void AnalysisDocument::ReloadUnlessAWindowWaits() {
  // A dialog hands back what it took when it opened, and a box asks about what it showed: a
  // reload underneath either would be written over or answered blind. The reload comes once the
  // last one has closed, through the timer's own checks.
  if (ModalWindowOpen()) {
    if (m_reloadWaits) return;
    m_reloadWaits = true;
    WhenModalWindowsClose(this, [this] {
      if (!m_reloadWaits) return;
      m_reloadWaits = false;
      m_recalc->OnReloadTick();
    });
    return;
  }
  m_reloadWaits = false;
  OnReloadDue();
}

void AnalysisDocument::Apply(const Change& change) {
  if (change.modified) setModifiedFlag(true);
  switch (change.views) {
    case ViewUpdate::None:
    case ViewUpdate::OwnView: break;
    case ViewUpdate::DisplayOptions:
      for (View* v : views())
        if (auto* chart = qobject_cast<ChartView*>(v)) chart->ApplyDisplayOptions();
      break;
    case ViewUpdate::Recalculate: Recalculate(); break;
    case ViewUpdate::Redraw: Recalculate(false); break;
  }
  // An engine run tells the panes when it ends; without one, a change that voided what they
  // show (a new chart title, another curve chosen) must tell them itself.
  if (change.stale.summary && change.views != ViewUpdate::Recalculate) Q_EMIT changed();
  if (change.reloadTimer) m_recalc->ReloadSettingsChanged();
}

void AnalysisDocument::Recalculate(bool engine) {
  m_recalc->Update(++m_changeSerial, engine);
  // The run's end asks again; until then the views paint what they have.
  if (m_recalc->InProgress()) return;
  updateAllViews();
}

void AnalysisDocument::ViewAttached() { m_recalc->Update(m_changeSerial); }

void AnalysisDocument::registerFileCommands() {
  auto notBusy = [this](int, CommandState& s) { s.enabled = !isBusy(); };
  addUpdate(cmd::FileSave, [this](int, CommandState& s) { s.enabled = isModified() && !isBusy(); });
  addUpdate(cmd::FileSaveAs, notBusy);
  addUpdate(cmd::FileClose, notBusy);
  addCommand(cmd::FileProperties, [this] { OnFileProperties(); },
             [this](int, CommandState& s) { s.enabled = !pathName().isEmpty(); });
  addCommand(cmd::ExportReport, [this] { OnExportReport(); }, [this](int, CommandState& s) {
    s.enabled = !isBusy() && PaneSystem().m_sequence.m_orderLength > 0;
  });
  addCommand(cmd::FormatChart, [this] { OnFormatChart(); }, notBusy);
}

void AnalysisDocument::OnFormatChart() {
  ChartFormatSheetModel values;
  values.Load(PaneFormat(), state().ShownChartTitle(), PaneSystem().m_analysis.m_maLength,
              m_pChart ? m_pChart->m_dTwipsPerPixel : 1440.0 / 96.0);
  values.m_nActivePage = m_nFormatPage;
  const std::optional<ChartFormatSheetModel> chosen = RunChartFormatSheet(values);
  if (!chosen) return;
  m_nFormatPage = chosen->m_nActivePage;
  Apply(state().ChartFormatted(*chosen));
}

bool AnalysisDocument::onOpenDocument(const QString& path) {
  deleteContents();
  const std::string file = path.toStdString();
  // The fingerprint of the bytes the read took: a change after it shows at the next save.
  m_fileSeen = platform::FileFingerprint{};
  if (readFile(file, m_fileSeen) != DocumentReadStatus::Read) return false;
  setModifiedFlag(modifiedAfterRead());
  return true;
}

bool AnalysisDocument::onSaveDocument(const QString& path) {
  if (isBusy()) return false;
  const std::string file = path.toStdString();
  platform::ReplaceCheck check;
  if (CheckDocumentFileBeforeSave(m_fileSeen, file, check) == SaveCheck::Cancel || !settleFilesBeforeSave())
    return false;
  platform::FileFingerprint written;
  const DocumentSaveStatus status = writeFile(file, check, written);
  if (status != DocumentSaveStatus::Saved) {
    if (status == DocumentSaveStatus::TradesNotWritten || status == DocumentSaveStatus::Cancelled)
      setModifiedFlag(true);
    return false;
  }
  m_fileSeen = written;
  setModifiedFlag(modifiedAfterSave());
  return true;
}

void AnalysisDocument::OnExportReport() {
  const MarketSystem& system = PaneSystem();
  // The equity table holds a line a trade, the returns a line a period: an estimate from the
  // trades alone left the bar at half its length when a million trades ended.
  const std::size_t count = static_cast<std::size_t>(std::max(0, system.m_sequence.m_tradeCount));
  AnalysisExport out(ExportReportTitle(), system.m_info.displayLcid,
                     ProposedExportPath(pathName().toStdString(), title().toStdString(), TradeFilePaths()),
                     count + ReturnsReportRows(system) + 1000);
  if (!out.chooseFile()) return;
  out.run([&](ReportMarkup& lines) {
    WriteSettingsReport(lines);
    out.append(lines);
    WritePerformanceReport(lines);
    out.append(lines);
    WriteReturnsReport(lines);
    out.append(lines);
    WriteEquityTable(lines);
    out.append(lines);
    const Analysis& analysis = system.m_analysis;
    if (analysis.m_mcValid) {
      WriteMonteCarloReport(lines);
      out.append(lines);
    }
    exportOptimizations(out, lines);
    if (analysis.m_dependencyDone) {
      WriteDependencyReport(lines, system);
      out.append(lines);
    }
    if (analysis.m_tTestDone) {
      WriteSignificanceReport(lines, system);
      out.append(lines);
    }
  });
}
