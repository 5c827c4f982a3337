#pragma once
// "Data Source: Setup File of Trade Data": binds its controls to SetupTradesModel.
#include <QDialog>

#include <memory>

#include "dialogs/setuptradesmodel.h"

namespace Ui {
class SetupTradesDlg;
}

class SetupTradesDlg : public QDialog {
  Q_OBJECT
 public:
  explicit SetupTradesDlg(const SetupTradesValues& values, QWidget* parent = nullptr);
  ~SetupTradesDlg() override;

  // The values to apply after OK; a selected file or an edited layout shows only here.
  const SetupTradesValues& values() const { return m_model.values(); }

 private:
  void refresh();

  std::unique_ptr<Ui::SetupTradesDlg> m_ui;
  SetupTradesModel m_model;
};
