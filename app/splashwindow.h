#pragma once
// The splash window: the program's picture, borderless and centred, while the main window
// builds itself. It goes after m_nDuration milliseconds or at the first click or key press
// anywhere in the program; it never takes the keyboard itself. The object outlives its window;
// a window once made is never made again.
#include <QObject>
#include <QPointer>
#include <QTimer>

class QSplashScreen;
class QWidget;

class SplashWindow : public QObject {
  Q_OBJECT
 public:
  SplashWindow();
  ~SplashWindow() override;

  // Makes and shows the window, centred over `parent` when that is visible and on the screen
  // otherwise. False when the splash is disabled, was made before, or has no picture.
  bool Create(QWidget* parent);
  // Removes the window (if it is still there); safe to call any number of times.
  void Destroy();
  bool IsWindowVisible() const;

  int m_bEnabled = 1;
  int m_nDuration = 2500;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QSplashScreen> m_window;
  QTimer m_timer;
  bool m_created = false;
};
