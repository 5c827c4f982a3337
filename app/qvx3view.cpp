/*
 * Ties the shared chart-view base to a market-system document: it registers the view's commands,
 * passes the document's format and system to the chart, and sets the document's view-ready event.
 */
#include "app/qvx3view.h"

#include "app/chartviewcommands.h"
#include "app/optimalpsdialog.h"
#include "app/optimizecommands.h"
#include "app/qvx3doc.h"
#include "app/viewprinting.h"

CQVX3View::CQVX3View(CQVX3Doc* document, QWidget* parent) : CQVX3ViewBase(document, parent) {
  setObjectName(QStringLiteral("CQVX3View"));
  AddPrintCommands(*this);
  AddChartViewCommands(*this);
  AddOptimizeCommands(*this);
}

CQVX3View::~CQVX3View() = default;

void CQVX3View::onInitialUpdate() {
  initialUpdate([this](CQVX3Doc& doc) { m_pSystem = &doc.m_system; });
}

void CQVX3View::applyFormat() {
  CQVX3Doc* doc = GetDocument();
  m_chart.ApplyFormat(doc->m_chartFormat, doc->m_system.m_sequence);
  m_chart.SetData(doc->m_system, doc->m_chartFormat);
}

void CQVX3View::signalViewReady() {
  // Without a document there is no event to set, so nothing happens.
  if (CQVX3Doc* doc = GetDocument()) doc->m_viewReadyEvent.set();
}
