#include "app/portoptpsdialog.h"

#include "app/portdoc.h"
#include "app/portview.h"
#include "charts/viewcommands.h"
#include "ui_portoptpsdialog.h"

PortOptPSDialog::PortOptPSDialog(CPortDoc* document, CPortView* view)
    : OptimizeSizingWindow(OptimizeWindowKind::Portfolio,
                           OptimizeSettingsFrom(document->m_portfolio.m_combined.m_analysis), document->title(), {},
                           view),
      m_ui(std::make_unique<Ui::PortOptPSDialog>()),
      m_doc(document),
      m_portView(view) {
  m_ui->setupUi(this);
  Ui::PortOptPSDialog& u = *m_ui;
  OptimizeWindowControls c = SharedOptimizeControls(u);
  // The start point of the search is this window's own.
  c.lastGroup = u.startPointGroup;
  c.lastFirst = u.currentValuesRadio;
  c.lastSecond = u.programValuesRadio;

  PortChartFormat& f = document->m_chartFormat;
  const bool autoTitle = f.m_bAutoTitle != 0;
  const std::string chartTitle =
      autoTitle ? std::string() : f.GetTitle(document->m_portfolio.m_combined.m_sequence);
  Create(QString::fromStdString(ResultsTitle("Optimize Position Sizing: ", autoTitle, chartTitle, true)), c);
}

PortOptPSDialog::~PortOptPSDialog() = default;

Document* PortOptPSDialog::document() const { return m_doc; }
Analysis& PortOptPSDialog::analysis() { return m_doc->m_portfolio.m_combined.m_analysis; }
int PortOptPSDialog::tradeCount() const {
  return m_doc ? m_doc->m_portfolio.m_combined.m_sequence.m_tradeCount : 0;
}
void PortOptPSDialog::setBusy(bool busy) { m_doc->m_portfolio.m_combined.m_busy = busy ? 1 : 0; }
bool PortOptPSDialog::busy() const {
  return (m_doc && m_doc->m_portfolio.m_combined.m_busy.load() != 0) ||
         (m_portView && m_portView->m_pPortfolio && m_portView->m_pPortfolio->m_combined.m_busy.load() != 0);
}
void PortOptPSDialog::requestCancel(bool keepBest) {
  MarketSystem& combined = m_doc->m_portfolio.m_combined;
  if (keepBest) combined.m_cancelKeepBest = 1;
  combined.m_cancel = 1;
}
int PortOptPSDialog::runOptimizer() { return m_doc->m_portfolio.OptimizePositionSizing(); }
void PortOptPSDialog::markOptimized() {
  m_doc->Apply(m_doc->m_state.SizingOptimised());
}
OptimizeProgressTexts PortOptPSDialog::progressTexts() const {
  if (!m_doc) return {};
  const Portfolio& p = m_doc->m_portfolio;
  return FormatOptimizeProgress(p.m_optProgress, p.m_combined.m_analysis.m_optObjective,
                                p.m_combined.m_busy.load() != 0);
}
