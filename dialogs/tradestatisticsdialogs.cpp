/*
 * Moves values between dialog controls and plain value objects for the two statistics dialogs, and
 * offers a third dialog whose answer is just its result code. Each statistics dialog edits its own
 * copy of the values it is given, so the caller's object stays as it was until the caller takes
 * values(). One exchange method serves both directions: false fills the controls from the copy,
 * true reads them back. Accepting runs the second direction first and closes the dialog only if it
 * succeeds.
 */
#include "dialogs/tradestatisticsdialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "framework/dataexchange.h"
#include "ui_maketradesdialog.h"
#include "ui_traderisksdialog.h"

// ---- Create Trades From Statistics -----------------------------------------------------------

MakeTradesDialog::MakeTradesDialog(const MakeTradesValues& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::MakeTradesDialog>()), m_values(values) {
  m_ui->setupUi(this);
  exchange(false);
  const MakeTradesCaptions captions = MakeTradesCaptionsFor(m_values);
  m_ui->averageWinLabel->setText(QString::fromStdString(captions.averageWin));
  m_ui->largestWinLabel->setText(QString::fromStdString(captions.largestWin));
  m_ui->averageLossLabel->setText(QString::fromStdString(captions.averageLoss));
  m_ui->largestLossLabel->setText(QString::fromStdString(captions.largestLoss));
  m_ui->unitsLabel->setText(QString::fromStdString(captions.units));
  // Nothing to create until a number of trades has been typed.
  m_ui->createButton->setEnabled(false);
  // textEdited fires for the user's typing but not for setText, so filling the field from code
  // can't enable the button.
  connect(m_ui->countEdit, &QLineEdit::textEdited, this, [this] { m_ui->createButton->setEnabled(true); });
  connect(m_ui->createButton, &QPushButton::clicked, this, &MakeTradesDialog::accept);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defaulted here rather than in the header, because the unique_ptr can only delete the Ui class
// where its full definition is included.
MakeTradesDialog::~MakeTradesDialog() = default;

// Returns false if any field failed. Loading and saving share this one list of fields, so a field
// added here is handled both ways.
bool MakeTradesDialog::exchange(bool saving) {
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  dx.number(m_ui->percentEdit, m_values.percentWinners, MakeTradesValues::kPercentWinnersRange);
  dx.integer(m_ui->countEdit, m_values.numberOfTrades, MakeTradesValues::kNumberOfTradesRange);
  dx.number(m_ui->averageWinEdit, m_values.averageWin);
  dx.number(m_ui->largestWinEdit, m_values.largestWin);
  dx.number(m_ui->averageLossEdit, m_values.averageLoss);
  dx.number(m_ui->largestLossEdit, m_values.largestLoss);
  dx.integer(m_ui->unitsEdit, m_values.unitsPerTrade, MakeTradesValues::kUnitsPerTradeRange);
  dx.comboIndex(m_ui->applyCombo, m_values.applyIndex);
  return !dx.failed();
}

// A failed save leaves the dialog open with the user's entries still in the controls.
void MakeTradesDialog::accept() {
  if (exchange(true)) QDialog::accept();
}

// ---- Trade Risks -----------------------------------------------------------------------------

TradeRisksDialog::TradeRisksDialog(const TradeRisksModel& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TradeRisksDialog>()), m_model(values) {
  m_ui->setupUi(this);
  exchange(false);
  showTexts();
  if (!m_model.hasTrades()) {
    // Without trades there are no losses to take a risk from: only a typed value remains.
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_ui->largestRadio, m_ui->averageRadio, m_ui->deviationsRadio, m_ui->largestEdit, m_ui->averageEdit,
             m_ui->averageLossEdit, m_ui->deviationEdit, m_ui->deviationsEdit, m_ui->calculateButton,
             m_ui->riskEdit, m_ui->averageLossLabel, m_ui->deviationLabel, m_ui->deviationsLabel, m_ui->riskLabel})
      w->setEnabled(false);
    // Replaces the option just loaded, which may belong to a disabled button. Only the radio
    // button changes here; the model's option follows at the next exchange(true).
    selectOption(TradeRisksModel::FixedValue);
  }
  // Unlike textEdited, textChanged also fires when code sets the text, which is why exchange
  // blocks the signals of both edits.
  connect(m_ui->deviationsEdit, &QLineEdit::textChanged, this,
          [this] { selectOption(TradeRisksModel::Deviations); });
  connect(m_ui->fixedEdit, &QLineEdit::textChanged, this, [this] { selectOption(TradeRisksModel::FixedValue); });
  connect(m_ui->calculateButton, &QPushButton::clicked, this, [this] {
    // Chosen before the save so that m_option is stored as Deviations even if the user pressed the
    // button without touching the edit.
    selectOption(TradeRisksModel::Deviations);
    // After a failed save nothing is calculated and the texts shown stay as they were.
    if (!exchange(true)) return;
    // This works on the dialog's own model, and a later Cancel does not undo it, so values() is
    // meant to be read only after OK.
    m_model.Calculate();
    showTexts();
    exchange(false);
  });
  connect(m_ui->okButton, &QPushButton::clicked, this, &TradeRisksDialog::accept);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

