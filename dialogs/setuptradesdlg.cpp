/*
 * Passes button clicks on to the model and repaints the path, the note and the enabled states from
 * it, once at construction and again after a new file is taken.
 */
#include "dialogs/setuptradesdlg.h"

#include <QPushButton>

#include "framework/helpwindow.h"

#include "ui_setuptradesdlg.h"

SetupTradesDlg::SetupTradesDlg(const SetupTradesValues& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SetupTradesDlg>()), m_model(values) {
  m_ui->setupUi(this);
  connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_ui->buttons, &QDialogButtonBox::helpRequested, this, [this] { ShowHelpFor(this); });
  connect(m_ui->selectButton, &QPushButton::clicked, this, [this] {
    if (m_model.selectNewFile()) refresh();
  });
  // No refresh() here: a changed layout or parse locale alters nothing that refresh() shows, which
  // rests on the link, the path and whether the file holds data.
  connect(m_ui->editFormatButton, &QPushButton::clicked, this, [this] { m_model.editFileFormat(); });
  refresh();
}

SetupTradesDlg::~SetupTradesDlg() = default;

void SetupTradesDlg::refresh() {
  m_ui->pathEdit->setText(QString::fromStdString(m_model.pathText()));
  const QString note = QString::fromStdString(m_model.copyNote());
  m_ui->copyNoteLabel->setText(note);
  m_ui->copyNoteLabel->setVisible(!note.isEmpty());
  m_ui->editFormatButton->setEnabled(m_model.editFormatEnabled());
  m_ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(m_model.okEnabled());
}
