#include "app/portview.h"

#include <QMouseEvent>

#include "app/portdoc.h"
#include "app/recalcdriver.h"
#include "app/viewprinting.h"
#include "framework/commandids.h"

CPortView::CPortView(CPortDoc* document, QWidget* parent) : ChartView(document, parent) {
  setObjectName(QStringLiteral("CPortView"));
  AddPrintCommands(*this);
}

CPortView::~CPortView() {
  CPortDoc* doc = GetDocument();
  if (doc && doc->m_pChart == &m_chart) {
    doc->m_pChart = nullptr;
    for (View* v : doc->views())
      if (auto* other = qobject_cast<CPortView*>(v); other && other != this) {
        doc->m_pChart = &other->m_chart;
        break;
      }
  }
}

CPortDoc* CPortView::GetDocument() const { return static_cast<CPortDoc*>(document()); }

RecalcDriver* CPortView::driver() const {
  CPortDoc* doc = GetDocument();
  return doc ? doc->m_recalc.get() : nullptr;
}

void CPortView::onInitialUpdate() {
  CPortDoc* doc = GetDocument();
  if (!doc) return;
  m_pPortfolio = &doc->m_portfolio;
  m_pSystem = &doc->m_portfolio.m_combined;
  if (!doc->m_pChart) doc->m_pChart = &m_chart;
  m_bZoomMode = m_bZoomDrag = 0;
  m_chart.m_bEquityZoomed = m_chart.m_bSizeZoomed = m_chart.m_bRubberBand = 0;
  onUpdate(nullptr, 0);
}

void CPortView::applyFormat() {
  CPortDoc* doc = GetDocument();
  m_chart.ApplyFormat(doc->m_chartFormat, doc->m_portfolio.m_combined.m_sequence);
  m_chart.SetData(doc->m_portfolio, doc->m_chartFormat);
}

void CPortView::ApplyDisplayOptions() {
  const PortChartFormat& f = GetDocument()->m_chartFormat;
  m_chart.m_nScale = f.m_nScale;
  m_chart.m_nPlotBy = f.m_nPlotBy;
  m_chart.m_nCurveMode = f.m_nCurveMode;
  InvalidateChart();
}

void CPortView::Recalculate() {
  // The same road as every change of the document: one engine run, every view redrawn.
  if (Document* doc = document()) doc->updateAllViews();
}

void CPortView::mousePressEvent(QMouseEvent* event) { ChartView::mousePressEvent(event); }
void CPortView::mouseReleaseEvent(QMouseEvent* event) { ChartView::mouseReleaseEvent(event); }
void CPortView::mouseMoveEvent(QMouseEvent* event) { ChartView::mouseMoveEvent(event); }

void CPortView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dispatchCommand(cmd::FormatChart);
  ChartView::mouseDoubleClickEvent(event);
}
