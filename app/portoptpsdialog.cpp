/*
 * Binds the portfolio optimisation window's controls to the shared window logic and runs the
 * optimiser on the document's portfolio. The constructor builds the form, collects its controls
 * and hands them over in one call; progress texts are then formatted from the portfolio's progress
 * record.
 */
#include "app/portoptpsdialog.h"

#include "app/portfoliodocument.h"
#include "app/portfolioview.h"
#include "ui_portoptpsdialog.h"

PortOptPSDialog::PortOptPSDialog(const OptimizeWindowValues& values, PortfolioDocument* document, PortfolioView* view)
    : DocumentOptimizeWindow(OptimizeWindowKind::Portfolio, values, document, view),
      m_ui(std::make_unique<Ui::PortOptPSDialog>()) {
  // The widgets exist only after this call, so the controls are collected below it.
  m_ui->setupUi(this);
  Ui::PortOptPSDialog& u = *m_ui;
  OptimizeWindowControls c = SharedOptimizeControls(u);
  // The start point of the search is this window's own.
  c.lastGroup = u.startPointGroup;
  c.lastFirst = u.currentValuesRadio;
  c.lastSecond = u.programValuesRadio;
  Create(c);
}

PortOptPSDialog::~PortOptPSDialog() = default;

OptimizationOutcome PortOptPSDialog::runOptimizer() { return m_doc->m_portfolio.OptimizePositionSizing(); }
OptimizeProgressTexts PortOptPSDialog::progressTexts() const {
  // With no document left there is no progress to read, so the texts stay empty.
  if (!m_doc) return {};
  const Portfolio& p = m_doc->m_portfolio;
  return FormatOptimizeProgress(p.m_optProgress, p.m_combined.m_analysis.m_optObjective,
                                p.m_combined.Control().busy.load() != 0);
}
