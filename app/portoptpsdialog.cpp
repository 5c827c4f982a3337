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
  OptimizeWindowControls c;
  c.objective = {u.objective0, u.objective1, u.objective2, u.objective3, u.objective4, u.objective5, u.objective6};
  c.maximizeGroup = u.maximizeGroup;
  c.limitDrawdown = u.limitDrawdownCheck;
  c.maxDrawdown = u.maxDrawdownEdit;
  c.percent = u.percentLabel;
  c.usingGroup = u.optimizeUsingGroup;
  c.currentSequence = u.currentSequenceRadio;
  c.monteCarlo = u.monteCarloRadio;
  c.lastGroup = u.startPointGroup;
  c.lastFirst = u.currentValuesRadio;
  c.lastSecond = u.programValuesRadio;
  c.status = u.statusEdit;
  c.title = u.documentEdit;
  c.elapsed = u.elapsedEdit;
  c.remaining = u.remainingEdit;
  c.iteration = u.iterationEdit;
  c.objectiveCaption = {u.objectiveCaption, u.bestObjectiveCaption};
  c.objectiveValue = {u.objectiveEdit, u.bestObjectiveEdit};
  c.drawdown = {u.drawdownEdit, u.bestDrawdownEdit};
  c.optimize = u.optimizeButton;
  c.cancel = u.cancelButton;
  c.cancelSave = u.cancelSaveButton;
  c.viewResults = u.viewResultsButton;
  c.close = u.closeButton;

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
  m_doc->setModifiedFlag(true);
  m_doc->m_portfolio.m_combined.m_analysis.m_mcValid = 0;
  m_doc->m_bSummaryStale = 1;
}
OptimizeProgressTexts PortOptPSDialog::progressTexts() const {
  if (!m_doc) return {};
  const Portfolio& p = m_doc->m_portfolio;
  return FormatOptimizeProgress(p.m_optProgress, p.m_combined.m_analysis.m_optObjective,
                                p.m_combined.m_busy.load() != 0);
}
