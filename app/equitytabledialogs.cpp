#include "app/equitytabledialogs.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QVBoxLayout>

EquityTableDialog::EquityTableDialog(std::function<void(int)> requestClose, QWidget* parent)
    : QDialog(parent), m_requestClose(std::move(requestClose)) {
  setObjectName(QStringLiteral("EquityTableDialog"));
  setWindowTitle(QStringLiteral("Equity Table"));
  setModal(false);
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch(1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &EquityTableDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &EquityTableDialog::reject);
  layout->addWidget(buttons);
  resize(640, 420);
}

bool EquityTableDialog::CreateModeless() {
  show();
  RefreshTable();
  return true;
}

void EquityTableDialog::accept() {
  if (m_requestClose) m_requestClose(1);
}

void EquityTableDialog::reject() {
  if (m_requestClose) m_requestClose(2);
}

void EquityTableDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (m_requestClose) m_requestClose(2);
}
