#pragma once
// The view of a portfolio document: the portfolio's equity chart (the whole portfolio or one
// member), laid out and drawn on the screen and on paper. The whole portfolio is recalculated
// through the document's driver on every update of the views.
#include "app/documentchartview.h"

class PortfolioDocument;
class PortfolioView;
class MarketSystem;
class PortOptPSDialog;
class Portfolio;

using PortfolioViewBase = DocumentChartView<PortfolioView, PortfolioDocument, PortChart, PortOptPSDialog>;

class PortfolioView : public PortfolioViewBase {
  Q_OBJECT
 public:
  explicit PortfolioView(PortfolioDocument* document, QWidget* parent = nullptr);
  ~PortfolioView() override;

  void onInitialUpdate() override;
  // The system whose curve the chart shows: the combined system, or the chosen member while
  // it exists.
  const MarketSystem* PlottedSystem() const { return m_chart.PlottedSystem(); }

  Portfolio* m_pPortfolio = nullptr;
  MarketSystem* m_pSystem = nullptr;
  ReadoutMember m_readoutMember;  // where the read-out finds a point's member

 protected:
  void applyFormat() override;
};
