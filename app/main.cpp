#include <QApplication>

#include "app/mainframe.h"
#include "app/qvx3app.h"
#include "framework/qtuiservices.h"
#include "resources/programpictures.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Veltrosin Software"));
  QCoreApplication::setApplicationName(QStringLiteral("QVX"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qvx"));
  QApplication::setWindowIcon(ProgramIcon());

  QtUiServices services;
  platform::ScopedUi scopedUi(services);

  CQVX3App app;
  if (!app.InitInstance(QCoreApplication::arguments())) return 1;
  services.setParentWidget(app.m_pMainFrame);
  return qapp.exec();
}
