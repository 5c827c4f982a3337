/*
 * Holds one portfolio with its chart format and state, and connects them to files, panes, reports
 * and recalculation. The file hooks load into and save from these members, and report whether the
 * document then counts as modified. The pane sources and report sections are built from the same
 * members by free functions, so what they show follows the current portfolio. Clearing resets the
 * state and removes the member systems.
 */
#include "app/portfoliodocument.h"

#include "app/chartview.h"
#include "app/analysisexport.h"
#include "app/filepropsdlg.h"
#include "engine/calc/portfoliodocument.h"
#include "charts/chart.h"
#include "charts/chartformatdialogs.h"
#include "platform/commandids.h"
#include "reports/portreports.h"

PortfolioDocument::PortfolioDocument() {
  // The recalculation is set up before any command is registered, on the same portfolio, format
  // and state that the commands change.
  InitRecalc(PortfolioRecalcSubject(m_portfolio, m_chartFormat, m_state));
  registerFileCommands();
  registerSizingTools();
  registerPortfolioCommands();
}

PortfolioDocument::~PortfolioDocument() = default;

SummaryItems PortfolioDocument::Summary() { return PortfolioSummaryItems(title().toStdString(), m_portfolio, m_chartFormat); }

// Title and revision are passed as callbacks, not as values, so a results window that outlasts a
// rename or a recalculation can ask for the current ones. Both capture this document and must not
// be called after it is gone.
ResultsSource PortfolioDocument::Results() {
  return PortfolioResultsSource(this, m_portfolio, m_chartFormat, [this] { return title().toStdString(); },
                                [this] { return revision(); });
}

EquityTableSource PortfolioDocument::EquityTable() { return EquityTableSourceOf(*this); }

void PortfolioDocument::deleteContents() {
  // The remembered dialog pages go back to the first one, so a newly opened portfolio does not
  // inherit the page last used.
  m_nSetupPage = m_nFormatPage = m_nSizingPage = 0;
  m_state.Reset();
  m_portfolio.SetMarketSystems(0, 0, {});
}

// The read may be stopped only while this load runs: the flag is raised just before it and lowered
// before the status is returned, whatever that status is.
DocumentReadStatus PortfolioDocument::readFile(const std::string& path, platform::FileFingerprint& readAs) {
  m_portfolio.m_readStoppable = true;
  const DocumentReadStatus status = LoadPortfolioDocument(path, m_portfolio, m_chartFormat, m_nFileVersion, &readAs);
  m_portfolio.m_readStoppable = false;
  return status;
}

// Relocated member paths exist only in memory until a save, so such a document counts as changed
// straight after reading.
bool PortfolioDocument::modifiedAfterRead() const { return m_portfolio.m_pathsRelocated != 0; }

DocumentSaveStatus PortfolioDocument::writeFile(const std::string& path, const platform::ReplaceCheck& check,
                                                platform::FileFingerprint& written) {
  return SavePortfolioDocument(path, m_portfolio, m_chartFormat, m_nFileVersion, &written, check);
}

// Nothing stays pending after a portfolio save, so the answer does not depend on the portfolio.
bool PortfolioDocument::modifiedAfterSave() const { return false; }

void PortfolioDocument::OnFileProperties() {
  const std::optional<FileProperties> props = ReadFileProperties(pathName(), QString(), false, m_nFileVersion);
  if (props) ShowFileProperties(*props);
}

void PortfolioDocument::WriteSettingsReport(ReportMarkup& lines) {
  WritePortfolioSettingsReport(title().toStdString(), m_portfolio, m_chartFormat, lines);
}

void PortfolioDocument::WritePerformanceReport(ReportMarkup& lines) const { WritePortfolioPerformanceReport(m_portfolio, lines); }

void PortfolioDocument::WriteReturnsReport(ReportMarkup& lines) const { WritePortfolioReturnsReport(m_portfolio, lines); }

void PortfolioDocument::WriteOptimizationReport(ReportMarkup& lines) {
  WritePortfolioOptimizationReport(title().toStdString(), m_portfolio, m_chartFormat, lines);
}

void PortfolioDocument::WriteMonteCarloReport(ReportMarkup& lines) {
  WritePortfolioMonteCarloReport(title().toStdString(), m_portfolio, m_chartFormat, lines);
}

void PortfolioDocument::WriteEquityTable(ReportMarkup& lines) const { WritePortfolioEquityTable(m_portfolio, lines); }

void PortfolioDocument::WriteCorrelationTable(ReportMarkup& lines) const { WritePortfolioCorrelationTable(m_portfolio, lines); }

// With automatic titles the document's title follows the prefix; otherwise the chart format
// supplies the text, given the combined system's sequence.
std::string PortfolioDocument::ExportReportTitle() {
  return "Export Portfolio Analysis Report: " +
         (m_chartFormat.m_bAutoTitle ? title().toStdString()
                                     : m_chartFormat.GetTitle(m_portfolio.m_combined.m_sequence));
}

// Gives one path per member in member order, so duplicates and empty paths are kept.
std::vector<std::string> PortfolioDocument::TradeFilePaths() const {
  std::vector<std::string> paths;
  for (const MarketSystem& member : m_portfolio.m_members) paths.push_back(member.DataSource().path);
  return paths;
}

// Without valid optimisation data the export gets no section at all, not an empty one. The shared
// buffer is overwritten by the report writer, so it must be appended before the next section
// reuses it.
void PortfolioDocument::exportOptimizations(AnalysisExport& out, ReportMarkup& lines) {
  if (!m_portfolio.m_optData.m_valid) return;
  WriteOptimizationReport(lines);
  out.append(lines);
}

