/*
 * Binds the form of the market-system optimisation window to the shared window code and supplies
 * the two parts that depend on the document: running the optimiser on its system and formatting
 * that system's progress. The constructor gathers the form's widgets in one OptimizeWindowControls
 * and hands it to Create, which connects, fills and shows the window.
 */
#include "app/optimalpsdialog.h"

#include "app/marketsystemdocument.h"
#include "app/marketsystemview.h"
#include "engine/calc/sizingoptimizer.h"
#include "ui_optimalpsdialog.h"

OptimalPSDialog::OptimalPSDialog(const OptimizeWindowValues& values, MarketSystemDocument* document, MarketSystemView* view)
    : DocumentOptimizeWindow(OptimizeWindowKind::MarketSystem, values, document, view),
      m_ui(std::make_unique<Ui::OptimalPSDialog>()) {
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
  // Comes last because Create copies the struct and shows the window at once; a control assigned
  // to c afterwards would stay unbound.
  Create(c);
}

OptimalPSDialog::~OptimalPSDialog() = default;

OptimizationOutcome OptimalPSDialog::runOptimizer() { return SizingOptimizer(m_doc->m_system).Run(); }
OptimizeProgressTexts OptimalPSDialog::progressTexts() const {
  if (!m_doc) return {};
  const MarketSystem& s = m_doc->m_system;
  return FormatOptimizeProgress(s.Control().optProgress, s.m_analysis.m_sizingMethod, s.m_analysis.m_optObjective,
                                s.Control().busy.load() != 0);
}
