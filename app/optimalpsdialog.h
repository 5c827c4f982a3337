#pragma once
// "Optimize Position Sizing (Market System)": the optimisation window of a market-system view.
#include <memory>

#include "app/documentoptimizewindow.h"

namespace Ui {
class OptimalPSDialog;
}

class OptimalPSDialog final : public DocumentOptimizeWindow<MarketSystemDocument, MarketSystemView> {
  Q_OBJECT
 public:
  // `values` are the document's (OptimizeValuesOf); the run works on the document's system.
  OptimalPSDialog(const OptimizeWindowValues& values, MarketSystemDocument* document, MarketSystemView* view);
  ~OptimalPSDialog() override;

 protected:
  OptimizationOutcome runOptimizer() override;
  OptimizeProgressTexts progressTexts() const override;

 private:
  std::unique_ptr<Ui::OptimalPSDialog> m_ui;
};
