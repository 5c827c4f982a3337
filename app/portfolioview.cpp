/*
 * Connects a portfolio document to its chart view. Construction adds the print, chart and
 * optimisation commands; the first update points the view at the document's portfolio and combined
 * system.
 */
#include "app/portfolioview.h"

#include "app/chartviewcommands.h"
#include "app/optimizecommands.h"
#include "app/portfoliodocument.h"
#include "app/portoptpsdialog.h"
#include "app/viewprinting.h"

PortfolioView::PortfolioView(PortfolioDocument* document, QWidget* parent) : PortfolioViewBase(document, parent) {
  setObjectName(QStringLiteral("CPortView"));
  AddPrintCommands(*this);
  AddChartViewCommands(*this);
  AddOptimizeCommands(*this);
}

PortfolioView::~PortfolioView() = default;

void PortfolioView::onInitialUpdate() {
  // These pointers lead into the document's own members, so they are valid only as long as the
  // document.
  initialUpdate([this](PortfolioDocument& doc) {
    m_pPortfolio = &doc.m_portfolio;
    m_pSystem = &doc.m_portfolio.m_combined;
  });
}

void PortfolioView::applyFormat() {
  PortfolioDocument* doc = GetDocument();
  // The combined system's sequence is used here even when the chart shows a single member.
  m_chart.ApplyFormat(doc->m_chartFormat, doc->m_portfolio.m_combined.m_sequence);
  m_chart.SetData(doc->m_portfolio, doc->m_chartFormat);
}
