#pragma once
// "Parameter Studies": plots one statistic of a market-system copy against the main parameter
// of one sizing method. The rules and the plot layout live in dialogs/paramstudies.h; the widgets
// bind the controls and paint the layout.
#include <QDialog>
#include <QWidget>

#include <functional>

#include "dialogs/paramstudies.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The plot area: paints the layout of the points done, at the dialog's fixed pixels.
class ParamStudiesPlot : public QWidget {
  Q_OBJECT
 public:
  ParamStudiesPlot(const ParamStudyRunner& runner, const std::uint32_t& lcid, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ParamStudyRunner& m_runner;
  const std::uint32_t& m_lcid;
};

// Paints a plot layout with QPainter (also used by the benchmark).
class QPainter;
void PaintParamPlot(QPainter& painter, const ParamPlotDisplay& display);

class ParamStudiesDialog : public QDialog {
  Q_OBJECT
 public:
  // `copy` is the document's market system copied for the study; only the copy changes.
  explicit ParamStudiesDialog(MarketSystem& copy, QWidget* parent = nullptr);
  ~ParamStudiesDialog() override;

  const ParamStudyRunner& runner() const { return m_runner; }
  bool plotting() const { return m_plotting; }
  // Tests: runs after each point of a plot, with the number of points done.
  void setPointHook(std::function<void(int)> hook) { m_pointHook = std::move(hook); }

  // "PLOT CURVE".
  void plotCurve();
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool exchange(bool saving);
  void onXChanged();
  void setInputsEnabled(bool enabled);
  // Shows what the plot has so far: paint events only (no user input), at most every 50 ms, and
  // always after the last point.
  void showProgress(bool last);
  void waitForMonteCarlo(platform::Event& done);

  MarketSystem& m_system;
  ParamStudyRunner m_runner;
  ParamStudySettings m_settings;
  std::uint32_t m_lcid;
  bool m_plotting = false;
  qint64 m_lastPaint = 0;
  std::function<void(int)> m_pointHook;

  ParamStudiesPlot* m_plot = nullptr;
  QComboBox* m_yList = nullptr;
  QComboBox* m_xList = nullptr;
  QLineEdit* m_minEdit = nullptr;
  QLineEdit* m_maxEdit = nullptr;
  QLineEdit* m_pointsEdit = nullptr;
  QRadioButton* m_sequenceRadio = nullptr;
  QRadioButton* m_monteCarloRadio = nullptr;
  QPushButton* m_plotButton = nullptr;
};
