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
  OptimizeWindowControls c = SharedOptimizeControls(u);
  // The sliding-window controls and the search method are this window's own.
  c.overGroup = u.optimizeOverGroup;
  c.allTrades = u.allTradesRadio;
  c.sliding = u.slidingWindowRadio;
  c.windowLength = u.windowLengthEdit;
  c.lastGroup = u.searchMethodGroup;
  c.lastFirst = u.adaptiveRadio;
  c.lastSecond = u.exhaustiveRadio;
  c.windowCaption = {u.windowCaption, u.bestWindowCaption};
  c.window = {u.windowEdit, u.bestWindowEdit};
  c.paramCaption = {u.paramCaption, u.bestParamCaption};
  c.param = {u.paramEdit, u.bestParamEdit};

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
  m_doc->Apply(m_doc->m_state.SizingOptimised());
}
OptimizeProgressTexts OptimalPSDialog::progressTexts() const {
  if (!m_doc) return {};
  const MarketSystem& s = m_doc->m_system;
  return FormatOptimizeProgress(s.m_optProgress, s.m_analysis.m_sizingMethod, s.m_analysis.m_optObjective,
                                s.m_busy.load() != 0);
}
