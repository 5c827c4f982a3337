/*
 * Keeps the caller's start-help choice and returns it unchanged through noStartHelp().
 */
#include "app/introhelpdlg.h"

IntroHelpDlg::IntroHelpDlg(bool noStartHelp, QWidget* parent) : QDialog(parent), m_noStartHelp(noStartHelp) {
  setWindowTitle(QStringLiteral("Getting Started"));
}
bool IntroHelpDlg::noStartHelp() const { return m_noStartHelp; }
