#pragma once
// "Portfolio Setup": the member files with their automatic reload ("Market Systems") and the
// combined system's account, Monte Carlo, dependency and significance settings ("Settings"),
// bound to the models of portsetupmodel.h.
#include <functional>
#include <memory>
#include <string>

#include "dialogs/portsetupmodel.h"
#include "framework/propertysheet.h"

namespace Ui {
class PortSetupDlgP1;
class PortSetupDlgP2;
}  // namespace Ui

// "Market Systems".
class PortSetupDlgP1 : public PropertyPage {
  Q_OBJECT
 public:
  explicit PortSetupDlgP1(PortSetupMembers& model);
  ~PortSetupDlgP1() override;
  Ui::PortSetupDlgP1* ui() const { return m_ui.get(); }
  // Opens a member file as a document, as File Open would; empty: the button does nothing.
  std::function<void(const std::string& path)> openFile;
  // Called each time the page becomes active.
  void activate();
  const MemberDescriptionCache& descriptions() const { return m_descriptions; }

 protected:
  void build() override;
  void opening() override;
  void exchange(DataExchange& dx) override;

 private:
  void fillSystemList();
  void addMarketSystems();
  void removeMarketSystems();
  void openFiles();
  void selectionChanged();
  std::vector<int> selectedRows() const;

  PortSetupMembers& m_model;
  MemberDescriptionCache m_descriptions;
  std::unique_ptr<Ui::PortSetupDlgP1> m_ui;
};

// "Settings".
class PortSetupDlgP2 : public PropertyPage {
  Q_OBJECT
 public:
  explicit PortSetupDlgP2(PortSetupSettings& model);
  ~PortSetupDlgP2() override;
  Ui::PortSetupDlgP2* ui() const { return m_ui.get(); }

 protected:
  void build() override;
  void exchange(DataExchange& dx) override;

 private:
  void updateCurrencyCaption();
  PortSetupSettings& m_model;
  std::unique_ptr<Ui::PortSetupDlgP2> m_ui;
};

class PortSetupDlg : public PropertySheet {
  Q_OBJECT
 public:
  explicit PortSetupDlg(const PortSetupValues& values, QWidget* parent = nullptr);
  PortSetupDlgP1* membersPage() const { return m_p1; }
  PortSetupDlgP2* settingsPage() const { return m_p2; }
  // What OK hands back: page 2 always, page 1 only when it was opened (its `opened` flag).
  PortSetupValues values() const;

 private:
  PortSetupMembers m_members;
  PortSetupSettings m_settings;
  RememberedRange m_range;
  PortSetupDlgP1* m_p1;
  PortSetupDlgP2* m_p2;
};
