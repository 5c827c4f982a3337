#pragma once
// "Chart Format" (two pages on one ChartFormatSheetModel) and "Equity Curve Selection" (on an
// EqCurveSelectModel). The widgets only bind controls; every rule sits in the models. The rules
// between controls follow user actions (activated, textEdited, clicked), so filling the
// controls triggers none of them.
#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "charts/chartformatdialogmodel.h"
#include "framework/propertysheet.h"


namespace Ui {
class ViewFormatDialogP1;
class ViewFormatDialogP2;
}  // namespace Ui

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The font and colour dialogs the sheet opens; tests replace them, since a real one would wait
// for a user.
struct ChosenFont {
  std::string face;
  double points = 0;
};
struct ChartFormatPickers {
  std::function<std::optional<ChosenFont>(QWidget* parent, const std::string& face, int points)> chooseFont;
  std::function<std::optional<ChartColor>(QWidget* parent, ChartColor initial)> chooseColor;
};
// Installs the pickers; an empty member goes back to the platform's dialog.
void SetChartFormatPickers(ChartFormatPickers pickers);

// Paints "<face> <size> pt" in that font, centred.
class FontSample : public QWidget {
  Q_OBJECT
 public:
  explicit FontSample(QWidget* parent = nullptr);
  void setFont(const std::string& face, int points);
  QString text() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string m_face;
  int m_points = 0;
};

class ViewFormatDialogP1 : public PropertyPage {
  Q_OBJECT
 public:
  explicit ViewFormatDialogP1(ChartFormatSheetModel& model, QWidget* parent = nullptr);
  ~ViewFormatDialogP1() override;

 protected:
  void build() override;
  void exchange(DataExchange& dx) override;

 private:
  void OnTitleFont();
  void OnLabelsFont();
  void refreshSamples();

  ChartFormatSheetModel& m;
  std::unique_ptr<Ui::ViewFormatDialogP1> m_ui;
};

class ViewFormatDialogP2 : public PropertyPage {
  Q_OBJECT
 public:
  explicit ViewFormatDialogP2(ChartFormatSheetModel& model, QWidget* parent = nullptr);
  ~ViewFormatDialogP2() override;
  // Enables the curve controls from the first page's flags (each time the page is shown).
  void OnSetActive();

 protected:
  void build() override;
  void exchange(DataExchange& dx) override;

 private:
  void OnSelchangeColor(CurveColor c, int index);
  void OnSelchangeWidth(CurveWidth w, int index);
  void OnSelchangeColorScheme(int index);

  ChartFormatSheetModel& m;
  std::unique_ptr<Ui::ViewFormatDialogP2> m_ui;
  QComboBox* m_colors[kCurveColorCount] = {};
  QComboBox* m_widths[kCurveWidthCount] = {};
};

class ViewFormatDialog : public PropertySheet {
  Q_OBJECT
 public:
  // Opens on the values at their page (m_nActivePage).
  explicit ViewFormatDialog(const ChartFormatSheetModel& values, QWidget* parent = nullptr);
  void accept() override;
  // What OK hands back, with the page active then.
  const ChartFormatSheetModel& values() const { return m; }

 private:
  ChartFormatSheetModel m;
  ViewFormatDialogP1* m_fontsPage;
  ViewFormatDialogP2* m_linesPage;
};

class EqCurveSelectDlg : public QDialog {
  Q_OBJECT
 public:
  explicit EqCurveSelectDlg(const EqCurveSelectModel& values, QWidget* parent = nullptr);
  void accept() override;
  // What OK hands back.
  const EqCurveSelectModel& values() const { return m; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnDeltaposSpin(int step);
  void OnChangeSystemNumber();

  EqCurveSelectModel m;
  QRadioButton* m_portfolio;
  QRadioButton* m_member;
  QLineEdit* m_number;
  QToolButton* m_up;
  QToolButton* m_down;
};

// Runs "Chart Format" (modal) on `values`; the values chosen, with the page left active, after
// OK.
std::optional<ChartFormatSheetModel> RunChartFormatSheet(const ChartFormatSheetModel& values);
// Runs "Equity Curve Selection" (modal); the choice after OK.
std::optional<EqCurveSelectModel> RunEqCurveSelect(const EqCurveSelectModel& values);
