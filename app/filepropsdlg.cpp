#include "app/filepropsdlg.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include "framework/dialogrunner.h"

std::optional<FileProperties> ReadFileProperties(const QString& path, const QString& tradesFile, bool marketSystem,
                                                 int fileVersion) {
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QFileInfo info(file);
  if (!info.exists()) return std::nullopt;
  QDateTime created = info.birthTime();
  if (!created.isValid()) created = info.metadataChangeTime();
  const QLocale locale;
  FileProperties p;
  p.fileName = info.absoluteFilePath();
  p.tradesFile = marketSystem ? tradesFile : QString();
  p.type = marketSystem ? QStringLiteral("Market System") : QStringLiteral("Portfolio");
  p.fileVersion = QString::number(fileVersion);
  p.created = locale.toString(created.toLocalTime(), QLocale::LongFormat);
  p.lastModified = locale.toString(info.lastModified().toLocalTime(), QLocale::LongFormat);
  p.size = QString::number(info.size());
  return p;
}

FilePropsDlg::FilePropsDlg(const FileProperties& props, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FilePropsDlg"));
  setWindowTitle(QStringLiteral("Properties"));
  auto* form = new QFormLayout;
  auto field = [&](const char* name, const QString& label, const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setMinimumWidth(360);
    form->addRow(label, edit);
    return edit;
  };
  field("fileName", QStringLiteral("File name:"), props.fileName);
  QLineEdit* trades = field("tradesFile", QStringLiteral("Trades File:"), props.tradesFile);
  field("type", QStringLiteral("Type of file: "), props.type);
  field("fileVersion", QStringLiteral("QVX file version:"), props.fileVersion);
  field("created", QStringLiteral("Created: "), props.created);
  field("lastModified", QStringLiteral("Last Modified:"), props.lastModified);
  field("size", QStringLiteral("File size (bytes):"), props.size);
  if (props.type != QStringLiteral("Market System")) {
    trades->setVisible(false);
    form->labelForField(trades)->setVisible(false);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void ShowFileProperties(const FileProperties& props) {
  FilePropsDlg dialog(props, QApplication::activeWindow());
  RunModal(dialog);
}
