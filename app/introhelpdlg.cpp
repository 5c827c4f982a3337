#include "app/introhelpdlg.h"

IntroHelpDlg::IntroHelpDlg(bool noStartHelp, QWidget* parent) : QDialog(parent), m_noStartHelp(noStartHelp) {
  setObjectName(QStringLiteral("IntroHelpDlg"));
  setWindowTitle(QStringLiteral("Getting Started"));
}
bool IntroHelpDlg::noStartHelp() const { return m_noStartHelp; }
