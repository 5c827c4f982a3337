/*
 * Shows two options as radio buttons and a check box, loading them from m_values on opening and
 * writing them back on OK; closing the window any other way leaves m_values as passed in.
 */
#include "dialogs/opentextfilesdlg.h"

#include "framework/dataexchange.h"
#include "ui_opentextfilesdlg.h"

OpenTextFilesDlg::OpenTextFilesDlg(const OpenTextFilesValues& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::OpenTextFilesDlg>()), m_values(values) {
  m_ui->setupUi(this);
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &OpenTextFilesDlg::accept);
  DataExchange dx(DataExchange::Direction::Load);
  dx.radio({m_ui->separateRadio, m_ui->combineRadio}, m_values.mode);
  dx.check(m_ui->portfolioCheck, m_values.createPortfolio);
}

// Needs the complete Ui class, which the header only declares.
OpenTextFilesDlg::~OpenTextFilesDlg() = default;

void OpenTextFilesDlg::accept() {
  DataExchange dx(DataExchange::Direction::Save);
  dx.radio({m_ui->separateRadio, m_ui->combineRadio}, m_values.mode);
  dx.check(m_ui->portfolioCheck, m_values.createPortfolio);
  QDialog::accept();
}
