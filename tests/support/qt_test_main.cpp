// Shared main of the user-interface tests: an offscreen QApplication, a temporary settings
// folder, fixed fonts and the C locale, so that results do not depend on the machine.
#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/documentlock.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QTemporaryDir settingsDir;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
  setenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit().constData(), 1);
  QLocale::setDefault(QLocale::c());
  // Every test is a process of its own, and many open the example documents of the source tree
  // at once: each would find the others' locks. The tests of the locks switch them on.
  platform::setDocumentLocking(false);

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Veltrosin Software"));
  QCoreApplication::setApplicationName(QStringLiteral("QVX"));
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  return RUN_ALL_TESTS();
}
