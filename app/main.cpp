/*
 * Creates the Qt application before the Program, and returns 1 when start fails.
 */
#include <QApplication>

#include "app/program.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  SetApplicationIdentity();
  Program program;
  if (!program.start(QCoreApplication::arguments())) return 1;
  return program.exec();
}
