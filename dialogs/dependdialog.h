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
  explicit DependDialog(const DependValues& values, QWidget* parent = nullptr);
  ~DependDialog() override;

  // What OK hands back.
  const DependFields& values() const { return fields; }
  Ui::DependDialog* ui() const { return m_ui.get(); }

  void accept() override;

 protected:
  DependDialog(const DependValues& values, bool portfolio, QWidget* parent);

 private:
  DependFields fields;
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
  // With the portfolio's switch that ignores the members' own rules.
  explicit PortDepDialog(const DependValues& values, QWidget* parent = nullptr) : DependDialog(values, true, parent) {}
};
