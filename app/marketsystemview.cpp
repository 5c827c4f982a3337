/*
 * Ties the equity chart view to its market-system document: the constructor adds the print, chart
 * and optimise commands, and the overrides supply the document's system, format and ready event.
 */
#include "app/marketsystemview.h"

#include "app/chartviewcommands.h"
#include "app/optimalpsdialog.h"
#include "app/optimizecommands.h"
#include "app/marketsystemdocument.h"
#include "app/viewprinting.h"

MarketSystemView::MarketSystemView(MarketSystemDocument* document, QWidget* parent) : MarketSystemViewBase(document, parent) {
  setObjectName(QStringLiteral("CQVX3View"));
  AddPrintCommands(*this);
  AddChartViewCommands(*this);
  AddOptimizeCommands(*this);
}

MarketSystemView::~MarketSystemView() = default;

void MarketSystemView::onInitialUpdate() {
  initialUpdate([this](MarketSystemDocument& doc) { m_pSystem = &doc.m_system; });
}

void MarketSystemView::applyFormat() {
  MarketSystemDocument* doc = GetDocument();
  m_chart.ApplyFormat(doc->m_chartFormat, doc->m_system.m_sequence);
  m_chart.SetData(doc->m_system, doc->m_chartFormat);
}

void MarketSystemView::signalViewReady() {
  // The event belongs to the document, whose constructor also hands it to the recalculation; a
  // view without a document sets nothing.
  if (MarketSystemDocument* doc = GetDocument()) doc->m_viewReadyEvent.set();
}
