/*
 * Builds a toolbar that chooses which trades a chart plots and how, and keeps each trade number
 * edit in step with its date picker. Document state comes in through showDocument, which fills the
 * controls with their signals blocked; the user's choices go out as signals. A typed number moves
 * the paired picker, while a picked date first becomes a trade number and then that trade's own
 * date. The range itself is sent out only by the Recalculate button. The handlers ask m_sequence
 * for the sequence at each event and do nothing when it gives none.
 */
#include "app/charttoolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include "engine/model/sequence.h"
#include "framework/accountdates.h"

namespace {

// The id goes into both the object name and the commandId property, so a combo made with id 5 is
// named chartCombo5.
QComboBox* makeCombo(QWidget* parent, int id, int width, const QStringList& items, const QString& tip,
                     const QString& status) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QStringLiteral("chartCombo%1").arg(id));
  combo->addItems(items);
  combo->setCurrentIndex(0);
  // Wide enough for its longest item in the user's font ("Current Sequence" was cut off).
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // A floor under the size policy: a combo with short items such as "Linear" still gets this
  // width, and longer items can widen it.
  combo->setMinimumWidth(width);
  combo->setToolTip(tip);
  combo->setStatusTip(status);
  combo->setProperty("commandId", id);
  return combo;
}

QLineEdit* makeEdit(QWidget* parent, int id, const QString& tip, const QString& status) {
  auto* edit = new QLineEdit(QStringLiteral("1"), parent);
  edit->setObjectName(QStringLiteral("chartEdit%1").arg(id));
  edit->setFixedWidth(75);
  edit->setToolTip(tip);
  edit->setStatusTip(status);
  edit->setProperty("commandId", id);
  return edit;
}

QDateEdit* makePicker(QWidget* parent, int id, const QString& tip, const QString& status) {
  auto* picker = new QDateEdit(parent);
  picker->setObjectName(QStringLiteral("chartDate%1").arg(id));
  picker->setCalendarPopup(true);
  // The day before the first date a trade can have stands for a trade without a date, shown
  // as such rather than as any real day.
  picker->setMinimumDate(QDate(100, 1, 1).addDays(-1));
  // Qt shows this text instead of a date while the picker stands at its minimum, here 31 December
  // of the year 99. setPickerDate and onDatePicked rely on that same day to mean no date, so the
  // minimum must not be moved to a day a trade can have.
  picker->setSpecialValueText(QStringLiteral("No date"));
  picker->setMaximumDate(QDate(9999, 12, 31));
  picker->setToolTip(tip);
  picker->setStatusTip(status);
  picker->setProperty("commandId", id);
  return picker;
}

QToolButton* makeTextButton(QWidget* parent, int id, const QString& text) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("chartButton%1").arg(id));
  button->setText(text);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setProperty("commandId", id);
  return button;
}

}  // namespace

