#pragma once
// "Trade Size" and "Trade Size (Portfolio)": the widgets bind their controls to the Qt-free
// rules of dialogs/tradesize.h. Enter calculates in both; values() hands back what the fields
// held when the dialog closed, and nothing is stored in the document.
#include <QDialog>

#include <memory>

#include "dialogs/tradesize.h"

namespace Ui {
class TradeSizeDialog;
class PortTradeSize;
}

class TradeSizeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TradeSizeDialog(const TradeSizeValues& values, QWidget* parent = nullptr);
  ~TradeSizeDialog() override;

  const TradeSizeValues& values() const { return m_model.m_values; }
  // "Calculate" (also the Enter key).
  void calculate();
  // Enter calculates instead of closing.
  void accept() override { calculate(); }

 private:
  bool exchange(bool saving);
  void closeButton();

  std::unique_ptr<Ui::TradeSizeDialog> m_ui;
  TradeSizeModel m_model;
};

class PortTradeSize : public QDialog {
  Q_OBJECT
 public:
  explicit PortTradeSize(const PortTradeSizeValues& values, QWidget* parent = nullptr);
  ~PortTradeSize() override;

  const PortTradeSizeValues& values() const { return m_model.values(); }
  // "Calculate Position Sizes" (also the Enter key).
  void calculatePositionSizes();
  void accept() override { calculatePositionSizes(); }

 private:
  bool exchange(bool saving, MemberControls& c);
  // Saves the shown member's controls into the model; false when a value did not read.
  bool storeSystemInputs();
  void loadSystemInputs();
  void updateControls();
  void fillSystemList();
  void moveTo(int member);
  void exitButton();

  std::unique_ptr<Ui::PortTradeSize> m_ui;
  PortTradeSizeModel m_model;
  bool m_filling = false;
};
