#include "app/aboutdialog.h"

#include <QFont>

#include "resources/programpictures.h"
#include "ui_aboutdialog.h"

const QString AboutDialog::kMakerSite = QStringLiteral("https://www.example.com/");

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent),
      m_ui(std::make_unique<Ui::AboutDialog>()),
      m_strEdition(QStringLiteral("Linux 64-bit Edition")) {
  m_ui->setupUi(this);
  const QIcon icon = ProgramIcon();
  setWindowIcon(icon);
  m_ui->iconLabel->setPixmap(icon.pixmap(QSize(64, 64)));

  QFont product = m_ui->productLabel->font();
  product.setBold(true);
  product.setPointSizeF(product.pointSizeF() * 1.6);
  m_ui->productLabel->setFont(product);

  m_ui->editionLabel->setText(m_strEdition);
  m_ui->linkLabel->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(kMakerSite.toHtmlEscaped()));
  setFixedSize(sizeHint());
}

AboutDialog::~AboutDialog() = default;
