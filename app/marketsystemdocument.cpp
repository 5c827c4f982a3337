#include "app/marketsystemdocument.h"

#include <filesystem>
#include <system_error>

#include "app/chartview.h"
#include "app/analysisexport.h"
#include "app/filepropsdlg.h"
#include "app/savecheck.h"
#include "dialogs/dependdialog.h"
#include "dialogs/possizedialog.h"
#include "dialogs/setupdialog.h"
#include "framework/dialogrunner.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/tradefile/tradefile.h"
#include "charts/chart.h"
#include "charts/chartformatdialogs.h"
#include "platform/commandids.h"
#include "reports/marketsystemreports.h"

MarketSystemDocument::MarketSystemDocument() {
  InitRecalc(MarketSystemRecalcSubject(m_system, m_chartFormat, m_state, m_viewReadyEvent));
  registerFileCommands();
  addCommand(cmd::Setup, [this] { OnSetup(); }, [this](int, CommandState& s) { OnUpdateNotBusy(s); });
  addCommand(cmd::PositionSizing, [this] { OnPositionSizing(); }, [this](int, CommandState& s) { OnUpdateNotBusy(s); });
  addCommand(cmd::DependencyRules, [this] { OnDependencyRules(); },
             [this](int, CommandState& s) { OnUpdateChartCommands(s); });
  registerTradeCommands();
  registerSizingTools();
}

MarketSystemDocument::~MarketSystemDocument() = default;

SummaryItems MarketSystemDocument::Summary() { return MarketSystemSummaryItems(title().toStdString(), m_system); }

ResultsSource MarketSystemDocument::Results() {
  return MarketSystemResultsSource(this, m_system, m_chartFormat, [this] { return title().toStdString(); },
                                   [this] { return revision(); });
}

EquityTableSource MarketSystemDocument::EquityTable() { return EquityTableSourceOf(*this); }

void MarketSystemDocument::deleteContents() {
  m_nFileVersion = kMarketSystemDocumentVersion;
  m_nSetupPage = m_nFormatPage = m_nSizingPage = 0;
  m_system.ClearAll();
  m_state.Reset();
  // No later wait may block on a Monte Carlo result that will never come.
  m_system.Control().mcDone.set();
}

DocumentReadStatus MarketSystemDocument::readFile(const std::string& path, platform::FileFingerprint& readAs) {
  m_system.DataSource().load.readStoppable = true;
  const DocumentReadStatus status = LoadMarketSystemDocument(path, m_system, m_chartFormat, m_nFileVersion, &readAs);
  m_system.DataSource().load.readStoppable = false;
  return status;
}

bool MarketSystemDocument::modifiedAfterRead() const { return m_system.DataSource().load.changedOnLoad != 0; }

DocumentSaveStatus MarketSystemDocument::writeFile(const std::string& path, const platform::ReplaceCheck& check,
                                                   platform::FileFingerprint& written) {
  // Trades another program appended join the document's as the trade file is written, whether
  // the save writes them into the file or beside it.
  const MarketSystemState::TradesBeforeJoin before = m_state.BeforeJoin();
  const DocumentSaveStatus status = SaveMarketSystemDocument(path, m_system, m_chartFormat, m_nFileVersion, &written, check);
  // Saved once, the document names its copy of the trades: the copy stays.
  if (status == DocumentSaveStatus::Saved) m_system.DataSource().unsavedCopy.clear();
  // The file holds the trades: what the automatic reload was told applies no longer.
  if (m_system.DataSource().dirty == 0) {
    m_autoReload.Forget();
    ShowWaitingTrades();
  }
  Apply(m_state.TradesJoined(before));
  return status;
}

bool MarketSystemDocument::onSaveDocument(const QString& path) {
  if (!TradeFile::SaveWrites(m_system) || isBusy()) return AnalysisDocument::onSaveDocument(path);
  const TradeFile::SaveScope saving(m_system.DataSource().tradeFile, m_system, WriteProgress{},
                                    TradeFile::SaveOf::TradesThenDocument);
  return AnalysisDocument::onSaveDocument(path);
}

bool MarketSystemDocument::settleFilesBeforeSave() {
  switch (CheckTradeFileBeforeSave(m_system)) {
    case SaveCheck::Cancel: return false;
    case SaveCheck::SaveReloaded: Apply(m_state.TradesChanged(TradeEdit::Reloaded)); break;
    case SaveCheck::Save: break;
  }
  return true;
}

// The trade writer may have failed or been cancelled while the document itself was written.
bool MarketSystemDocument::modifiedAfterSave() const { return m_system.DataSource().dirty != 0; }

void MarketSystemDocument::onCloseDocument() {
  if (isBusy()) return;
  if (!m_system.DataSource().unsavedCopy.empty()) {
    // A new document closed without ever being saved: no document names its copy of the
    // trades, which would stay behind as an orphan (one more at each open of a large file).
    std::error_code ec;
    std::filesystem::remove(m_system.DataSource().unsavedCopy, ec);
    m_system.DataSource().unsavedCopy.clear();
  } else if (!isModified() && !isReadOnly()) {
    // A document opened read-only leaves the files to the process that holds them open.
    EnsureDataSourceOnClose(m_system, m_nFileVersion);
  }
  Document::onCloseDocument();
}

