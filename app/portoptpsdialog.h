#pragma once
// "Optimize Position Sizing (Portfolio)": the optimisation window of a portfolio view.
#include <memory>

#include "app/documentoptimizewindow.h"

namespace Ui {
class PortOptPSDialog;
}

class PortOptPSDialog final : public DocumentOptimizeWindow<PortfolioDocument, PortfolioView> {
  Q_OBJECT
 public:
  // `values` are the document's (OptimizeValuesOf); the run works on its combined system.
  PortOptPSDialog(const OptimizeWindowValues& values, PortfolioDocument* document, PortfolioView* view);
  ~PortOptPSDialog() override;

 protected:
  OptimizationOutcome runOptimizer() override;
  OptimizeProgressTexts progressTexts() const override;

 private:
  std::unique_ptr<Ui::PortOptPSDialog> m_ui;
};