TradeRisksDialog::~TradeRisksDialog() = default;

bool TradeRisksDialog::exchange(bool saving) {
  // Writing the values back must not count as typing into the two edits.
  const QSignalBlocker blockX(m_ui->deviationsEdit);
  const QSignalBlocker blockFixed(m_ui->fixedEdit);
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  // The buttons must stand in the same order as in selectOption, so that an option number means
  // the same button in both places.
  dx.radio({m_ui->largestRadio, m_ui->averageRadio, m_ui->deviationsRadio, m_ui->fixedRadio}, m_model.m_option);
  dx.number(m_ui->deviationsEdit, m_model.m_deviations, TradeRisksModel::kDeviationsRange);
  dx.number(m_ui->fixedEdit, m_model.m_fixedValue);
  dx.comboIndex(m_ui->applyCombo, m_model.m_applyIndex);
  return !dx.failed();
}

void TradeRisksDialog::showTexts() {
  m_ui->largestEdit->setText(QString::fromStdString(m_model.largestLossText()));
  m_ui->averageEdit->setText(QString::fromStdString(m_model.averageLossText()));
  m_ui->averageLossEdit->setText(QString::fromStdString(m_model.averageLossText()));
  m_ui->deviationEdit->setText(QString::fromStdString(m_model.standardDeviationText()));
  m_ui->riskEdit->setText(QString::fromStdString(m_model.deviationRiskText()));
}

// `option` is used unchecked as an index into the four buttons, so it must be 0 to 3.
void TradeRisksDialog::selectOption(int option) {
  QRadioButton* radios[] = {m_ui->largestRadio, m_ui->averageRadio, m_ui->deviationsRadio, m_ui->fixedRadio};
  radios[option]->setChecked(true);
}

void TradeRisksDialog::accept() {
  if (exchange(true)) QDialog::accept();
}

// ---- Replace, Append, Ignore? ------------------------------------------------------------------

ReplaceDialog::ReplaceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ReplaceDialog"));
  setWindowTitle(QStringLiteral("Replace, Append, Ignore?"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Read in trades from selected file?"), this));
  // The click handler copies `result` because it runs long after this call has returned. Append is
  // 2, neither Accepted nor Rejected, so Qt emits only finished for it and callers must compare
  // the code itself.
  const auto add = [&](const char* name, const char* text, int result) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QString::fromUtf8(name));
    // Push buttons in a dialog are auto-default, and a focused one would take Enter for itself.
    // With this off, Enter goes to the default button wherever the focus is.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    layout->addWidget(b);
    return b;
  };
  add("replaceButton", "YES. Replace existing trades", Replace)->setDefault(true);
  add("appendButton", "YES. Append to existing trades", Append);
  // Ignore equals QDialog::Rejected, so this button and Escape end with the same code.
  add("ignoreButton", "NO. Ignore trades in file", Ignore);
}
