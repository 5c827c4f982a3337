#include "app/splashwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSplashScreen>
#include <QWidget>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWindow>

#include <algorithm>

#include "resources/programpictures.h"

namespace {

// Any button press or key press dismisses the splash, as does its timer.
class SplashScreen final : public QSplashScreen {
 public:
  SplashScreen(const QPixmap& picture, SplashWindow* owner)
      : QSplashScreen(picture, Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus), m_owner(owner) {
    setObjectName(QStringLiteral("splashWindow"));
    // The picture never takes the keyboard: a start-up message that closes would otherwise hand
    // the focus back to it, and the user's keys would reach neither the main window nor a
    // document while it stays up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setCursor(Qt::ArrowCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override { m_owner->Destroy(); }

 private:
  SplashWindow* m_owner;
};

}  // namespace

SplashWindow::SplashWindow() {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &SplashWindow::Destroy);
}

SplashWindow::~SplashWindow() { delete m_window.data(); }

bool SplashWindow::Create(QWidget* parent) {
  if (!m_bEnabled || m_created)
    return false;
  const QPixmap picture = SplashPicture();
  if (picture.isNull())
    return false;
  m_created = true;

  auto* window = new SplashScreen(picture, this);
  window->resize(picture.deviceIndependentSize().toSize());
  QRect over;
  if (parent && parent->window()->isVisible())
    over = parent->window()->frameGeometry();
  else if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    over = screen->availableGeometry();
  if (over.isValid()) {
    QRect frame(QPoint(0, 0), window->size());
    frame.moveCenter(over.center());
    window->move(frame.topLeft());
  }
  m_window = window;
  // The first key or click anywhere in the program still takes the picture away, and goes on
  // to where it was meant.
  qApp->installEventFilter(this);
  window->show();
  // Paint at once, once the window system shows the window: the main window keeps the event
  // loop busy while it builds, and a start-up message would otherwise sit over a black box.
  QElapsedTimer waited;
  waited.start();
  while (window->windowHandle() && !window->windowHandle()->isExposed() && waited.elapsed() < 1000)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  window->repaint();
  m_timer.start(std::max(0, m_nDuration));
  return true;
}

bool SplashWindow::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
      Destroy();
      break;
    default: break;
  }
  return false;
}

void SplashWindow::Destroy() {
  m_timer.stop();
  if (qApp) qApp->removeEventFilter(this);
  if (QSplashScreen* window = m_window.data()) {
    m_window = nullptr;
    window->hide();
    // Destroy may run inside the window's own event handler: delete it once that returns.
    window->deleteLater();
  }
}

bool SplashWindow::IsWindowVisible() const { return m_window && m_window->isVisible(); }