void MarketSystemDocument::onFileSaveAs() {
  // The question about the trades file comes first, but its answer takes effect only with the
  // save: a Save As that does not go through (the file dialog cancelled, the save stopped or
  // failed) leaves the document linked to its trades as before, unless their new file was
  // written meanwhile: the document's trades are there, and it reads them there.
  const DataSourceLink linked = m_system.DataSource();
  const platform::FileFingerprint written = m_system.DataSource().tradeFile.Seen();
  PrepareSaveAs(m_system);
  const std::optional<QString> target = chooseSavePath();
  if (target && doSave(*target)) return;
  if (m_system.DataSource().tradeFile.Seen() == written) m_system.DataSource() = linked;
}

void MarketSystemDocument::OnFileProperties() {
  const std::optional<FileProperties> props =
      ReadFileProperties(pathName(), QString::fromStdString(m_system.DataSource().path), true, m_nFileVersion);
  if (props) ShowFileProperties(*props);
}

void MarketSystemDocument::OnUpdateNotBusy(CommandState& s) const { s.enabled = !isBusy(); }

void MarketSystemDocument::OnUpdateChartCommands(CommandState& s) const {
  s.enabled = !isBusy() && m_system.m_sequence.m_orderLength > 0;
}

void MarketSystemDocument::OnUpdateNotBusyTrades(CommandState& s) const { s.enabled = !isBusy(); }

void MarketSystemDocument::OnSetup() {
  SetupDialog dlg(SetupValues::From(m_system, m_nSetupPage));
  if (RunModal(dlg) != QDialog::Accepted) return;
  ApplySetupValues(dlg.values());
}

void MarketSystemDocument::ApplySetupValues(const SetupValues& values) {
  m_nSetupPage = values.page >= 0 ? values.page : m_nSetupPage;
  Apply(m_state.ApplySetup(values));
}

void MarketSystemDocument::OnPositionSizing() {
  PosSizeDialog dlg(PosSizeValues::From(m_system, m_chartFormat.m_bMovingAverage, m_nSizingPage));
  if (RunModal(dlg) != QDialog::Accepted) return;
  const PosSizeValues chosen = dlg.values();
  ApplyPositionSizing(chosen.page, chosen.method, chosen.crossover);
}

void MarketSystemDocument::ApplyPositionSizing(int page, const PosSizeMethodModel& method, const CrossoverSettings& crossover) {
  if (page >= 0) m_nSizingPage = page;
  Apply(m_state.ApplySizing(method, crossover));
}

void MarketSystemDocument::OnDependencyRules() {
  DependDialog dlg(DependValues::From(m_system.m_analysis));
  if (RunModal(dlg) != QDialog::Accepted) return;
  ApplyDependencyRules(dlg.values());
}

void MarketSystemDocument::ApplyDependencyRules(const DependFields& fields) {
  Apply(m_state.ApplyDependencyRules(fields));
}

void MarketSystemDocument::WriteSettingsReport(ReportMarkup& lines) {
  ::WriteSettingsReport(lines, title().toStdString(), m_system, m_chartFormat);
}

void MarketSystemDocument::WritePerformanceReport(ReportMarkup& lines) const { ::WritePerformanceReport(lines, m_system); }

void MarketSystemDocument::WriteReturnsReport(ReportMarkup& lines) const { ::WriteReturnsReport(lines, m_system); }

void MarketSystemDocument::WriteOptimizationReport(ReportMarkup& lines) {
  ::WriteOptimizationReport(lines, title().toStdString(), m_system, m_chartFormat);
}

void MarketSystemDocument::WriteMonteCarloReport(ReportMarkup& lines) {
  ::WriteMonteCarloReport(lines, title().toStdString(), m_system, m_chartFormat);
}

void MarketSystemDocument::WriteEquityTable(ReportMarkup& lines) const { ::WriteEquityTable(lines, m_system); }

void MarketSystemDocument::WriteTradeDataReport(ReportMarkup& lines) const { ::WriteTradeDataReport(lines, m_system); }

std::string MarketSystemDocument::ExportReportTitle() {
  return "Export Analysis Report: " +
         (m_chartFormat.m_bAutoTitle ? title().toStdString() : m_chartFormat.GetTitle(m_system.m_sequence));
}

namespace {

// Puts the analysis's sizing method back on every way out of the export, without a view update:
// the method is switched only so that the optimisation writer describes each method in turn.
class SizingMethodGuard {
 public:
  explicit SizingMethodGuard(Analysis& analysis) : m_analysis(analysis), m_method(analysis.m_sizingMethod) {}
  ~SizingMethodGuard() { m_analysis.m_sizingMethod = m_method; }
  SizingMethodGuard(const SizingMethodGuard&) = delete;
  SizingMethodGuard& operator=(const SizingMethodGuard&) = delete;

 private:
  Analysis& m_analysis;
  std::int32_t m_method;
};

}  // namespace

void MarketSystemDocument::exportOptimizations(AnalysisExport& out, ReportMarkup& lines) {
  Analysis& analysis = m_system.m_analysis;
  SizingMethodGuard guard(analysis);
  for (int method = 0; method < kSizingUndefined; ++method) {
    const auto& records = analysis.m_optimData;
    if (!records[static_cast<std::size_t>(method)].m_valid && !records[static_cast<std::size_t>(kSizingMethodCount + method)].m_valid)
      continue;
    analysis.m_sizingMethod = method;
    WriteOptimizationReport(lines);
    out.append(lines);
  }
}

