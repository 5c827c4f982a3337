#include "framework/helpkeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVariant>

#include "framework/helptopics.h"
#include "framework/helpwindow.h"

namespace {

// The command a clicked widget stands for: a menu item or toolbar button carries its command id
// as its action's data, a control of the chart toolbar as its "commandId" property.
int CommandAt(QWidget* widget, const QPoint& pos) {
  QAction* action = nullptr;
  if (auto* menu = qobject_cast<QMenu*>(widget))
    action = menu->actionAt(pos);
  else if (auto* button = qobject_cast<QToolButton*>(widget))
    action = button->defaultAction();
  if (action && action->data().canConvert<int>() && action->data().toInt() > 0) return action->data().toInt();
  for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    const QVariant id = w->property("commandId");
    if (id.isValid()) return id.toInt();
  }
  return 0;
}

class HelpKeys final : public QObject {
 public:
  explicit HelpKeys(QObject* parent) : QObject(parent) {}

  void start() {
    if (m_active) return;
    m_active = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
  }
  bool active() const { return m_active; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Every event of the program passes here: the common ones leave at once.
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    // The release of the click that showed a topic belongs to that click, not to the widget.
    if (m_swallowRelease && type == QEvent::MouseButtonRelease) {
      m_swallowRelease = false;
      return true;
    }
    if (type == QEvent::MouseButtonPress) m_swallowRelease = false;
    if (m_active) return contextHelpEvent(widget, event);
    if (type != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1) return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier) {
      ShowHelpFor(widget);
      return true;
    }
    if (modifiers == Qt::ShiftModifier) {
      start();
      return true;
    }
    return false;
  }

 private:
  bool contextHelpEvent(QWidget* widget, QEvent* event) {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) return false;
        finish();
        return true;
      case QEvent::MouseButtonPress: {
        // The menu bar opens its menus as usual, so that a menu command can be clicked.
        if (qobject_cast<QMenuBar*>(widget)) return false;
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
          if (QAction* action = menu->actionAt(pos); action && action->menu()) return false;
        }
        const int command = CommandAt(widget, pos);
        QString page = command ? HelpPageForCommand(command) : QString();
        if (page.isEmpty()) page = HelpPageForWidget(widget);
        QPointer<QWidget> over = widget->window();
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        finish();
        m_swallowRelease = true;
        ShowHelpTopic(page, over);
        return true;
      }
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return true;
      default:
        return false;
    }
  }

  void finish() {
    m_active = false;
    QApplication::restoreOverrideCursor();
  }

  bool m_active = false;
  bool m_swallowRelease = false;
};

QPointer<HelpKeys> g_keys;

}  // namespace

void InstallHelpKeys() {
  if (g_keys || !qApp) return;
  g_keys = new HelpKeys(qApp);
  qApp->installEventFilter(g_keys);
}

void StartContextHelp() {
  InstallHelpKeys();
  if (g_keys) g_keys->start();
}

bool InContextHelp() { return g_keys && g_keys->active(); }
