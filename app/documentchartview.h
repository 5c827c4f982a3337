#pragma once
// A chart view bound to one kind of analysis document (`Self` is the view class): the chart
// that stands for the document, the mouse forwarded to the chart's state machine, the context
// menu, and the view's optimisation window. The views differ only in what they plot.
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointer>

#include <memory>

#include "app/chartview.h"
#include "app/chartviewcommands.h"
#include "app/recalcdriver.h"
#include "charts/chartmouse.h"
#include "platform/commandids.h"

// Where a mouse event happened, in the chart's device coordinates.
DevicePoint PointOf(const QMouseEvent* event);

template <class Self, class Doc, class Chart, class OptimizeWindow>
class DocumentChartView : public ChartView {
 public:
  ~DocumentChartView() override {
    // The document's chart (the one Format Chart previews on) passes to another of its views.
    Doc* doc = GetDocument();
    if (doc && doc->m_pChart == &m_chart) {
      doc->m_pChart = nullptr;
      for (View* v : doc->views())
        if (auto* other = dynamic_cast<DocumentChartView*>(v); other && other != this) {
          doc->m_pChart = &other->m_chart;
          break;
        }
    }
  }

  Doc* GetDocument() const { return static_cast<Doc*>(document()); }
  ChartBody& chart() override { return m_chart; }
  RecalcDriver* driver() const override {
    Doc* doc = GetDocument();
    return doc ? doc->m_recalc.get() : nullptr;
  }
  std::unique_ptr<ChartBody> cloneChart() const override { return std::make_unique<Chart>(m_chart); }

  Chart m_chart;
  // The read-out, split-line and zoom flags with the rest of the mouse's state.
  ChartMouse m_mouse;
  // The position-sizing optimisation window opened from this view; it goes with the view.
  QPointer<OptimizeWindow> m_pOptimizeDlg;

 protected:
  using ChartView::ChartView;

  // The view's first update: `bind` points the view at what the document holds before the
  // chart is shown.
  template <class Bind>
  void initialUpdate(Bind bind) {
    Doc* doc = GetDocument();
    if (!doc) return;
    bind(*doc);
    if (!doc->m_pChart) doc->m_pChart = &m_chart;
    m_mouse.Reset(m_chart);
    signalViewReady();
    attachToDocument();
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) ApplyMouseResult(*this, m_mouse.Press(PointOf(event), MouseContext(self())));
    ChartView::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton)
      ApplyMouseResult(*this, m_mouse.Release(PointOf(event), MouseContext(self())));
    ChartView::mouseReleaseEvent(event);
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    ApplyMouseResult(*this, m_mouse.Move(PointOf(event), MouseContext(self())));
    ChartView::mouseMoveEvent(event);
  }
  void leaveEvent(QEvent* event) override {
    ApplyMouseResult(*this, m_mouse.Leave(MouseContext(self())));
    ChartView::leaveEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    ApplyMouseResult(*this, m_mouse.CancelZoomMode());
    CreateViewContextMenu(self())->exec(event->globalPos());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    // The sheet takes the release of the second press: the read-out that press started ends
    // now, and the double click is not passed on as yet another press.
    if (event->button() == Qt::LeftButton) {
      event->accept();
      ApplyMouseResult(*this, m_mouse.DoubleClick(PointOf(event), MouseContext(self())));
      dispatchCommand(cmd::FormatChart);
      return;
    }
    ChartView::mouseDoubleClickEvent(event);
  }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};
