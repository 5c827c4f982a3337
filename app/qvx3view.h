#pragma once
// The view of a market-system document: the document's equity chart, laid out and drawn on
// the screen and on paper. The document's recalculation runs through its driver on every
// update of the views.
#include "app/chartview.h"

class CQVX3Doc;
class MarketSystem;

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
  // The chart toolbar changed the scale, the x-axis kind or the curve mode in the format.
  void ApplyDisplayOptions();
  // Runs the document's engine again now (after the trade order changed).
  void Recalculate();

  QVX2Chart m_chart;
  MarketSystem* m_pSystem = nullptr;
  int m_bDataCursor = 0;
  int m_bOverSplitLine = 0;
  int m_bSplitDrag = 0;
  int m_bZoomMode = 0;
  int m_bZoomDrag = 0;
  int m_bZoomEnteredPlot = 0;

 protected:
  void applyFormat() override;
  void signalViewReady() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};
