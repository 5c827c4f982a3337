#pragma once
// "Analysis Setup": the account, vehicle, cost, withdrawal, reload, locale and test settings of a
// market system, on three pages bound to a SetupSheetModel.
#include <initializer_list>
#include <memory>

#include "dialogs/setupsheetmodel.h"
#include "framework/propertysheet.h"

class QAbstractButton;
class QLineEdit;

// Handlers the analysis sheets share: typing in a reload-interval edit sets the reload check;
// a check enables its own edits while it is set.
void ConnectReloadEdits(QAbstractButton* check, std::initializer_list<QLineEdit*> edits);
void ConnectEnablingCheck(QAbstractButton* check, std::initializer_list<QWidget*> widgets);

namespace Ui {
class SetupDialogP1;
class SetupDialogP2;
class SetupDialogP3;
}  // namespace Ui

class SetupDialog;

// "Input Data".
class SetupDialogP2 : public PropertyPage {
  Q_OBJECT
 public:
  explicit SetupDialogP2(SetupSheetModel& model);
  ~SetupDialogP2() override;
  Ui::SetupDialogP2* ui() const { return m_ui.get(); }
  // The captions that follow the vehicle and the currency.
  void refresh();

 protected:
  void build() override;
  void exchange(DataExchange& dx) override;

 private:
  SetupSheetModel& m_model;
  std::unique_ptr<Ui::SetupDialogP2> m_ui;
};

// "Account Settings".
class SetupDialogP1 : public PropertyPage {
  Q_OBJECT
 public:
  explicit SetupDialogP1(SetupSheetModel& model);
  ~SetupDialogP1() override;
  Ui::SetupDialogP1* ui() const { return m_ui.get(); }
  void activate();

 protected:
  void build() override;
  void opening() override;
  void exchange(DataExchange& dx) override;

 private:
  void refreshCaptions();
  SetupSheetModel& m_model;
  std::unique_ptr<Ui::SetupDialogP1> m_ui;
};

// "Options".
class SetupDialogP3 : public PropertyPage {
  Q_OBJECT
 public:
  explicit SetupDialogP3(SetupSheetModel& model);
  ~SetupDialogP3() override;
  Ui::SetupDialogP3* ui() const { return m_ui.get(); }
  void refresh();

 protected:
  void build() override;
  void exchange(DataExchange& dx) override;

 private:
  void enableByChecks();
  SetupSheetModel& m_model;
  std::unique_ptr<Ui::SetupDialogP3> m_ui;
};

class SetupDialog : public PropertySheet {
  Q_OBJECT
 public:
  // The sheet on the values (SetupValues::From a market system), at their page.
  explicit SetupDialog(const SetupValues& values, QWidget* parent = nullptr);

  SetupSheetModel& model() { return m_model; }
  SetupDialogP2* inputPage() const { return m_input; }
  SetupDialogP1* accountPage() const { return m_account; }
  SetupDialogP3* optionsPage() const { return m_options; }
  // What OK hands back (the model's fields stored into the working settings).
  SetupValues values() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void activated(int index);

  SetupSheetModel m_model;
  SetupDialogP2* m_input;
  SetupDialogP1* m_account;
  SetupDialogP3* m_options;
};
