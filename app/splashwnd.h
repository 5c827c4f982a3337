#pragma once
// Placeholder of the splash window until its own implementation lands.
#include <QWidget>

class CSplashWnd {
 public:
  bool Create(QWidget* parent);
  void Destroy();
  bool IsWindowVisible() const;
  int m_bEnabled = 1;
  int m_nDuration = 2500;

 private:
  bool m_visible = false;
};
