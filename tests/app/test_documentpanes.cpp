// The chart toolbar, the summary pane and the results windows in the running program, on the
// example documents.
#include <QDir>
#include <QPixmap>
#include <QLineEdit>
#include <QTreeWidget>

#include "app/charttoolbar.h"
#include "app/documentui.h"
#include "app/resultsdialogs.h"
#include "app/summarypane.h"
#include "appfixture.h"
#include "platform/commandids.h"
#include "framework/postedevents.h"

namespace {

// Opens two example documents one after the other and checks that the toolbar, the summary pane
// and the results window follow the active one. Each step that changes the active document is
// followed by processEvents(), because the panes are brought up to date by posted messages; a
// check made before that would see the old content. The fixture starts the program and closes what
// it opened, so the tests begin with no document.
QString example(const QString& name) { return QDir(QStringLiteral(QVX_SOURCE_DIR "/examples")).filePath(name); }

class DocumentPanes : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
    closeAllDocuments();
  }
  QString paneTitle() const {
    QTreeWidget* tree = frame()->documentUi()->summaryPane()->tree();
    // An empty tree has no top item to ask, so it gives an empty title, which matches no titled
    // document.
    return tree->topLevelItemCount() ? tree->topLevelItem(0)->text(0) : QString();
  }
};

TEST_F(DocumentPanes, FollowTheActiveDocumentWindow) {
  Document* es = app->OpenDocumentFile(example(QStringLiteral("es-futures.qvx")));
  ASSERT_TRUE(es);
  QApplication::processEvents();
  DocumentUi* ui = frame()->documentUi();
  EXPECT_TRUE(frame()->chartToolBar()->isVisible());
  EXPECT_TRUE(frame()->summaryPane()->isVisible());
  EXPECT_EQ(paneTitle(), es->title());
  EXPECT_EQ(ui->chartToolBar()->lastTrade()->text(), "307");

  Document* port = app->OpenDocumentFile(example(QStringLiteral("futures-portfolio.qvxport")));
  ASSERT_TRUE(port);
  QApplication::processEvents();
  EXPECT_EQ(paneTitle(), port->title());
  // With the portfolio active, the market-system results command is off, while its portfolio
  // counterpart runs below.
  EXPECT_FALSE(frame()->commandState(cmd::ViewPerformanceResults).enabled);

  ASSERT_TRUE(frame()->runCommand(cmd::ViewPortPerformanceResults));
  ResultsDialog* results = ui->resultsWindow(DocumentUi::Window::PortResults);
  ASSERT_TRUE(results);
  EXPECT_EQ(results->tabs()->count(), 6);
  EXPECT_EQ(results->windowTitle(), "Performance Results: Portfolio");
  EXPECT_TRUE(frame()->commandState(cmd::ViewPortPerformanceResults).checked);
  // Pictures are saved only when the variable names a directory; the checks do not depend on them.
  if (const QByteArray out = qgetenv("QVX_SCREENSHOT_DIR"); !out.isEmpty()) {
    frame()->resize(1280, 800);
    QApplication::processEvents();
    frame()->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/document_panes.png"));
    results->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/portfolio_results.png"));
  }

  // OK posts the close message with 1; the main window ends the window.
  const int before = frame()->receivedCount(posted::ClosePortResults);
  results->accept();
  QApplication::processEvents();
  EXPECT_EQ(frame()->receivedCount(posted::ClosePortResults), before + 1);
  EXPECT_FALSE(ui->isOpen(DocumentUi::Window::PortResults));

  closeAllDocuments();
  // The closed windows are deleted, and the refresh their end posts is handled.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_FALSE(frame()->chartToolBar()->isVisible());
  EXPECT_FALSE(frame()->summaryPane()->isVisible());
}

}  // namespace
