#pragma once
// "Position Sizing": the sizing method with its parameter source and values, and the equity-curve
// crossover rules. The crossover page is shared with the portfolio's sheet.
#include <memory>

#include "dialogs/possizemodel.h"
#include "framework/propertysheet.h"

class QButtonGroup;

namespace Ui {
class PosSizeDialogP1;
class PosSizeDialogP3;
}  // namespace Ui

// "Position Sizing Method".
class PosSizeDialogP1 : public PropertyPage {
  Q_OBJECT
 public:
  explicit PosSizeDialogP1(const PosSizeMethodModel& model);
  ~PosSizeDialogP1() override;
  const PosSizeMethodModel& model() const { return m_model; }
  Ui::PosSizeDialogP1* ui() const { return m_ui.get(); }
  QSize sizeHint() const override;

 protected:
  void build() override;
  void opening() override;
  void exchange(DataExchange& dx) override;

 private:
  // The method of the list selection with the values of the source.
  void select();
  // The texts, values and edits of the model's method.
  void display(const PosSizeMethodModel& model);
  void reserveRoomForEveryMethod();
  PosSizeMethodModel m_model;
  std::unique_ptr<Ui::PosSizeDialogP1> m_ui;
  QSize m_room;  // the largest room a method asks for
};

// "Equity Curve Crossovers".
class PosSizeDialogP3 : public PropertyPage {
  Q_OBJECT
 public:
  // A portfolio's page also offers to switch off the members' own crossover rules.
  explicit PosSizeDialogP3(const CrossoverSettings& settings, bool portfolio = false);
  ~PosSizeDialogP3() override;
  CrossoverSettings settings;
  // The portfolio's switch of the members' crossover rules (portfolio pages only).
  std::int32_t deactivateMembers = 0;
  Ui::PosSizeDialogP3* ui() const { return m_ui.get(); }

 protected:
  void build() override;
  void exchange(DataExchange& dx) override;

 private:
  void apply(CrossoverEvent event);
  std::unique_ptr<Ui::PosSizeDialogP3> m_ui;
  bool m_portfolio;
};

class PosSizeDialog : public PropertySheet {
  Q_OBJECT
 public:
  explicit PosSizeDialog(const PosSizeValues& values, QWidget* parent = nullptr);
  PosSizeDialogP1* methodPage() const { return m_method; }
  PosSizeDialogP3* crossoverPage() const { return m_crossover; }
  // What OK hands back.
  PosSizeValues values() const;

 private:
  PosSizeDialogP1* m_method;
  PosSizeDialogP3* m_crossover;
};
