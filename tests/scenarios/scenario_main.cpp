// Main of the scenario tests: the program's own identity and a fresh home folder, so that
// settings, recent files and the documents of the last run start empty. The platform is the
// caller's (X11 under a private X server, or offscreen); fonts and styles are the program's.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/program.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // listing needs no display

  QTemporaryDir home;
  const QByteArray homePath = home.path().toLocal8Bit();
  setenv("HOME", homePath.constData(), 1);
  setenv("XDG_CONFIG_HOME", (homePath + "/.config").constData(), 1);
  setenv("XDG_DATA_HOME", (homePath + "/.local/share").constData(), 1);
  setenv("XDG_CACHE_HOME", (homePath + "/.cache").constData(), 1);
  unsetenv("LC_ALL");
  unsetenv("LC_NUMERIC");
  setenv("LANG", "C.UTF-8", 1);

  QApplication app(argc, argv);
  SetApplicationIdentity();
  return RUN_ALL_TESTS();
}
