#include "app/introhelpdlg.h"

#include <QPalette>

#include "ui_introhelpdlg.h"
#include "framework/helpwindow.h"
#include "resources/programpictures.h"

const QString IntroHelpDlg::kQuickStartPage = QStringLiteral("quick_steps.htm");
const QString IntroHelpDlg::kDataInputPage = QStringLiteral("data_importing.htm");
const QString IntroHelpDlg::kExamplesPage = QStringLiteral("start_sample.htm");

IntroHelpDlg::IntroHelpDlg(bool noStartHelp, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::IntroHelpDlg>()) {
  m_ui->setupUi(this);
  setWindowIcon(ProgramIcon());
  // Modal to its owner only: the help window it opens has no owner and must take input.
  setWindowModality(Qt::WindowModal);

  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  white.setColor(QPalette::WindowText, Qt::black);
  setPalette(white);
  setAutoFillBackground(true);
  m_ui->bannerLabel->setPixmap(WelcomeBannerPicture());
  m_ui->stripLabel->setPixmap(WelcomeStripPicture());

  m_ui->noStartHelpCheck->setChecked(noStartHelp);
  const auto openTopic = [this](QPushButton* button, const QString& page) {
    connect(button, &QPushButton::clicked, this, [this, page] { ShowHelpTopic(page, this); });
  };
  openTopic(m_ui->quickStartButton, kQuickStartPage);
  openTopic(m_ui->dataInputButton, kDataInputPage);
  openTopic(m_ui->examplesButton, kExamplesPage);
  connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
  setFixedSize(sizeHint());
}

IntroHelpDlg::~IntroHelpDlg() = default;

bool IntroHelpDlg::noStartHelp() const { return m_ui->noStartHelpCheck->isChecked(); }

int IntroHelpDlg::startHelpAfter(int dialogResult, int startHelp) const {
  return dialogResult == QDialog::Accepted ? (noStartHelp() ? 1 : 0) : startHelp;
}
