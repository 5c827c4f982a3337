/*
 * Lets the user edit a date range and an optional length with its unit. The constructor loads
 * m_values into the widgets; accept() reads them back and closes the dialog only if that succeeds.
 */
#include "dialogs/setdaterangedlg.h"

#include <QPushButton>

#include "dialogs/datepickers.h"
#include "framework/accountdates.h"
#include "framework/dataexchange.h"
#include "ui_setdaterangedlg.h"

SetDateRangeDlg::SetDateRangeDlg(const DateRangeValues& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SetDateRangeDlg>()), m_values(values) {
  m_ui->setupUi(this);
  for (QDateEdit* picker : {m_ui->firstDateEdit, m_ui->lastDateEdit}) ShowDatesAsAccount(picker, m_values.lcid);
  exchange(false);
  // Loading the check box emits no clicked signal, so the enabled state is set once by hand.
  OnAverageLengthClicked();
  connect(m_ui->lengthCheck, &QCheckBox::clicked, this, &SetDateRangeDlg::OnAverageLengthClicked);
  connect(m_ui->okButton, &QPushButton::clicked, this, &SetDateRangeDlg::accept);
  connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

SetDateRangeDlg::~SetDateRangeDlg() = default;

void SetDateRangeDlg::OnAverageLengthClicked() {
  const bool on = m_ui->lengthCheck->isChecked();
  m_ui->lengthEdit->setEnabled(on);
  m_ui->unitCombo->setEnabled(on);
}

bool SetDateRangeDlg::exchange(bool saving) {
  if (saving) {
    // The picker gives only a day, so PickerTime of the old value is passed along; it is read
    // before the assignment replaces that value.
    m_values.firstDate = OleDateOf(m_ui->firstDateEdit->date(), PickerTime(m_values.firstDate));
    m_values.lastDate = OleDateOf(m_ui->lastDateEdit->date(), PickerTime(m_values.lastDate));
  } else {
    m_ui->firstDateEdit->setDate(PickerDate(m_values.firstDate));
    m_ui->lastDateEdit->setDate(PickerDate(m_values.lastDate));
  }
  DataExchange dx(saving ? DataExchange::Direction::Save : DataExchange::Direction::Load);
  dx.check(m_ui->lengthCheck, m_values.lengthGiven);
  dx.number(m_ui->lengthEdit, m_values.length, DateRangeValues::kLengthRange);
  dx.comboIndex(m_ui->unitCombo, m_values.lengthUnit);
  // Only the fields that went through dx decide the result; the dates cannot hold the dialog open.
  return !dx.failed();
}

void SetDateRangeDlg::accept() {
  if (exchange(true)) QDialog::accept();
}
