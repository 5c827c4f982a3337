/*
 * Keeps one count of open modal windows for the whole program, and a queue of work that waits for
 * that count to return to zero. RunModal counts the dialog first, then hands it to the installed
 * script or, without one, runs its event loop.
 */
#include "framework/dialogrunner.h"

#include <QApplication>
#include <QPointer>

#include <utility>
#include <vector>

namespace {
DialogScript& script() {
  static DialogScript s;
  return s;
}

int& modalDepth() {
  static int depth = 0;
  return depth;
}

struct Waiting {
  QPointer<QObject> context;
  std::function<void()> then;
};

std::vector<Waiting>& waiting() {
  static std::vector<Waiting> w;
  return w;
}
}  // namespace

ModalScope::ModalScope() { ++modalDepth(); }

ModalScope::~ModalScope() {
  if (--modalDepth() > 0) return;
  std::vector<Waiting> due;
  // Emptying the shared queue first leaves work added from here on to wait for the next time the
  // count reaches zero.
  due.swap(waiting());
  for (Waiting& w : due)
    if (w.context) QMetaObject::invokeMethod(w.context.data(), std::move(w.then), Qt::QueuedConnection);
}

bool ModalWindowOpen() { return modalDepth() > 0 || QApplication::activeModalWidget() != nullptr; }

void WhenModalWindowsClose(QObject* context, std::function<void()> then) {
  waiting().push_back({context, std::move(then)});
}

int RunModal(QDialog& dialog) {
  ModalScope open;
  if (script()) return script()(dialog);
  return dialog.exec();
}

ScopedDialogScript::ScopedDialogScript(DialogScript s) : m_previous(std::move(script())) { script() = std::move(s); }
ScopedDialogScript::~ScopedDialogScript() { script() = std::move(m_previous); }
