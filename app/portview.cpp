#include "app/portview.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include "app/chartviewcommands.h"
#include "app/optimizecommands.h"
#include "app/portdoc.h"
#include "app/recalcdriver.h"
#include "app/viewprinting.h"
#include "platform/commandids.h"

CPortView::CPortView(CPortDoc* document, QWidget* parent) : ChartView(document, parent) {
  setObjectName(QStringLiteral("CPortView"));
  AddPrintCommands(*this);
  AddChartViewCommands(*this);
  AddOptimizeCommands(*this);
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
  m_mouse.Reset(m_chart);
  attachToDocument();
}

void CPortView::applyFormat() {
  CPortDoc* doc = GetDocument();
  m_chart.ApplyFormat(doc->m_chartFormat, doc->m_portfolio.m_combined.m_sequence);
  m_chart.SetData(doc->m_portfolio, doc->m_chartFormat);
}

namespace {

DevicePoint PointOf(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return {p.x(), p.y()};
}

}  // namespace

void CPortView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ApplyMouseResult(*this, m_mouse.Press(PointOf(event), MouseContext(*this)));
  ChartView::mousePressEvent(event);
}
void CPortView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ApplyMouseResult(*this, m_mouse.Release(PointOf(event), MouseContext(*this)));
  ChartView::mouseReleaseEvent(event);
}
void CPortView::mouseMoveEvent(QMouseEvent* event) {
  ApplyMouseResult(*this, m_mouse.Move(PointOf(event), MouseContext(*this)));
  ChartView::mouseMoveEvent(event);
}
void CPortView::leaveEvent(QEvent* event) {
  ApplyMouseResult(*this, m_mouse.Leave(MouseContext(*this)));
  ChartView::leaveEvent(event);
}
void CPortView::contextMenuEvent(QContextMenuEvent* event) {
  ApplyMouseResult(*this, m_mouse.CancelZoomMode());
  CreateViewContextMenu(*this)->exec(event->globalPos());
}

void CPortView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The sheet takes the release of the second press: the read-out that press started ends
  // now, and the double click is not passed on as yet another press.
  if (event->button() == Qt::LeftButton) {
    event->accept();
    ApplyMouseResult(*this, m_mouse.DoubleClick(PointOf(event), MouseContext(*this)));
    dispatchCommand(cmd::FormatChart);
    return;
  }
  ChartView::mouseDoubleClickEvent(event);
}