ChartToolBar::ChartToolBar(QWidget* parent) : QToolBar(QStringLiteral("Chart Toolbar"), parent) {
  setObjectName(QStringLiteral("ChartToolBar"));
  m_equityType = makeCombo(this, kEquityType, 120, {QStringLiteral("Current Sequence"), QStringLiteral("Monte Carlo")},
                           QStringLiteral("Equity Type"), QStringLiteral("Select type of equity"));
  m_plotType = makeCombo(this, kPlotType, 100,
                         {QStringLiteral("Plot by Trade"), QStringLiteral("Plot by Day"), QStringLiteral("Plot by Week"),
                          QStringLiteral("Plot by Month"), QStringLiteral("Plot by Year")},
                         QStringLiteral("Plot Type"), QStringLiteral("Select type of plot"));
  m_plotScale = makeCombo(this, kPlotScale, 100, {QStringLiteral("Linear"), QStringLiteral("Logarithmic")},
                          QStringLiteral("Plot Scale"), QStringLiteral("Select vertical plot scaling"));
  m_tradesLabel = makeTextButton(this, kTradesLabel, QStringLiteral("Trades:"));
  // Disabled, the button is a plain caption that cannot be clicked.
  m_tradesLabel->setEnabled(false);
  m_firstTrade = makeEdit(this, kFirstTrade, QStringLiteral("First Trade"), QStringLiteral("Select number of first trade to plot"));
  m_startDate = makePicker(this, kStartDate, QStringLiteral("Start Date"), QStringLiteral("Select first date to plot"));
  m_toLabel = makeTextButton(this, kToLabel, QStringLiteral("to"));
  m_toLabel->setEnabled(false);
  m_lastTrade = makeEdit(this, kLastTrade, QStringLiteral("Last Trade"), QStringLiteral("Select number of last trade to plot"));
  m_endDate = makePicker(this, kEndDate, QStringLiteral("End Date"), QStringLiteral("Select last date to plot"));
  m_recalculate = makeTextButton(this, kRecalculate, QStringLiteral("Recalculate"));
  m_recalculate->setToolTip(QStringLiteral("Recalculate"));
  m_recalculate->setStatusTip(QStringLiteral("Recalculate the trade/date range"));

  addWidget(m_equityType);
  addWidget(m_plotType);
  addWidget(m_plotScale);
  addSeparator();
  addWidget(m_tradesLabel);
  addWidget(m_firstTrade);
  addWidget(m_startDate);
  addWidget(m_toLabel);
  addWidget(m_lastTrade);
  addWidget(m_endDate);
  addWidget(m_recalculate);

  // Combos act on the user's choice only (activated), also when it is the item shown.
  connect(m_equityType, &QComboBox::activated, this, &ChartToolBar::equityTypeChosen);
  connect(m_plotType, &QComboBox::activated, this, &ChartToolBar::plotTypeChosen);
  connect(m_plotScale, &QComboBox::activated, this, &ChartToolBar::plotScaleChosen);
  // textChanged also fires when code sets the text, so code that fills the edits blocks their
  // signals first. The first trade pairs with the start date, the last trade with the end date.
  connect(m_firstTrade, &QLineEdit::textChanged, this, [this] { onTradeTyped(m_firstTrade, m_startDate); });
  // Return looks the number up again without a change of text, which matters when the sequence has
  // changed since it was typed.
  connect(m_firstTrade, &QLineEdit::returnPressed, this, [this] { onTradeTyped(m_firstTrade, m_startDate); });
  connect(m_lastTrade, &QLineEdit::textChanged, this, [this] { onTradeTyped(m_lastTrade, m_endDate); });
  connect(m_lastTrade, &QLineEdit::returnPressed, this, [this] { onTradeTyped(m_lastTrade, m_endDate); });
  connect(m_startDate, &QDateEdit::dateChanged, this,
          [this] { onDatePicked(m_startDate, m_firstTrade, charttoolbar::Picker::Start); });
  connect(m_endDate, &QDateEdit::dateChanged, this,
          [this] { onDatePicked(m_endDate, m_lastTrade, charttoolbar::Picker::End); });
  connect(m_recalculate, &QToolButton::clicked, this, &ChartToolBar::onRecalculate);
}

ChartToolBar::~ChartToolBar() = default;

// Gives null for an id that is not one of this toolbar's; the widgets stay owned by the toolbar.
QWidget* ChartToolBar::control(int id) const {
  switch (id) {
    case kEquityType: return m_equityType;
    case kPlotType: return m_plotType;
    case kPlotScale: return m_plotScale;
    case kTradesLabel: return m_tradesLabel;
    case kFirstTrade: return m_firstTrade;
    case kStartDate: return m_startDate;
    case kToLabel: return m_toLabel;
    case kLastTrade: return m_lastTrade;
    case kEndDate: return m_endDate;
    case kRecalculate: return m_recalculate;
    default: return nullptr;
  }
}

// An empty date puts the picker on its minimum, shown as "No date". Without the blocker,
// dateChanged would run onDatePicked, which finds a trade from the date alone: with two trades on
// one day, the number just typed could be replaced by the other's.
void ChartToolBar::setPickerDate(QDateEdit* picker, const charttoolbar::PickerDate& date) {
  const QSignalBlocker block(picker);
  picker->setDate(date ? QDate(date->year(), date->month(), date->day()) : picker->minimumDate());
}

