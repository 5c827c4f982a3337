/*
 * Hands out one printer made on first use, which the dialog edits in place.
 */
#include "framework/printsetup.h"

#include <QPageSetupDialog>
#include <QPrinter>

#include "framework/dialogrunner.h"

QPrinter& SharedPrinter() {
  // Never deleted, so references to it stay valid until exit.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

void RunPrintSetup(QWidget* parent) {
  QPageSetupDialog dialog(&SharedPrinter(), parent);
  dialog.setObjectName(QStringLiteral("PrintSetup"));
  RunModal(dialog);
}
