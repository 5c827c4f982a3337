#pragma once
// "Optimize Position Sizing (Market System)": the optimisation window of a market-system view.
#include <QPointer>

#include <memory>

#include "app/optimizesizingwindow.h"

class CQVX3Doc;
class CQVX3View;

namespace Ui {
class OptimalPSDialog;
}

class OptimalPSDialog final : public OptimizeSizingWindow {
  Q_OBJECT
 public:
  OptimalPSDialog(CQVX3Doc* document, CQVX3View* view);
  ~OptimalPSDialog() override;

 protected:
  Document* document() const override;
  Analysis& analysis() override;
  int tradeCount() const override;
  void setBusy(bool busy) override;
  bool busy() const override;
  void requestCancel(bool keepBest) override;
  int runOptimizer() override;
  void markOptimized() override;
  OptimizeProgressTexts progressTexts() const override;

 private:
  std::unique_ptr<Ui::OptimalPSDialog> m_ui;
  QPointer<CQVX3Doc> m_doc;
  QPointer<CQVX3View> m_qvxView;
};
