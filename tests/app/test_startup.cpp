// Start-up and shut-down of the whole program on a clean profile.
#include <QFile>
#include <QScreen>

#include "app/menus.h"
#include "app/splashwindow.h"
#include "appfixture.h"
#include "platform/commandids.h"

// Starts, quits and restarts the whole application within one test and checks which documents,
// dialogs and settings each start brings. A test prepares the profile or files first, calls
// start(), with a file name where the command line matters, and then looks at the main frame. What
// has to survive a restart goes through quit() and a second start(), so those tests depend on that
// order. The last test marks a document busy to see that closing is refused.
TEST_F(AppTest, FirstStartMakesOneMarketSystemInBlackStyleCentredWithTheWelcome) {
  ASSERT_TRUE(start());
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("MarketSystem1")});
  EXPECT_EQ(frame()->windowTitle(), QStringLiteral("QVX - MarketSystem1"));
  EXPECT_EQ(shownDialogs, std::vector<std::string>{"IntroHelpDlg"});
  EXPECT_FALSE(frame()->splash()->IsWindowVisible());
  EXPECT_TRUE(frame()->action(cmd::AppLookBlack)->isChecked());
  EXPECT_EQ(frame()->currentMenuSet(), menus::kMarketSystemSet);
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  // The frame takes 85 percent of the free screen area; the tolerance of one pixel allows for
  // rounding, as 0.85 of 1366 is 1161.1.
  EXPECT_NEAR(frame()->width(), 0.85 * avail.width(), 1.0);
  EXPECT_NEAR(frame()->height(), 0.85 * avail.height(), 1.0);
  EXPECT_NEAR(frame()->geometry().center().x(), avail.center().x(), 2.0);
}

TEST_F(AppTest, StartHelpOneSkipsTheWelcomeAndLeavesTheSplash) {
  AppSettings::setStartHelp(1);
  ASSERT_TRUE(start());
  EXPECT_TRUE(shownDialogs.empty());
  EXPECT_TRUE(frame()->splash()->IsWindowVisible());
  EXPECT_EQ(frame()->m_nStartHelp, 1);
}

TEST_F(AppTest, NextStartReopensTheDocumentsOfTheLastRunWithTheActiveOne) {
  const QString a = writeMarketSystem(QStringLiteral("a.qvx"));
  const QString b = writePortfolio(QStringLiteral("b.qvxport"));
  ASSERT_TRUE(start());
  ASSERT_TRUE(app->OpenDocumentFile(b));
  ASSERT_TRUE(app->OpenDocumentFile(a));
  // File a was opened last, so moving to b shows that the active document is remembered, not just
  // the latest one.
  frame()->activateFrame(frame()->frames()[1]);  // b.qvxport
  frame()->m_nStartHelp = 1;  // as the welcome window's check box leaves it
  quit();

  // The first start showed the welcome; without clearing, its entry would fail the check after the
  // restart.
  shownDialogs.clear();
  ASSERT_TRUE(start());
  EXPECT_TRUE(shownDialogs.empty());
  EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("b.qvxport"), QStringLiteral("a.qvx")}));
  EXPECT_EQ(activeDoc()->title(), QStringLiteral("b.qvxport"));
  EXPECT_EQ(frame()->currentMenuSet(), menus::kPortfolioSet);
  // Quitting before the files are removed leaves a stored list that names files no longer there.
  quit();

  // Files deleted since: exactly one new document, without a message.
  QFile::remove(a);
  QFile::remove(b);
  ASSERT_TRUE(start());
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("MarketSystem1")});
}

TEST_F(AppTest, ADocumentOnTheCommandLineOpensInsteadOfTheLastRun) {
  const QString a = writeMarketSystem(QStringLiteral("a.qvx"));
  const QString b = writePortfolio(QStringLiteral("b.qvxport"));
  // The stored list names a, so a start that ignored its argument would show a.qvx and fail.
  AppSettings::setOpenDocuments({a}, 0);
  ASSERT_TRUE(start({b}));
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("b.qvxport")});
}

