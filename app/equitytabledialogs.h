#pragma once
// Stand-ins of the modeless "Equity Table" windows of market systems and portfolios: they open,
// close and take refreshes as the real tables will, and show no rows yet. OK asks the main
// frame to close the window with 1, Cancel, Escape and the close box with 2.
#include <QDialog>

#include <functional>

class EquityTableDialog : public QDialog {
  Q_OBJECT
 public:
  EquityTableDialog(std::function<void(int)> requestClose, QWidget* parent = nullptr);
  // Shows the window; false when it could not be made.
  bool CreateModeless();
  // Rebuilds the rows from the active document of its kind (none yet).
  void RefreshTable() { ++m_refreshCount; }
  int refreshCount() const { return m_refreshCount; }

  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::function<void(int)> m_requestClose;
  int m_refreshCount = 0;
};

class TradeViewDialog : public EquityTableDialog {
  Q_OBJECT
 public:
  using EquityTableDialog::EquityTableDialog;
};

class PortTradeViewDlg : public EquityTableDialog {
  Q_OBJECT
 public:
  using EquityTableDialog::EquityTableDialog;
};
