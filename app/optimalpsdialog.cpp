#include "app/optimalpsdialog.h"

#include "app/qvx3doc.h"
#include "app/qvx3view.h"
#include "charts/viewcommands.h"
#include "ui_optimalpsdialog.h"

OptimalPSDialog::OptimalPSDialog(CQVX3Doc* document, CQVX3View* view)
    : OptimizeSizingWindow(OptimizeWindowKind::MarketSystem, OptimizeSettingsFrom(document->m_system.m_analysis),
                           document->title(), document->m_system.m_analysis.GetMethodParamName(), view),
      m_ui(std::make_unique<Ui::OptimalPSDialog>()),
      m_doc(document),
      m_qvxView(view) {
  m_ui->setupUi(this);
  Ui::OptimalPSDialog& u = *m_ui;
  OptimizeWindowControls c;
  c.objective = {u.objective0, u.objective1, u.objective2, u.objective3, u.objective4, u.objective5, u.objective6};
  c.maximizeGroup = u.maximizeGroup;
  c.limitDrawdown = u.limitDrawdownCheck;
  c.maxDrawdown = u.maxDrawdownEdit;
  c.percent = u.percentLabel;
  c.overGroup = u.optimizeOverGroup;
  c.allTrades = u.allTradesRadio;
  c.sliding = u.slidingWindowRadio;
  c.windowLength = u.windowLengthEdit;
  c.usingGroup = u.optimizeUsingGroup;
  c.currentSequence = u.currentSequenceRadio;
  c.monteCarlo = u.monteCarloRadio;
  c.lastGroup = u.searchMethodGroup;
  c.lastFirst = u.adaptiveRadio;
  c.lastSecond = u.exhaustiveRadio;
  c.status = u.statusEdit;
  c.title = u.documentEdit;
  c.elapsed = u.elapsedEdit;
  c.remaining = u.remainingEdit;
  c.iteration = u.iterationEdit;
  c.windowCaption = {u.windowCaption, u.bestWindowCaption};
  c.window = {u.windowEdit, u.bestWindowEdit};
  c.paramCaption = {u.paramCaption, u.bestParamCaption};
  c.param = {u.paramEdit, u.bestParamEdit};
  c.objectiveCaption = {u.objectiveCaption, u.bestObjectiveCaption};
  c.objectiveValue = {u.objectiveEdit, u.bestObjectiveEdit};
  c.drawdown = {u.drawdownEdit, u.bestDrawdownEdit};
  c.optimize = u.optimizeButton;
  c.cancel = u.cancelButton;
  c.cancelSave = u.cancelSaveButton;
  c.viewResults = u.viewResultsButton;
  c.close = u.closeButton;

  QVX2ChartFormat& f = document->m_chartFormat;
  const bool autoTitle = f.m_bAutoTitle != 0;
  const std::string chartTitle = autoTitle ? std::string() : f.GetTitle(document->m_system.m_sequence);
  Create(QString::fromStdString(ResultsTitle("Optimize Position Sizing: ", autoTitle, chartTitle, false)), c);
}

OptimalPSDialog::~OptimalPSDialog() = default;

Document* OptimalPSDialog::document() const { return m_doc; }
Analysis& OptimalPSDialog::analysis() { return m_doc->m_system.m_analysis; }
int OptimalPSDialog::tradeCount() const { return m_doc ? m_doc->m_system.m_sequence.m_tradeCount : 0; }
void OptimalPSDialog::setBusy(bool busy) { m_doc->m_system.m_busy = busy ? 1 : 0; }
bool OptimalPSDialog::busy() const {
  return (m_doc && m_doc->m_system.m_busy.load() != 0) ||
         (m_qvxView && m_qvxView->m_pSystem && m_qvxView->m_pSystem->m_busy.load() != 0);
}
void OptimalPSDialog::requestCancel(bool keepBest) {
  if (keepBest) m_doc->m_system.m_cancelKeepBest = 1;
  m_doc->m_system.m_cancel = 1;
}
int OptimalPSDialog::runOptimizer() { return m_doc->m_system.OptimizePositionSizing(); }
void OptimalPSDialog::markOptimized() {
  m_doc->setModifiedFlag(true);
  m_doc->m_system.m_analysis.m_mcValid = 0;
  m_doc->m_bSummaryStale = 1;
}
OptimizeProgressTexts OptimalPSDialog::progressTexts() const {
  if (!m_doc) return {};
  const MarketSystem& s = m_doc->m_system;
  return FormatOptimizeProgress(s.m_optProgress, s.m_analysis.m_sizingMethod, s.m_analysis.m_optObjective,
                                s.m_busy.load() != 0);
}