charttoolbar::ShownRange ChartToolBar::showDocument(const Sequence& sequence, int scale, int plotBy, int curveMode,
                                                    std::uint32_t lcid) {
  // The date format is applied again only when the locale differs from the one last applied.
  if (lcid != m_datesLcid) {
    m_datesLcid = lcid;
    for (QDateEdit* picker : {m_startDate, m_endDate}) {
      const QSignalBlocker block(picker);
      ShowDatesAsAccount(picker, lcid);
    }
  }
  const charttoolbar::ShownRange shown =
      charttoolbar::RangeToShow(sequence.m_tradeCount, sequence.m_firstTrade, sequence.m_lastTrade);
  {
    // Unblocked, setText would run onTradeTyped, which reads the sequence from m_sequence and not
    // the one passed in here.
    const QSignalBlocker blockFirst(m_firstTrade);
    const QSignalBlocker blockLast(m_lastTrade);
    m_firstTrade->setText(QString::number(shown.first));
    m_lastTrade->setText(QString::number(shown.last));
  }
  // The blocked edits no longer move the pickers, so both are set here, from the same adjusted
  // range that the edits show and the caller gets back.
  setPickerDate(m_startDate, charttoolbar::DateForTrade(sequence, shown.first));
  setPickerDate(m_endDate, charttoolbar::DateForTrade(sequence, shown.last));
  // Any nonzero scale selects item 1, "Logarithmic"; curveMode is folded the same way below.
  selectScale(scale != 0 ? 1 : 0);
  // Passed on as the item index, from 0 for by trade to 4 for by year, so the order of the items
  // in the constructor must match these values.
  selectPlotBy(plotBy);
  selectCurveMode(curveMode != 0 ? 1 : 0);
  return shown;
}

void ChartToolBar::selectScale(int index) {
  const QSignalBlocker block(m_plotScale);
  m_plotScale->setCurrentIndex(index);
}

void ChartToolBar::selectPlotBy(int index) {
  const QSignalBlocker block(m_plotType);
  m_plotType->setCurrentIndex(index);
}

void ChartToolBar::selectCurveMode(int index) {
  const QSignalBlocker block(m_equityType);
  m_equityType->setCurrentIndex(index);
}

void ChartToolBar::onTradeTyped(QLineEdit* edit, QDateEdit* picker) {
  const Sequence* sequence = m_sequence ? m_sequence() : nullptr;
  if (!sequence) return;
  // Two levels of empty meet here: no result at all leaves the picker as it is, while a result
  // holding an empty date sets it to "No date".
  if (const auto date = charttoolbar::OnTradeNumberTyped(*sequence, edit->text().toStdString()))
    setPickerDate(picker, *date);
}

// Turns the picked day into a trade number, then lets the number decide the date finally shown.
void ChartToolBar::onDatePicked(QDateEdit* picker, QLineEdit* edit, charttoolbar::Picker which) {
  const Sequence* sequence = m_sequence ? m_sequence() : nullptr;
  if (!sequence) return;
  const QDate d = picker->date();
  // Stepping onto the empty day picks no date, and so no trade.
  if (d == picker->minimumDate()) return;
  const platform::OleDate picked = platform::OleDate::fromCivil(d.year(), d.month(), d.day());
  const int number = charttoolbar::NearestTrade(*sequence, picked.value(), which);
  {
    // Blocked so that the lookup runs once, through the call below. That call is needed in any
    // case: if the edit shows 4 and the picked day also resolves to trade 4, setText changes
    // nothing and emits nothing, yet the picker must still return to trade 4's date.
    const QSignalBlocker block(edit);
    edit->setText(QString::number(number));
  }
  // As if typed: the picker moves to the trade's own exit date.
  onTradeTyped(edit, picker);
  // Sent once edit and picker agree, and only for a picked date; typing a number does not send it.
  Q_EMIT rangeEdited();
}

// Reads the two number edits and not the pickers, since a picked date has already been turned into
// a number. When the texts give no range for the current trade count, no signal is sent.
void ChartToolBar::onRecalculate() {
  const Sequence* sequence = m_sequence ? m_sequence() : nullptr;
  if (!sequence) return;
  if (const auto range = charttoolbar::RangeToRecalculate(m_firstTrade->text().toStdString(),
                                                          m_lastTrade->text().toStdString(), sequence->m_tradeCount))
    Q_EMIT recalculateRange(range->first, range->last);
}
