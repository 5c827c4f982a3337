#pragma once
// Placeholder of the About window until its own implementation lands.
#include <QDialog>

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
