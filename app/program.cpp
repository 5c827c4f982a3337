#include "app/program.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include "app/mainwindow.h"
#include "dialogs/tradesfileformatdlg.h"
#include "framework/document.h"
#include "resources/programpictures.h"

void SetApplicationIdentity() {
  QCoreApplication::setOrganizationName(QStringLiteral("Veltrosin Software"));
  QCoreApplication::setApplicationName(QStringLiteral("QVX"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qvx"));
  QApplication::setWindowIcon(ProgramIcon());
}

QtUiServices ProgramUiServices() {
  QtUiServices services;
  services.setTradeFileFormatChooser(ChooseTradeFileFormat);
  return services;
}

bool Program::start(const QStringList& arguments) {
  // Messages during the start-up have no window to sit over yet.
  m_services.setParentWidget(nullptr);
  if (!m_app.InitInstance(arguments)) return false;
  m_services.setParentWidget(m_app.m_pMainFrame);
  m_services.setDefaultFolder([this] {
    const Document* d = m_app.m_pMainFrame ? m_app.m_pMainFrame->activeDocument() : nullptr;
    return d && !d->pathName().isEmpty() ? QFileInfo(d->pathName()).absolutePath() : QString();
  });
  return true;
}
