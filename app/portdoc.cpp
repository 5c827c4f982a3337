/*
 * Loads, saves and reformats a portfolio document held in the portfolio, its chart format and the
 * file version. Opening empties the document before it reads, and saving clears the modified mark
 * only on success. The chart commands change the stored settings, then set the skip flag that
 * tells a plain redraw from a recalculation, and only then mark the document modified and update
 * the views.
 */
#include "app/portdoc.h"

#include "app/filepropsdlg.h"
#include "engine/calc/portfoliodocument.h"
#include "charts/chart.h"
#include "charts/chartformatdialogs.h"
#include "framework/commandids.h"

CPortDoc::CPortDoc() {
  auto notBusy = [this](int, CommandState& s) { s.enabled = !isBusy(); };
  addUpdate(cmd::FileSave, [this](int, CommandState& s) { s.enabled = isModified() && !isBusy(); });
  addUpdate(cmd::FileSaveAs, notBusy);
  addUpdate(cmd::FileClose, notBusy);
  // File Properties needs only a path, so it stays available while the document is busy; a
  // document with no path yet has no file to describe.
  addCommand(cmd::FileProperties, [this] { OnFileProperties(); },
             [this](int, CommandState& s) { s.enabled = !pathName().isEmpty(); });
  addCommand(cmd::FormatChart, [this] { OnFormatChart(); }, notBusy);
  addCommand(cmd::EquityCurveSelection, [this] { OnEquityCurveSelection(); }, notBusy);
}

CPortDoc::~CPortDoc() = default;

void CPortDoc::deleteContents() {
  m_nSetupPage = m_nFormatPage = m_nSizingPage = 0;
  m_bSkipRecalc = 0;
  m_bSummaryStale = 1;
  m_portfolio.SetMarketSystems(0, 0, {});
}

// A failed read returns false with the earlier contents already gone, because they are cleared
// before the load starts.
bool CPortDoc::onOpenDocument(const QString& path) {
  deleteContents();
  const DocumentReadStatus status =
      LoadPortfolioDocument(path.toStdString(), m_portfolio, m_chartFormat, m_nFileVersion);
  if (status != DocumentReadStatus::Read) return false;
  // Member paths relocated during the load differ from those in the file, so the document starts
  // out modified and can be saved.
  setModifiedFlag(m_portfolio.m_pathsRelocated != 0);
  return true;
}

bool CPortDoc::onSaveDocument(const QString& path) {
  if (isBusy()) return false;
  // Any status but Saved leaves the modified flag as it was, so unsaved changes stay marked.
  if (SavePortfolioDocument(path.toStdString(), m_portfolio, m_chartFormat, m_nFileVersion) !=
      DocumentSaveStatus::Saved)
    return false;
  setModifiedFlag(false);
  return true;
}

void CPortDoc::OnFileProperties() {
  const std::optional<FileProperties> props = ReadFileProperties(pathName(), QString(), false, m_nFileVersion);
  if (props) ShowFileProperties(*props);
}

// Without a chart the sheet gets 1440 / 96 = 15 twips per pixel. The length is edited in a local
// copy and stored only after OK: going from 10 to 20 clears the skip flag, while 10 left at 10
// sets it.
void CPortDoc::OnFormatChart() {
  // Before a view has laid the chart out, widths are shown at the usual 96 dots per inch.
  const double twipsPerPixel = m_pChart ? m_pChart->m_dTwipsPerPixel : 1440.0 / 96.0;
  int length = m_portfolio.m_combined.m_analysis.m_maLength;
  const int oldLength = length;
  const std::string shownTitle = m_chartFormat.GetTitle(m_portfolio.m_combined.m_sequence);
  if (!RunChartFormatSheet(m_chartFormat, shownTitle, length, twipsPerPixel, m_nFormatPage)) return;
  m_portfolio.m_combined.m_analysis.m_maLength = length;
  // Only a new moving-average length needs the engine; the rest is a redraw.
  m_bSkipRecalc = length == oldLength ? 1 : 0;
  setModifiedFlag(true);
  updateAllViews();
}

void CPortDoc::OnEquityCurveSelection() {
  if (!RunEqCurveSelect(m_chartFormat, static_cast<int>(m_portfolio.m_members.size()))) return;
  // The selection only changes which curves are drawn, so the figures are kept.
  m_bSkipRecalc = 1;
  setModifiedFlag(true);
  updateAllViews();
}
