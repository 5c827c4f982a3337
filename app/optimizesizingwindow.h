#pragma once
// What the two modeless "Optimize Position Sizing" windows share (market system and portfolio):
// the binding of their controls to OptimizeWindowModel, the progress timer, the buttons and the
// refusal to close while an optimisation runs. The optimisation runs synchronously inside the
// Optimize button's handler; the optimiser yields to the event loop once per evaluation, which
// is how the timer, Cancel, Cancel Save and the painting of the program get through.
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <array>

#include "app/optimizewindowmodel.h"

class ChartView;
class DataExchange;
class Document;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The controls of a window's form; the sliding-window controls exist in the market-system window only.
struct OptimizeWindowControls {
  std::array<QRadioButton*, 7> objective{};
  QGroupBox* maximizeGroup = nullptr;
  QCheckBox* limitDrawdown = nullptr;
  QLineEdit* maxDrawdown = nullptr;
  QLabel* percent = nullptr;
  QGroupBox* overGroup = nullptr;
  QRadioButton* allTrades = nullptr;
  QRadioButton* sliding = nullptr;
  QLineEdit* windowLength = nullptr;
  QGroupBox* usingGroup = nullptr;
  QRadioButton* currentSequence = nullptr;
  QRadioButton* monteCarlo = nullptr;
  QGroupBox* lastGroup = nullptr;  // "Search Method" or "Start optimization at..."
  QRadioButton* lastFirst = nullptr;
  QRadioButton* lastSecond = nullptr;

  QLineEdit* status = nullptr;
  QLineEdit* title = nullptr;
  QLineEdit* elapsed = nullptr;
  QLineEdit* remaining = nullptr;
  QLineEdit* iteration = nullptr;
  std::array<QLabel*, 2> windowCaption{};  // current, best
  std::array<QLineEdit*, 2> window{};
  std::array<QLabel*, 2> paramCaption{};
  std::array<QLineEdit*, 2> param{};
  std::array<QLabel*, 2> objectiveCaption{};
  std::array<QLineEdit*, 2> objectiveValue{};
  std::array<QLineEdit*, 2> drawdown{};

  QPushButton* optimize = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* cancelSave = nullptr;
  QPushButton* viewResults = nullptr;
  QPushButton* close = nullptr;
};

// The controls both windows' forms name alike (a form class generated from either .ui file).
template <class Form>
OptimizeWindowControls SharedOptimizeControls(Form& u) {
  OptimizeWindowControls c;
  c.objective = {u.objective0, u.objective1, u.objective2, u.objective3, u.objective4, u.objective5, u.objective6};
  c.maximizeGroup = u.maximizeGroup;
  c.limitDrawdown = u.limitDrawdownCheck;
  c.maxDrawdown = u.maxDrawdownEdit;
  c.percent = u.percentLabel;
  c.usingGroup = u.optimizeUsingGroup;
  c.currentSequence = u.currentSequenceRadio;
  c.monteCarlo = u.monteCarloRadio;
  c.status = u.statusEdit;
  c.title = u.documentEdit;
  c.elapsed = u.elapsedEdit;
  c.remaining = u.remainingEdit;
  c.iteration = u.iterationEdit;
  c.objectiveCaption = {u.objectiveCaption, u.bestObjectiveCaption};
  c.objectiveValue = {u.objectiveEdit, u.bestObjectiveEdit};
  c.drawdown = {u.drawdownEdit, u.bestDrawdownEdit};
  c.optimize = u.optimizeButton;
  c.cancel = u.cancelButton;
  c.cancelSave = u.cancelSaveButton;
  c.viewResults = u.viewResultsButton;
  c.close = u.closeButton;
  return c;
}

class OptimizeSizingWindow : public QDialog, protected OptimizeRunHost {
  Q_OBJECT
 public:
  ~OptimizeSizingWindow() override;

  const OptimizeWindowModel& model() const { return m_model; }
  // The settings as the user left them; a field that does not read keeps its last value. The
  // document has them from the window when a run starts.
  OptimizeSettings values() const;
  // The progress timer's period (5000 ms; tests shorten it).
  void setProgressInterval(int ms) { m_timer.setInterval(ms); }
  int progressInterval() const { return m_timer.interval(); }

  void OnOptimize();
  void OnCancelOptimization();
  void OnCancelSave();
  // The view's Optimization Results command.
  void OnViewFullResults();
  // Close, Escape and the close box: nothing while an optimisation runs.
  void reject() override;

 protected:
  OptimizeSizingWindow(OptimizeWindowKind kind, const OptimizeWindowValues& values, ChartView* view);
  // Binds the form's controls, loads the settings, centres and shows the window; called by the
  // subclasses once their form is set up.
  void Create(const OptimizeWindowControls& controls);
  void closeEvent(QCloseEvent* event) override;

  // OptimizeRunHost
  void postRefresh() override;
  void startProgressTimer() override;
  void stopProgressTimer() override;
  void recalculate() override;
  void showFields() override;

  virtual Document* document() const = 0;

 private:
  void connectControls();
  void loadControls();
  // Reads the controls into the model; false after the framework's message.
  bool readControls();
  void exchange(DataExchange& dx, OptimizeSettings& s) const;
  void applyControls();
  void OnTimer();

  OptimizeWindowModel m_model;
  QString m_caption;
  QPointer<ChartView> m_view;
  QTimer m_timer;
  OptimizeWindowControls m_c;
};
