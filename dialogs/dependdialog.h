#pragma once
// "Dependency Rules" of a market system and "Portfolio Dependency Rules": a basic rule, or a run
// rule after wins with a run rule after losses, bound to DependFields.
#include <QDialog>

#include <memory>

#include "dialogs/dependrulesmodel.h"

class QButtonGroup;

namespace Ui {
class DependDialog;
}

class DependDialog : public QDialog {
  Q_OBJECT
 public:
  // The fields are loaded from the analysis; it chooses the units word only.
  explicit DependDialog(const Analysis& analysis, QWidget* parent = nullptr);
  ~DependDialog() override;

  DependFields fields;
  Ui::DependDialog* ui() const { return m_ui.get(); }

  void accept() override;

 protected:
  DependDialog(const Analysis& analysis, bool portfolio, QWidget* parent);

 private:
  void exchange(class DataExchange& dx);
  void showChoices();

  std::unique_ptr<Ui::DependDialog> m_ui;
  QButtonGroup* m_basic;
  QButtonGroup* m_win;
  QButtonGroup* m_loss;
  bool m_portfolio;
};

class PortDepDialog : public DependDialog {
  Q_OBJECT
 public:
  explicit PortDepDialog(const Analysis& combined, QWidget* parent = nullptr) : DependDialog(combined, true, parent) {}
  // The portfolio's flag that ignores the members' own rules.
  void setDeactivate(int on);
};
