#pragma once
// A small chart window wired as a chart view wires its chart: the plot layer cached in a
// pixmap, the overlay drawn over it on every paint, the mouse forwarded to the chart's state
// machine and its results carried out. UI tests and benchmarks drive it with real mouse events.
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QWidget>

#include "charts/chartmouse.h"
#include "charts/chartviewqt.h"
#include "charts/qpainterchartcanvas.h"
#include "engine/calc/marketsystem.h"

class ChartViewStandIn : public QWidget {
 public:
  ChartViewStandIn(MarketSystem& system, const QVX2ChartFormat& format, QStatusBar* statusBar)
      : m_system(system), m_format(format), m_statusBar(statusBar) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_chart.ApplyFormat(m_format, m_system.m_sequence);
    m_chart.SetData(m_system, m_format);
  }

  QVX2Chart& chart() { return m_chart; }
  QVX2ChartFormat& format() { return m_format; }
  ChartMouse& mouse() { return m_mouse; }
  int layouts() const { return m_layouts; }
  bool modified() const { return m_modified; }

  ChartMouseContext context() {
    return {&m_chart, &m_system, &m_format, m_system.m_sequence.m_orderLength > 0, m_system.Control().busy.load() != 0,
            nullptr, false};
  }
  // Runs the result of a command or an event on the window.
  void apply(const ChartMouseResult& r) {
    ApplyChartMouseResult(*this, r, m_statusBar);
    if (r.setModified) m_modified = true;
    if (r.repaintAll) {
      m_stale = true;
      update();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (m_stale || m_cache.size() != size()) {
      m_cache = QPixmap(size());
      m_cache.fill(Qt::white);
      QPainter p(&m_cache);
      QPainterChartCanvas canvas(p, logicalDpiX(), logicalDpiY());
      m_chart.Layout(canvas.measurer(), {width(), height(), double(logicalDpiX()), double(logicalDpiY())});
      m_chart.DrawPlot(canvas);
      m_stale = false;
      ++m_layouts;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
    QPainterChartCanvas overlay(painter, logicalDpiX(), logicalDpiY());
    m_chart.DrawOverlay(overlay);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) apply(m_mouse.Press(at(e), context()));
    if (e->button() == Qt::RightButton) apply(m_mouse.CancelZoomMode());
  }
  void mouseMoveEvent(QMouseEvent* e) override { apply(m_mouse.Move(at(e), context())); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) apply(m_mouse.Release(at(e), context()));
  }
  void leaveEvent(QEvent*) override { apply(m_mouse.Leave(context())); }

 private:
  static DevicePoint at(const QMouseEvent* e) { return {e->position().toPoint().x(), e->position().toPoint().y()}; }

  MarketSystem& m_system;
  QVX2ChartFormat m_format;
  QStatusBar* m_statusBar;
  QVX2Chart m_chart;
  ChartMouse m_mouse;
  QPixmap m_cache;
  bool m_stale = true;
  bool m_modified = false;
  int m_layouts = 0;
};
