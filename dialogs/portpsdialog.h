#pragma once
// A portfolio's "Position Sizing": the members' methods, parameter sources and values
// ("Position Sizing Methods", with the dialogs "Position Sizing Method" and "Set All Position
// Sizing") and the portfolio's equity-curve crossover rules (the market system's page).
#include <QDialog>

#include <memory>

#include "dialogs/portpsmodel.h"
#include "dialogs/possizedialog.h"

namespace Ui {
class PortPSDialogP1;
class PortPSMethDlg;
class PSSetAllDialog;
}  // namespace Ui

class QLabel;
class QLineEdit;

// "Position Sizing Method" of one member.
class PortPSMethDlg : public QDialog {
  Q_OBJECT
 public:
  explicit PortPSMethDlg(const PortPSMethModel& values, QWidget* parent = nullptr);
  ~PortPSMethDlg() override;
  // What OK hands back.
  const PortPSMethModel& values() const { return m_model; }
  Ui::PortPSMethDlg* ui() const { return m_ui.get(); }
  void accept() override;

 private:
  PortPSMethModel m_model;
  void showMethod();
  bool saveValues();
  std::unique_ptr<Ui::PortPSMethDlg> m_ui;
};

// "Set All Position Sizing".
class PSSetAllDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PSSetAllDialog(const PSSetAllModel& values, QWidget* parent = nullptr);
  ~PSSetAllDialog() override;
  // What OK hands back.
  const PSSetAllModel& values() const { return m_model; }
  Ui::PSSetAllDialog* ui() const { return m_ui.get(); }
  void accept() override;

 private:
  PSSetAllModel m_model;
  void showMethod();
  bool saveValues();
  std::unique_ptr<Ui::PSSetAllDialog> m_ui;
};

// "Position Sizing Methods".
class PortPSDialogP1 : public PropertyPage {
  Q_OBJECT
 public:
  explicit PortPSDialogP1(Portfolio& portfolio);
  ~PortPSDialogP1() override;
  PortPSMembersModel& model() { return m_model; }
  Ui::PortPSDialogP1* ui() const { return m_ui.get(); }
  void activate();
  void editSelection();
  void setAll();

 protected:
  void build() override;
  void opening() override;
  void exchange(DataExchange& dx) override;

 private:
  void fillMemberList();
  Portfolio& m_portfolio;
  PortPSMembersModel m_model;
  std::unique_ptr<Ui::PortPSDialogP1> m_ui;
};

class PortPSDialog : public PropertySheet {
  Q_OBJECT
 public:
  // The member page looks values up in the live portfolio; nothing is written to it here.
  explicit PortPSDialog(const PortPSValues& values, QWidget* parent = nullptr);
  PortPSDialogP1* membersPage() const { return m_members; }
  PosSizeDialogP3* crossoverPage() const { return m_crossover; }
  // What OK hands back; the member entries are written into the portfolio by the caller.
  PortPSValues values() const;

 private:
  Portfolio* m_portfolio;
  PortPSDialogP1* m_members;
  PosSizeDialogP3* m_crossover;
};
