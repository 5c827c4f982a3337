#pragma once
// The modeless "Optimize Position Sizing" windows of a market-system view and of a portfolio
// view. The optimisation runs synchronously inside the Optimize button's handler; the optimiser
// yields to the event loop once per evaluation, which is how the progress timer, Cancel, Cancel
// Save and the painting of the program get through. The rules live in OptimizeWindowModel.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <array>
#include <memory>

#include "app/optimizewindowmodel.h"

class CPortDoc;
class CPortView;
class CQVX3Doc;
class CQVX3View;
class ChartView;
class Document;
class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class OptimizeSizingWindow : public QDialog, protected OptimizeRunHost {
  Q_OBJECT
 public:
  ~OptimizeSizingWindow() override;

  const OptimizeWindowModel& model() const { return m_model; }
  // The progress timer's period (5000 ms; tests shorten it).
  void setProgressInterval(int ms) { m_timer.setInterval(ms); }
  int progressInterval() const { return m_timer.interval(); }
  // The view's Optimization Results command.
  void OnViewFullResults();
  void OnOptimize();
  void OnCancelOptimization();
  void OnCancelSave();

  void reject() override;

 protected:
  OptimizeSizingWindow(OptimizeWindowKind kind, const OptimizeSettings& settings, const QString& documentTitle,
                       const std::string& paramName, ChartView* view);
  // Builds the controls, loads the settings, shows the window; called by the subclasses once
  // their members are set.
  void Create(const QString& title);
  void closeEvent(QCloseEvent* event) override;

  // OptimizeRunHost
  void postRefresh() override;
  void startProgressTimer() override;
  void stopProgressTimer() override;
  void updateAllViews() override;
  void showFields() override;

  virtual Document* document() const = 0;

 private:
  void buildControls();
  // Reads the controls into the model; false after the framework's message.
  bool readControls();
  void loadControls();
  void applyControls();
  void OnTimer();

  OptimizeWindowModel m_model;
  QPointer<ChartView> m_view;
  QTimer m_timer;

  std::array<QRadioButton*, 7> m_objective{};
  QGroupBox* m_maximizeGroup = nullptr;
  QCheckBox* m_limitDrawdown = nullptr;
  QLineEdit* m_maxDrawdown = nullptr;
  QLabel* m_percent = nullptr;
  QGroupBox* m_overGroup = nullptr;
  QRadioButton* m_allTrades = nullptr;
  QRadioButton* m_sliding = nullptr;
  QLineEdit* m_windowLength = nullptr;
  QLabel* m_tradesInLength = nullptr;
  QGroupBox* m_usingGroup = nullptr;
  QRadioButton* m_currentSequence = nullptr;
  QRadioButton* m_monteCarlo = nullptr;
  QGroupBox* m_lastGroup = nullptr;  // "Search Method" or "Start optimization at..."
  QRadioButton* m_lastFirst = nullptr;
  QRadioButton* m_lastSecond = nullptr;

  QLineEdit* m_status = nullptr;
  QLineEdit* m_title = nullptr;
  QLineEdit* m_elapsed = nullptr;
  QLineEdit* m_remaining = nullptr;
  QLineEdit* m_iteration = nullptr;
  std::array<QLabel*, 2> m_windowCaption{};
  std::array<QLineEdit*, 2> m_window{};
  std::array<QLabel*, 2> m_paramCaption{};
  std::array<QLineEdit*, 2> m_param{};
  std::array<QLabel*, 2> m_objectiveCaption{};
  std::array<QLineEdit*, 2> m_objectiveValue{};
  std::array<QLineEdit*, 2> m_drawdown{};

  QPushButton* m_optimize = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_cancelSave = nullptr;
  QPushButton* m_viewResults = nullptr;
  QPushButton* m_close = nullptr;
};

// "Optimize Position Sizing (Market System)".
class OptimalPSDialog final : public OptimizeSizingWindow {
  Q_OBJECT
 public:
  OptimalPSDialog(CQVX3Doc* document, CQVX3View* view);

 protected:
  Document* document() const override;
  Analysis& analysis() override;
  int tradeCount() const override;
  void setBusy(bool busy) override;
  bool busy() const override;
  void requestCancel(bool keepBest) override;
  int runOptimizer() override;
  void markOptimized() override;
  OptimizeProgressTexts progressTexts() const override;

 private:
  QPointer<CQVX3Doc> m_doc;
  QPointer<CQVX3View> m_qvxView;
};

// "Optimize Position Sizing (Portfolio)".
class PortOptPSDialog final : public OptimizeSizingWindow {
  Q_OBJECT
 public:
  PortOptPSDialog(CPortDoc* document, CPortView* view);

 protected:
  Document* document() const override;
  Analysis& analysis() override;
  int tradeCount() const override;
  void setBusy(bool busy) override;
  bool busy() const override;
  void requestCancel(bool keepBest) override;
  int runOptimizer() override;
  void markOptimized() override;
  OptimizeProgressTexts progressTexts() const override;

 private:
  QPointer<CPortDoc> m_doc;
  QPointer<CPortView> m_portView;
};

// The views' "Optimize Position Sizing..." commands (167 and 32876): open the view's window.
void AddOptimizeCommands(CQVX3View& view);
void AddOptimizeCommands(CPortView& view);
