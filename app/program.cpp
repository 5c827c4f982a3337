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
  m_termination = std::make_unique<TerminationSignals>();
  QObject::connect(m_termination.get(), &TerminationSignals::received, m_termination.get(), [this] {
    m_terminated = true;
    m_services.cancelAllProgress();
    // Every event loop ends, those of open dialogs too (which end as cancelled): the documents
    // are closed in exec() once nothing of theirs is under way.
    QCoreApplication::exit(0);
  });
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

int Program::exec() {
  // A signal that came before this loop ran (during the start-up, or while a dialog's own loop
  // ran) ends it at once.
  if (m_terminated) QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
  const int code = QApplication::exec();
  if (m_terminated && m_app.m_pMainFrame) m_app.m_pMainFrame->endWithoutSaving();
  return code;
}
