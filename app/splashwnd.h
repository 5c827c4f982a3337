#pragma once
// The splash window: the program's picture, borderless and centred, while the main window
// builds itself. It goes after m_nDuration milliseconds or at the first click or key press.
// The object outlives its window; a window once made is never made again.
#include <QObject>
#include <QPointer>
#include <QTimer>

class QSplashScreen;
class QWidget;

class CSplashWnd : public QObject {
  Q_OBJECT
 public:
  CSplashWnd();
  ~CSplashWnd() override;

  // Makes and shows the window, centred over `parent` when that is visible and on the screen
  // otherwise. False when the splash is disabled, was made before, or has no picture.
  bool Create(QWidget* parent);
  // Removes the window (if it is still there); safe to call any number of times.
  void Destroy();
  bool IsWindowVisible() const;

  int m_bEnabled = 1;
  int m_nDuration = 2500;

 private:
  QPointer<QSplashScreen> m_window;
  QTimer m_timer;
  bool m_created = false;
};
