#pragma once
// The view of a portfolio document: the portfolio's equity chart (the whole portfolio or one
// member), laid out and drawn on the screen and on paper. The whole portfolio is recalculated
// through the document's driver on every update of the views.
#include "app/chartview.h"
#include "charts/chartmouse.h"

#include <QPointer>

class CPortDoc;
class MarketSystem;
class PortOptPSDialog;
class Portfolio;

class CPortView : public ChartView {
  Q_OBJECT
 public:
  explicit CPortView(CPortDoc* document, QWidget* parent = nullptr);
  ~CPortView() override;
  CPortDoc* GetDocument() const;

  ChartBody& chart() override { return m_chart; }
  RecalcDriver* driver() const override;
  std::unique_ptr<ChartBody> cloneChart() const override { return std::make_unique<PortChart>(m_chart); }
  void onInitialUpdate() override;
  // The system whose curve the chart shows: the combined system, or the chosen member while
  // it exists.
  const MarketSystem* PlottedSystem() const { return m_chart.PlottedSystem(); }

  PortChart m_chart;
  Portfolio* m_pPortfolio = nullptr;
  MarketSystem* m_pSystem = nullptr;
  // The read-out, split-line and zoom flags with the rest of the mouse's state.
  ChartMouse m_mouse;
  // The position-sizing optimisation window opened from this view; it goes with the view.
  QPointer<PortOptPSDialog> m_pOptimizeDlg;
  ReadoutMember m_readoutMember;  // where the read-out finds a point's member

 protected:
  void applyFormat() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};
