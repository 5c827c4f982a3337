/*
 * Moves one trade at a time between the window's controls and the fields of an EditTradeModel,
 * which owns the list. The constructor shows the trade the model has loaded. A step button reads
 * the controls into the fields, runs one model step on them and shows the fields again, while Save
 * reads, stores and closes. When reading fails, the model step is skipped, so the list stays as it
 * was and the window stays open.
 */
#include "dialogs/edittradedialog.h"

#include <QPushButton>

#include "dialogs/datepickers.h"
#include "framework/accountdates.h"
#include "framework/dataexchange.h"
#include "ui_edittradedialog.h"

EditTradeDialog::EditTradeDialog(EditTradeValues values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::EditTradeDialog>()), m_model(std::move(values)) {
  m_ui->setupUi(this);
  for (QDateEdit* picker : {m_ui->entryDateEdit, m_ui->exitDateEdit}) ShowDatesAsAccount(picker, m_model.values().lcid);
  exchange(false);
  m_ui->profitLossEdit->setFocus();
  connect(m_ui->previousButton, &QPushButton::clicked, this, [this] { act(&EditTradeModel::OnPrevious); });
  connect(m_ui->nextButton, &QPushButton::clicked, this, [this] { act(&EditTradeModel::OnNext); });
  connect(m_ui->addNewButton, &QPushButton::clicked, this, [this] { act(&EditTradeModel::OnAddNew); });
  connect(m_ui->saveButton, &QPushButton::clicked, this, &EditTradeDialog::accept);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // clicked fires for the user's clicks but not when code sets the box, so a load has to call
  // enablePickers itself.
  connect(m_ui->entryCheck, &QCheckBox::clicked, this, &EditTradeDialog::enablePickers);
  connect(m_ui->exitCheck, &QCheckBox::clicked, this, &EditTradeDialog::enablePickers);
}

// Defined here, where the Ui class is complete, because unique_ptr needs the full type to delete
// it.
EditTradeDialog::~EditTradeDialog() = default;

void EditTradeDialog::enablePickers() {
  const bool entry = m_ui->entryCheck->isChecked(), exit = m_ui->exitCheck->isChecked();
  m_ui->entryDateEdit->setEnabled(entry);
  m_ui->entryTimeEdit->setEnabled(entry);
  m_ui->exitDateEdit->setEnabled(exit);
  m_ui->exitTimeEdit->setEnabled(exit);
}

bool EditTradeDialog::exchange(bool saving) {
  EditTradeFields& f = m_model.m_fields;
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  dx.text(m_ui->profitLossEdit, f.profitLoss);
  dx.text(m_ui->riskEdit, f.risk);
  if (!saving) dx.integer(m_ui->tradeNumberEdit, f.tradeNumber);
  dx.integer(m_ui->sizeEdit, f.size);
  // Profit/loss and risk are already in the fields at this point; the later fields keep their
  // former values.
  if (dx.failed()) return false;
  dx.text(m_ui->entryPriceEdit, f.entryPrice);
  dx.text(m_ui->exitPriceEdit, f.exitPrice);
  dx.text(m_ui->stopPriceEdit, f.stopPrice);
  dx.comboIndex(m_ui->directionCombo, f.directionIndex);
  if (saving) {
    f.entryDate = OleDateOf(m_ui->entryDateEdit->date());
    // The day is just a carrier: the model's combine takes the time of day from this value and the
    // date from entryDate.
    f.entryTime = OleDateOf(QDate(2000, 1, 1), m_ui->entryTimeEdit->time());
    f.exitDate = OleDateOf(m_ui->exitDateEdit->date());
    f.exitTime = OleDateOf(QDate(2000, 1, 1), m_ui->exitTimeEdit->time());
  } else {
    m_ui->entryDateEdit->setDate(PickerDate(f.entryDate));
    m_ui->entryTimeEdit->setTime(PickerTime(f.entryTime));
    m_ui->exitDateEdit->setDate(PickerDate(f.exitDate));
    m_ui->exitTimeEdit->setTime(PickerTime(f.exitTime));
  }
  dx.text(m_ui->symbolEdit, f.symbol);
  dx.text(m_ui->atrEdit, f.atr);
  dx.text(m_ui->factorEdit, f.factor);
  dx.radio({m_ui->regularRadio, m_ui->costRadio, m_ui->amountRadio, m_ui->percentRadio}, f.tradeType);
  dx.check(m_ui->entryCheck, f.entryChecked);
  dx.check(m_ui->exitCheck, f.exitChecked);
  if (!saving) enablePickers();
  return !dx.failed();
}

// The read must come first, because each step begins by saving the shown trade from the fields.
void EditTradeDialog::act(void (EditTradeModel::*step)()) {
  if (!exchange(true)) return;
  (m_model.*step)();
  exchange(false);
}

void EditTradeDialog::accept() {
  if (!exchange(true)) return;
  m_model.OnSave();
  QDialog::accept();
}
