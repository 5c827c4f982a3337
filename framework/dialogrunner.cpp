#include "framework/dialogrunner.h"

namespace {
DialogScript& script() {
  static DialogScript s;
  return s;
}
}  // namespace

int RunModal(QDialog& dialog) {
  if (script()) return script()(dialog);
  return dialog.exec();
}

ScopedDialogScript::ScopedDialogScript(DialogScript s) : m_previous(std::move(script())) { script() = std::move(s); }
ScopedDialogScript::~ScopedDialogScript() { script() = std::move(m_previous); }
