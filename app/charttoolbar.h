#pragma once
// The "Chart Toolbar": equity type, plot type and plot scale lists, the first and last trade
// numbers with a date picker each, and "Recalculate". The refresh writes into it without
// signals, so only the user's own changes act. A typed number moves its picker to that
// trade's exit date and a picked date writes the nearest trade's number; neither changes the
// document until Recalculate. The rules live in charttoolbarmodel.h.
#include <QToolBar>

#include <cstdint>
#include <functional>

#include "app/charttoolbarmodel.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolButton;
class Sequence;

class ChartToolBar : public QToolBar {
  Q_OBJECT
 public:
  // Command ids of the controls, in toolbar order.
  enum Id {
    kEquityType = 1516,
    kPlotType = 1515,
    kPlotScale = 1309,
    kTradesLabel = 32889,
    kFirstTrade = 1450,
    kStartDate = 1529,
    kToLabel = 32890,
    kLastTrade = 1464,
    kEndDate = 1530,
    kRecalculate = 1471,
  };
  static constexpr int kCommandId = 32899;

  explicit ChartToolBar(QWidget* parent = nullptr);
  ~ChartToolBar() override;

  // The (combined) sequence of the active document, or null without one (set by the main frame).
  void setSequenceProvider(std::function<const Sequence*()> provider) { m_sequence = std::move(provider); }

  // Shows a document: its selected range as 1-based numbers, their exit dates in the form of its
  // account's locale, and the three chart choices. Returns the numbers shown.
  charttoolbar::ShownRange showDocument(const Sequence& sequence, int scale, int plotBy, int curveMode,
                                        std::uint32_t lcid);
  // Selects an item without acting on it (a refused or unchanged choice).
  void selectScale(int index);
  void selectPlotBy(int index);
  void selectCurveMode(int index);

  // The control with a command id (nullptr for ids that are not controls).
  QWidget* control(int id) const;
  QComboBox* equityType() const { return m_equityType; }
  QComboBox* plotType() const { return m_plotType; }
  QComboBox* plotScale() const { return m_plotScale; }
  QLineEdit* firstTrade() const { return m_firstTrade; }
  QLineEdit* lastTrade() const { return m_lastTrade; }
  QDateEdit* startDate() const { return m_startDate; }
  QDateEdit* endDate() const { return m_endDate; }
  QToolButton* recalculate() const { return m_recalculate; }

 Q_SIGNALS:
  // The user chose an item (also the one already selected).
  void equityTypeChosen(int index);
  void plotTypeChosen(int index);
  void plotScaleChosen(int index);
  // A date was picked and its trade number written: the next focus change must not refresh.
  void rangeEdited();
  // Recalculate with the clamped range (1-based) of the two edits.
  void recalculateRange(int first, int last);

 private:
  void onTradeTyped(QLineEdit* edit, QDateEdit* picker);
  void onDatePicked(QDateEdit* picker, QLineEdit* edit, charttoolbar::Picker which);
  void onRecalculate();
  void setPickerDate(QDateEdit* picker, const charttoolbar::PickerDate& date);

  QComboBox* m_equityType = nullptr;
  QComboBox* m_plotType = nullptr;
  QComboBox* m_plotScale = nullptr;
  QToolButton* m_tradesLabel = nullptr;
  QLineEdit* m_firstTrade = nullptr;
  QDateEdit* m_startDate = nullptr;
  QToolButton* m_toLabel = nullptr;
  QLineEdit* m_lastTrade = nullptr;
  QDateEdit* m_endDate = nullptr;
  QToolButton* m_recalculate = nullptr;
  std::uint32_t m_datesLcid = 0xFFFFFFFF;  // the locale the pickers write dates in; none yet
  std::function<const Sequence*()> m_sequence;
};
