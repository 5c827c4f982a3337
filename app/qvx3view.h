#pragma once
// The view of a market-system document: the document's equity chart, laid out and drawn on
// the screen and on paper. The document's recalculation runs through its driver on every
// update of the views.
#include "app/chartview.h"
#include "charts/chartmouse.h"

#include <QPointer>

class CQVX3Doc;
class MarketSystem;
class OptimalPSDialog;

class CQVX3View : public ChartView {
  Q_OBJECT
 public:
  explicit CQVX3View(CQVX3Doc* document, QWidget* parent = nullptr);
  ~CQVX3View() override;
  CQVX3Doc* GetDocument() const;

  ChartBody& chart() override { return m_chart; }
  RecalcDriver* driver() const override;
  std::unique_ptr<ChartBody> cloneChart() const override { return std::make_unique<QVX2Chart>(m_chart); }
  void onInitialUpdate() override;

  QVX2Chart m_chart;
  MarketSystem* m_pSystem = nullptr;
  // The read-out, split-line and zoom flags with the rest of the mouse's state.
  ChartMouse m_mouse;
  // The position-sizing optimisation window opened from this view; it goes with the view.
  QPointer<OptimalPSDialog> m_pOptimizeDlg;

 protected:
  void applyFormat() override;
  void signalViewReady() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
