#include "app/documentwindow.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QScopedValueRollback>

#include "app/mainwindow.h"
#include "framework/postedevents.h"

DocumentWindow::DocumentWindow(Document* document, DocTemplate* docTemplate, MainWindow* mainFrame)
    : ChildFrame(document, docTemplate), m_mainFrame(mainFrame) {
  // The panes are refreshed once this window is gone. The main window is held here as the
  // QObject it stays to the end: while it is being destroyed it is no MainWindow any more, and
  // it cuts this connection before it deletes its document windows.
  if (QObject* target = mainFrame)
    connect(this, &QObject::destroyed, target,
            [target] { QCoreApplication::postEvent(target, new posted::Message(posted::RefreshDocUi)); });
  // A document closed as a whole (File > Close) takes its windows without their own close
  // message; the last of a kind still takes the results windows of its kind with it.
  connect(this, &ChildFrame::frameRemoved, this, [this] {
    if (!m_inClose && countWindowsOfMyKind() == 0) postCloseResults();
  });
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
  const QScopedValueRollback<bool> inClose(m_inClose, true);
  ChildFrame::closeEvent(event);
}

DocumentWindow::~DocumentWindow() = default;

void DocumentWindow::onActivated() {
  if (!m_mainFrame) return;
  // The focus change that follows an edit of the chart toolbar's dates must not overwrite it.
  if (m_mainFrame->m_bToolbarRangeEdited) {
    m_mainFrame->m_bToolbarRangeEdited = false;
    return;
  }
  QCoreApplication::postEvent(m_mainFrame, new posted::Message(posted::RefreshDocUi));
}

int DocumentWindow::countWindowsOfMyKind() const {
  if (!m_mainFrame) return 1;
  int n = 0;
  // A window already taken from its document is on its way out, though still in the area.
  for (QMdiSubWindow* w : m_mainFrame->documentArea()->subWindowList())
    if (w->metaObject() == metaObject() && static_cast<ChildFrame*>(w)->document()) ++n;
  return n;
}

void DocumentWindow::beforeClose() {
  if (countWindowsOfMyKind() < 2) postCloseResults();
}

void DocumentWindow::postCloseResults() {
  if (!m_mainFrame) return;
  QCoreApplication::postEvent(m_mainFrame, new posted::Message(posted::CloseEquityTable));
  QCoreApplication::postEvent(m_mainFrame, new posted::Message(posted::ClosePerfResults));
}

void PortfolioDocumentWindow::postCloseResults() {
  if (!m_mainFrame) return;
  QCoreApplication::postEvent(m_mainFrame, new posted::Message(posted::ClosePortEquityTable));
  QCoreApplication::postEvent(m_mainFrame, new posted::Message(posted::ClosePortResults));
}
