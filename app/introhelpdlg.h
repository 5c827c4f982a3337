#pragma once
// Placeholder of the welcome dialog until its own implementation lands.
#include <QDialog>

class IntroHelpDlg : public QDialog {
 public:
  explicit IntroHelpDlg(bool noStartHelp, QWidget* parent = nullptr);
  bool noStartHelp() const;

 private:
  bool m_noStartHelp;
};
