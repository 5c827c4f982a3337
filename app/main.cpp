#include <QApplication>

#include "app/mainframe.h"
#include "framework/qtuiservices.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Veltrosin Software"));
  QCoreApplication::setApplicationName(QStringLiteral("QVX"));

  QtUiServices services;
  platform::ScopedUi scopedUi(services);

  CMainFrame frame;
  services.setParentWidget(&frame);
  frame.show();
  return app.exec();
}
