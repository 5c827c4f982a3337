#pragma once
// "Optimize Position Sizing (Portfolio)": the optimisation window of a portfolio view.
#include <QPointer>

#include <memory>

#include "app/optimizesizingwindow.h"

class CPortDoc;
class CPortView;

namespace Ui {
class PortOptPSDialog;
}

class PortOptPSDialog final : public OptimizeSizingWindow {
  Q_OBJECT
 public:
  PortOptPSDialog(CPortDoc* document, CPortView* view);
  ~PortOptPSDialog() override;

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
  std::unique_ptr<Ui::PortOptPSDialog> m_ui;
  QPointer<CPortDoc> m_doc;
  QPointer<CPortView> m_portView;
};
