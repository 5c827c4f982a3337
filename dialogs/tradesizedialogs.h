#pragma once
// "Trade Size" and "Trade Size (Portfolio)": the widgets bind their controls to the Qt-free
// rules of dialogs/tradesize.h. Enter calculates in both; nothing is stored in the document.
#include <QDialog>

#include <array>
#include <memory>

#include "dialogs/tradesize.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QTreeWidgetItem;

class TradeSizeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TradeSizeDialog(MarketSystem& system, QWidget* parent = nullptr);
  ~TradeSizeDialog() override;

  const TradeSizeModel& model() const { return m_model; }
  // "Calculate" (also the Enter key).
  void calculate();
  // Enter calculates instead of closing.
  void accept() override { calculate(); }

 private:
  bool exchange(bool saving);
  void closeButton();

  TradeSizeModel m_model;
  QLineEdit* m_riskEdit = nullptr;
  QLineEdit* m_atrEdit = nullptr;
  QLineEdit* m_equityEdit = nullptr;
  QLineEdit* m_priceEdit = nullptr;
  QLineEdit* m_sizeEdit = nullptr;
  QLineEdit* m_costEdit = nullptr;
};

class PortTradeSize : public QDialog {
  Q_OBJECT
 public:
  explicit PortTradeSize(Portfolio& portfolio, QWidget* parent = nullptr);
  ~PortTradeSize() override;

  const PortTradeSizeModel& model() const { return m_model; }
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

  PortTradeSizeModel m_model;
  QLineEdit* m_equityEdit = nullptr;
  QLabel* m_equityLabel = nullptr;
  QLineEdit* m_memberEdit = nullptr;
  QCheckBox* m_excludeCheck = nullptr;
  QCheckBox* m_openCheck = nullptr;
  QLineEdit* m_openSizeEdit = nullptr;
  QRadioButton* m_riskRadio = nullptr;
  QRadioButton* m_stopRadio = nullptr;
  QLineEdit* m_riskEdit = nullptr;
  QLabel* m_riskCaption = nullptr;
  QLineEdit* m_stopEdit = nullptr;
  QLineEdit* m_priceEdit = nullptr;
  QLabel* m_priceLabel = nullptr;
  QLineEdit* m_atrEdit = nullptr;
  QLabel* m_atrLabel = nullptr;
  QTreeWidget* m_list = nullptr;
  bool m_filling = false;
};
