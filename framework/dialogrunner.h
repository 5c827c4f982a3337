#pragma once
// Every modal dialog of the program runs through RunModal, so that tests can answer dialogs
// without an event loop: a test installs a script that receives the dialog (fully built, not
// shown) and returns the result the user would have given.
#include <QDialog>

#include <functional>

class QObject;

using DialogScript = std::function<int(QDialog& dialog)>;

int RunModal(QDialog& dialog);

// A modal window of the program is open (a dialog, message box or file chooser, scripted ones
// included). Work that a timer starts waits for it to close: a dialog writes back what it took
// when it opened, and a box answers a question about the state that was shown.
bool ModalWindowOpen();
// Runs `then` (in `context`'s thread, after the current event) once no modal window the program
// opened through RunModal or ModalScope is open any more; dropped with `context`.
void WhenModalWindowsClose(QObject* context, std::function<void()> then);

// Counts a modal window that the program runs outside RunModal (message boxes, file choosers)
// for the lifetime of the scope.
class ModalScope {
 public:
  ModalScope();
  ~ModalScope();
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

// Installs `script` for the lifetime of the scope (tests only).
class ScopedDialogScript {
 public:
  explicit ScopedDialogScript(DialogScript script);
  ~ScopedDialogScript();
  ScopedDialogScript(const ScopedDialogScript&) = delete;
  ScopedDialogScript& operator=(const ScopedDialogScript&) = delete;

 private:
  DialogScript m_previous;
};
