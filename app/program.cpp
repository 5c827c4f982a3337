#include "app/program.h"

#include <QApplication>
#include <QGuiApplication>

#include "app/mainframe.h"
#include "resources/programpictures.h"

void SetApplicationIdentity() {
  QCoreApplication::setOrganizationName(QStringLiteral("Veltrosin Software"));
  QCoreApplication::setApplicationName(QStringLiteral("QVX"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qvx"));
  QApplication::setWindowIcon(ProgramIcon());
}

bool Program::start(const QStringList& arguments) {
  // Messages during the start-up have no window to sit over yet.
  m_services.setParentWidget(nullptr);
  if (!m_app.InitInstance(arguments)) return false;
  m_services.setParentWidget(m_app.m_pMainFrame);
  return true;
}
