#pragma once
// The modeless "Performance Results" windows of market systems and portfolios: a menu bar
// (File: Save to File, Print; Edit: Copy; Help) and one tab per report, each tab a report view
// that keeps its own scroll position. The reports live in a ResultsWindowModel that the main
// frame keeps; the window only exists while open. OK and Enter ask the main frame to close the
// window with 1, Cancel, Escape and the close box with 2; the main frame then deletes it.
#include <QDialog>

#include <functional>
#include <vector>

#include "app/resultswindowmodel.h"
#include "reports/reportmenus.h"

class QTabWidget;
class ReportView;

class ResultsDialog : public QDialog {
  Q_OBJECT
 public:
  // `requestClose` receives 1 (OK) or 2 (Cancel).
  ResultsDialog(ResultsWindowModel& model, std::function<void(int)> requestClose, QWidget* parent = nullptr);
  ~ResultsDialog() override;

  // Makes the tabs, binds the active document of the model's kind, fills the tabs and shows the
  // window on the first tab. Returns false when the window could not be made.
  bool CreateModeless();
  // Binds the active document of the model's kind and lays out every tab when anything changed.
  void RefreshReports();

  void OnSaveToFile();
  void OnPrintReport();
  void OnEditCopy();

  ResultsWindowModel& model() const { return m_model; }
  QTabWidget* tabs() const { return m_tabs; }
  ReportView* view(int tab) const { return m_views[static_cast<std::size_t>(tab)]; }
  const ReportActions& actions() const { return m_actions; }

  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ResultsWindowModel::Rebuild refresh();
  // Shows the model's reports while a document is bound, nothing otherwise.
  void bindViews();
  void layoutAll();

  ResultsWindowModel& m_model;
  std::function<void(int)> m_requestClose;
  QTabWidget* m_tabs = nullptr;
  std::vector<ReportView*> m_views;
  ReportActions m_actions;
};

// Five tabs of a market-system document.
class SimResultsDialog : public ResultsDialog {
  Q_OBJECT
 public:
  using ResultsDialog::ResultsDialog;
};

// Six tabs of a portfolio document ("Correlation Table" last).
class PortResultsDialog : public ResultsDialog {
  Q_OBJECT
 public:
  using ResultsDialog::ResultsDialog;
};