TEST_F(AppTest, ACommandLineFileThatDoesNotOpenEndsTheStart) {
  QByteArray truncated = readBytes(writeMarketSystem(QStringLiteral("whole.qvx")));
  truncated.truncate(truncated.size() / 2);
  QByteArray future = readBytes(path(QStringLiteral("whole.qvx")));
  const std::int32_t v = 35001;
  // Only the first four bytes change, to 35001 in the machine's byte order. The rest stays a whole
  // document, so the refusal can come from this number alone.
  future.replace(0, 4, QByteArray(reinterpret_cast<const char*>(&v), 4));
  struct Case {
    QString file;
    std::string message;  // empty: none
  };
  // A file with a foreign extension is refused silently; a missing, a cut and a too new file each
  // have their own message. missing.qvx is never written.
  const Case cases[] = {
      {writeBytes(QStringLiteral("trades.csv"), "a,b\n"), ""},
      {path(QStringLiteral("missing.qvx")), "Can't open document file: " + path(QStringLiteral("missing.qvx")).toStdString() + "."},
      {writeBytes(QStringLiteral("cut.qvx"), truncated),
       "Data not read. Incompatible file contents.\n\n" + path(QStringLiteral("cut.qvx")).toStdString() +
           "\n\nThe file ends before its contents do: it was probably cut short."},
      {writeBytes(QStringLiteral("future.qvx"), future), "Data not read. Incompatible file or version."},
  };
  for (const Case& c : cases) {
    // The message has to be announced before start(), which is what brings it up.
    if (!c.message.empty()) ui.expectMessage(c.message);
    EXPECT_FALSE(start({c.file})) << c.file.toStdString();
    EXPECT_TRUE(frame()->frames().isEmpty());
    // A file that failed to open must not enter the recent files list.
    EXPECT_TRUE(app->docManager().recentFiles().paths().isEmpty());
    // Ends this run so that the next case can start the application anew.
    closeApp();
  }
}

TEST_F(AppTest, TheChosenStyleIsKeptAcrossRestarts) {
  ASSERT_TRUE(start());
  EXPECT_TRUE(frame()->runCommand(cmd::AppLookVS2005));
  // Brings the check marks up to date before they are read.
  frame()->updateCommandUi();
  EXPECT_TRUE(frame()->action(cmd::AppLookVS2005)->isChecked());
  EXPECT_FALSE(frame()->action(cmd::AppLookBlack)->isChecked());
  // The setting is already stored before quit(), not only on the way out.
  EXPECT_EQ(AppSettings::applicationLook(), cmd::AppLookVS2005);
  quit();
  ASSERT_TRUE(start());
  EXPECT_TRUE(frame()->action(cmd::AppLookVS2005)->isChecked());
  EXPECT_EQ(g_applicationLook, cmd::AppLookVS2005);
}

TEST_F(AppTest, ClosingWhileAnyDocumentIsBusyIsRefusedWithTheBusyWindowActive) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(app->NewDocumentOfType(QStringLiteral("Portfolio")));
  auto* port = static_cast<PortfolioDocument*>(activeDoc());
  ChildFrame* portFrame = port->frames().front();
  // Puts another window in front of the busy one, so the close has to look beyond the active
  // document, and the change of the active window can be seen.
  frame()->activateFrame(frame()->frames().front());
  port->m_portfolio.m_combined.Control().busy = 1;

  ui.expectMessage("Optimization in progress. Please cancel before exiting.");
  EXPECT_FALSE(frame()->close());
  EXPECT_EQ(frame()->activeFrame(), portFrame);
  EXPECT_TRUE(frame()->isVisible());

  // Its own window, File Close and removing split panes are refused as well.
  EXPECT_FALSE(portFrame->close());
  EXPECT_FALSE(frame()->commandState(cmd::FileClose).enabled);
  EXPECT_FALSE(frame()->runCommand(cmd::FileClose));
  // Splitting is disabled while busy, so the flag is lifted to get the panes and then set again to
  // test their removal.
  port->m_portfolio.m_combined.Control().busy = 0;
  ASSERT_TRUE(portFrame->split());
  port->m_portfolio.m_combined.Control().busy = 1;
  EXPECT_FALSE(frame()->commandState(cmd::WindowSplit).enabled);
  EXPECT_FALSE(portFrame->unsplit());
  // The refused unsplit leaves all four panes.
  EXPECT_EQ(portFrame->panes().size(), 4);
  EXPECT_EQ(frame()->frames().size(), 2);

  // With no document busy, the same close now goes through and takes the documents along.
  port->m_portfolio.m_combined.Control().busy = 0;
  EXPECT_TRUE(frame()->close());
  EXPECT_TRUE(app->docManager().documents().isEmpty());
}
