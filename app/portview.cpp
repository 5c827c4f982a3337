/*
 * Sets up the chart view of a portfolio document: commands at construction, pointers to the
 * portfolio and its combined system at the first update, and format and data whenever the format
 * is applied.
 */
#include "app/portview.h"

#include "app/chartviewcommands.h"
#include "app/optimizecommands.h"
#include "app/portdoc.h"
#include "app/portoptpsdialog.h"
#include "app/viewprinting.h"

CPortView::CPortView(CPortDoc* document, QWidget* parent) : CPortViewBase(document, parent) {
  setObjectName(QStringLiteral("CPortView"));
  AddPrintCommands(*this);
  AddChartViewCommands(*this);
  AddOptimizeCommands(*this);
}

CPortView::~CPortView() = default;

void CPortView::onInitialUpdate() {
  initialUpdate([this](CPortDoc& doc) {
    m_pPortfolio = &doc.m_portfolio;
    m_pSystem = &doc.m_portfolio.m_combined;
  });
}

void CPortView::applyFormat() {
  CPortDoc* doc = GetDocument();
  m_chart.ApplyFormat(doc->m_chartFormat, doc->m_portfolio.m_combined.m_sequence);
  // The chart gets the whole portfolio, not just the combined system, so it can also plot one
  // member.
  m_chart.SetData(doc->m_portfolio, doc->m_chartFormat);
}
