#pragma once
// The view of a market-system document: the document's equity chart, laid out and drawn on
// the screen and on paper. The document's recalculation runs through its driver on every
// update of the views.
#include "app/documentchartview.h"

class CQVX3Doc;
class CQVX3View;
class MarketSystem;
class OptimalPSDialog;

using CQVX3ViewBase = DocumentChartView<CQVX3View, CQVX3Doc, QVX2Chart, OptimalPSDialog>;

class CQVX3View : public CQVX3ViewBase {
  Q_OBJECT
 public:
  explicit CQVX3View(CQVX3Doc* document, QWidget* parent = nullptr);
  ~CQVX3View() override;

  void onInitialUpdate() override;

  MarketSystem* m_pSystem = nullptr;

 protected:
  void applyFormat() override;
  void signalViewReady() override;
};
