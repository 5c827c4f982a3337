#include "app/qvx3view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include "app/chartviewcommands.h"
#include "app/optimizecommands.h"
#include "app/qvx3doc.h"
#include "app/recalcdriver.h"
#include "app/viewprinting.h"
#include "platform/commandids.h"

CQVX3View::CQVX3View(CQVX3Doc* document, QWidget* parent) : ChartView(document, parent) {
  setObjectName(QStringLiteral("CQVX3View"));
  AddPrintCommands(*this);
  AddChartViewCommands(*this);
  AddOptimizeCommands(*this);
}

CQVX3View::~CQVX3View() {
  CQVX3Doc* doc = GetDocument();
  if (doc && doc->m_pChart == &m_chart) {
    doc->m_pChart = nullptr;
    for (View* v : doc->views())
      if (auto* other = qobject_cast<CQVX3View*>(v); other && other != this) {
        doc->m_pChart = &other->m_chart;
        break;
      }
  }
}

CQVX3Doc* CQVX3View::GetDocument() const { return static_cast<CQVX3Doc*>(document()); }

RecalcDriver* CQVX3View::driver() const {
  CQVX3Doc* doc = GetDocument();
  return doc ? doc->m_recalc.get() : nullptr;
}

void CQVX3View::onInitialUpdate() {
  CQVX3Doc* doc = GetDocument();
  if (!doc) return;
  m_pSystem = &doc->m_system;
  if (!doc->m_pChart) doc->m_pChart = &m_chart;
  m_mouse.Reset(m_chart);
  signalViewReady();
  attachToDocument();
}

void CQVX3View::applyFormat() {
  CQVX3Doc* doc = GetDocument();
  m_chart.ApplyFormat(doc->m_chartFormat, doc->m_system.m_sequence);
  m_chart.SetData(doc->m_system, doc->m_chartFormat);
}

void CQVX3View::signalViewReady() {
  if (CQVX3Doc* doc = GetDocument()) doc->m_viewReadyEvent.set();
}

namespace {

DevicePoint PointOf(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return {p.x(), p.y()};
}

}  // namespace

void CQVX3View::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ApplyMouseResult(*this, m_mouse.Press(PointOf(event), MouseContext(*this)));
  ChartView::mousePressEvent(event);
}
void CQVX3View::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) ApplyMouseResult(*this, m_mouse.Release(PointOf(event), MouseContext(*this)));
  ChartView::mouseReleaseEvent(event);
}
void CQVX3View::mouseMoveEvent(QMouseEvent* event) {
  ApplyMouseResult(*this, m_mouse.Move(PointOf(event), MouseContext(*this)));
  ChartView::mouseMoveEvent(event);
}
void CQVX3View::leaveEvent(QEvent* event) {
  ApplyMouseResult(*this, m_mouse.Leave(MouseContext(*this)));
  ChartView::leaveEvent(event);
}
void CQVX3View::contextMenuEvent(QContextMenuEvent* event) {
  ApplyMouseResult(*this, m_mouse.CancelZoomMode());
  CreateViewContextMenu(*this)->exec(event->globalPos());
}

void CQVX3View::mouseDoubleClickEvent(QMouseEvent* event) {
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
