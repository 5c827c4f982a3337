#pragma once
// Every modal dialog of the program runs through RunModal, so that tests can answer dialogs
// without an event loop: a test installs a script that receives the dialog (fully built, not
// shown) and returns the result the user would have given.
#include <QDialog>

#include <functional>

using DialogScript = std::function<int(QDialog& dialog)>;

int RunModal(QDialog& dialog);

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
