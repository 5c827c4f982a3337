#pragma once
// "Parameter Studies": plots one statistic of a market-system copy against the main parameter
// of one sizing method. The rules and the plot layout live in dialogs/paramstudies.h; the widgets
// bind the controls and paint the layout.
#include <QColor>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

#include "dialogs/paramstudies.h"

class DataExchange;

namespace Ui {
class ParamStudiesDialog;
}

// The plot area: paints the layout of the points done, at the dialog's fixed pixels.
class ParamStudiesPlot : public QWidget {
  Q_OBJECT
 public:
  explicit ParamStudiesPlot(QWidget* parent = nullptr);
  // The points to show and the locale of the labels.
  void setSource(const ParamStudyRunner* runner, std::uint32_t lcid);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const ParamStudyRunner* m_runner = nullptr;
  std::uint32_t m_lcid = 0x0409;
};

class QPalette;

// The colours of the plot. The defaults are black on white; the window takes them from its style.
struct ParamPlotColours {
  QColor background = Qt::white;
  QColor frame = Qt::black;  // the frame and the labels
  QColor grid = QColor(160, 160, 164);
  QColor curve = QColor(0, 0, 255);
};
// The plot in the colours of a palette: on its base colour, the frame and labels in its text
// colour, the grid between the two, and the curve blue as long as blue reads on that base.
ParamPlotColours ParamPlotColoursFor(const QPalette& palette);

// Paints a plot layout with QPainter over its background (also used by the benchmark).
class QPainter;
void PaintParamPlot(QPainter& painter, const ParamPlotDisplay& display, const ParamPlotColours& colours = {});

class ParamStudiesDialog : public QDialog {
  Q_OBJECT
 public:
  // The dialog keeps its own copy of the values' system: the study changes only that copy.
  explicit ParamStudiesDialog(const ParamStudyValues& values, QWidget* parent = nullptr);
  ~ParamStudiesDialog() override;

  // The settings as the user left them; a field that does not read keeps its last value.
  ParamStudySettings values() const;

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
  void exchange(DataExchange& dx, ParamStudySettings& settings) const;
  void onXChanged();
  void setInputsEnabled(bool enabled);
  // Shows what the plot has so far: paint events only (no user input), at most every 50 ms, and
  // always after the last point.
  void showProgress(bool last);
  void waitForMonteCarlo(platform::Event& done);

  std::unique_ptr<Ui::ParamStudiesDialog> m_ui;
  MarketSystem m_system;
  ParamStudyRunner m_runner{m_system};
  ParamStudySettings m_settings;
  bool m_plotting = false;
  qint64 m_lastPaint = 0;
  std::function<void(int)> m_pointHook;
};
