#pragma once
// The view of a market-system document: the document's equity chart, laid out and drawn on
// the screen and on paper. The document's recalculation runs through its driver on every
// update of the views.
#include "app/documentchartview.h"

class MarketSystemDocument;
class MarketSystemView;
class MarketSystem;
class OptimalPSDialog;

using MarketSystemViewBase = DocumentChartView<MarketSystemView, MarketSystemDocument, QVX2Chart, OptimalPSDialog>;

class MarketSystemView : public MarketSystemViewBase {
  Q_OBJECT
 public:
  explicit MarketSystemView(MarketSystemDocument* document, QWidget* parent = nullptr);
  ~MarketSystemView() override;

  void onInitialUpdate() override;

  MarketSystem* m_pSystem = nullptr;

 protected:
  void applyFormat() override;
  void signalViewReady() override;
};
