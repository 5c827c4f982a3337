// Documents in the running program: commands by state, the save question, Save As, drops,
// recent files, Properties, extra windows and split panes.
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>
#include <QCheckBox>
#include <QDockWidget>
#include <QToolBar>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include "app/charttoolbar.h"
#include "app/filepropsdlg.h"
#include "app/menus.h"
#include "appfixture.h"
#include "platform/commandids.h"
#include "platform/documentlock.h"
#include "support/otherprocess.h"
#include "framework/postedevents.h"
#include "framework/printsetup.h"
#include "framework/view.h"

namespace {
using platform::MessageResult;
}

// Drives the running program through its commands and checks the documents, windows and files that
// result. The fixture starts the program, which opens an untitled MarketSystem1, and many window
// counts and titles below include it. Answers to messages, file choices and dialogs are scripted
// before the command that asks for them, since the command asks while it runs. Messages between
// windows are posted, so a test that counts them calls processEvents() first. Several tests set a
// document's busy or modified flag directly to reach a state without the work that would lead to
// it.
class DocumentTest : public AppTest {
 protected:
  void SetUp() override {
    AppSettings::setStartHelp(1);
    ASSERT_TRUE(start());
  }
  MarketSystemDocument* marketSystem() const { return qobject_cast<MarketSystemDocument*>(activeDoc()); }
};

TEST_F(DocumentTest, CommandsFollowTheActiveDocumentAndItsState) {
  const QString saved = writeMarketSystem(QStringLiteral("saved.qvx"));
  enum State { None, Untitled, Modified, Busy, Saved, PortfolioDoc };
  // Brings the program into one state from scratch: the open documents are closed first, so
  // nothing of the state before remains active.
  auto enter = [&](State s) {
    closeAllDocuments();
    if (s == None) return;
    if (s == PortfolioDoc) {
      app->NewDocumentOfType(QStringLiteral("Portfolio"));
    } else if (s == Saved) {
      app->OpenDocumentFile(saved);
    } else {
      app->NewDocumentOfType(QStringLiteral("MarketSystem"));
      // Busy is also marked modified. Its Save is therefore off because of the work in progress
      // and not for lack of changes; the Modified column, with the same flag and no work, has Save
      // on.
      if (s != Untitled) marketSystem()->setModifiedFlag(true);
      if (s == Busy) marketSystem()->m_system.Control().busy = 1;
    }
  };
  struct Row {
    // The columns are indexed by State, so their order must match the enum. FileSave, for
    // instance, has its one true at index 2, which is Modified.
    int id;
    // enabled in None, Untitled, Modified, Busy, Saved, PortfolioDoc
    std::array<bool, 6> enabled;
  };
  const Row rows[] = {
      {cmd::FileSave, {false, false, true, false, false, false}},
      {cmd::FileSaveAs, {false, true, true, false, true, true}},
      {cmd::FileClose, {false, true, true, false, true, true}},
      {cmd::FileProperties, {false, false, false, false, true, false}},
      {cmd::WindowNew, {false, true, true, true, true, true}},
      {cmd::WindowSplit, {false, true, true, true, true, true}},
      {cmd::FileNewSameType, {true, true, true, true, true, true}},
      {cmd::FileOpen, {true, true, true, true, true, true}},
      {cmd::FilePrintSetup, {true, true, true, true, true, true}},
      {cmd::WindowNewHorzTabGroup, {false, false, false, false, false, false}},
      {cmd::Setup, {false, true, true, false, true, false}},
      {cmd::DependencyRules, {false, false, false, false, false, false}},  // no trades in these documents
      {cmd::ParameterStudies, {false, false, false, false, false, false}},  // no trades either
      {cmd::TradeSize, {false, true, true, false, true, false}},
      {cmd::PortfolioTradeSize, {false, false, false, false, false, false}},  // a portfolio without members
  };
  for (int s = None; s <= PortfolioDoc; ++s) {
    enter(static_cast<State>(s));
    frame()->updateCommandUi();
    for (const Row& r : rows) {
      // The state is asked in two ways: what the frame works out now, and what the action in the
      // menus and bars shows since the last update. Both must agree with the table.
      EXPECT_EQ(frame()->commandState(r.id).enabled, r.enabled[s]) << "state " << s << " id " << r.id;
      EXPECT_EQ(frame()->action(r.id)->isEnabled(), r.enabled[s]) << "state " << s << " id " << r.id;
    }
    EXPECT_TRUE(frame()->action(cmd::AppLookBlack)->isChecked());
    EXPECT_TRUE(frame()->action(cmd::ViewToolbar)->isChecked());
    // Only the shortcuts of the set in use are live.
    const QKeySequence f2(Qt::Key_F2);
    // Two commands share F2, and each holds it only while its own set is in use. With no document,
    // neither has it.
    EXPECT_EQ(frame()->action(cmd::Setup)->shortcut() == f2, s != None && s != PortfolioDoc) << s;
    EXPECT_EQ(frame()->action(cmd::PortfolioSetup)->shortcut() == f2, s == PortfolioDoc) << s;
    EXPECT_EQ(frame()->currentMenuSet(),
              s == None ? menus::kMainSet : s == PortfolioDoc ? menus::kPortfolioSet : menus::kMarketSystemSet);
    // Cleared before the next round closes this document, because closing is among the commands
    // that are off while a document is busy.
    if (marketSystem()) marketSystem()->m_system.Control().busy = 0;
  }
}

TEST_F(DocumentTest, AShortcutOrButtonOfACommandDisabledSinceTheLastUpdateDoesNotRun) {
  const QString file = writeMarketSystem(QStringLiteral("a.qvx"));
  app->OpenDocumentFile(file);
  marketSystem()->setModifiedFlag(true);
  frame()->updateCommandUi();
  ASSERT_TRUE(frame()->action(cmd::FileSave)->isEnabled());
  // No update follows this line, so the action still looks enabled when it is triggered below. The
  // command has to check the state itself at that moment.
  marketSystem()->m_system.Control().busy = 1;
  // With the file gone, its reappearance is the sign that a save ran.
  QFile::remove(file);
  frame()->action(cmd::FileSave)->trigger();
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(frame()->action(cmd::FileSave)->isEnabled());  // and the button shows it now
  // The same trigger now writes the file, which shows that it was the busy flag that held it back
  // before.
  marketSystem()->m_system.Control().busy = 0;
  frame()->updateCommandUi();
  frame()->action(cmd::FileSave)->trigger();
  EXPECT_TRUE(QFile::exists(file));
  EXPECT_FALSE(marketSystem()->isModified());
}

TEST_F(DocumentTest, NewSameTypeFollowsTheActiveDocument) {
  closeAllDocuments();
  // With no document open, the command falls back to a market system. It is MarketSystem2, since
  // the name of the closed MarketSystem1 is not used again.
  frame()->runCommand(cmd::FileNewSameType);
  EXPECT_TRUE(marketSystem());
  frame()->runCommand(cmd::FileNewPortfolio);
  // The portfolio made just before is active, so the same command now makes a second portfolio.
  frame()->runCommand(cmd::FileNewSameType);
  EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("MarketSystem2"), QStringLiteral("Portfolio1"),
                                         QStringLiteral("Portfolio2")}));
}

TEST_F(DocumentTest, TheSaveQuestionBeforeClosingAModifiedDocument) {
  const QString file = writeMarketSystem(QStringLiteral("a.qvx"));
  const std::string question = "Save changes to " + file.toStdString() + "?";
  struct Case {
    MessageResult answer;
    bool closed;
    bool written;
  };
  for (const Case& c : {Case{MessageResult::Cancel, false, false}, Case{MessageResult::No, true, false},
                        Case{MessageResult::Yes, true, true}}) {
    app->OpenDocumentFile(file);
    marketSystem()->setModifiedFlag(true);
    // The file is removed while its document is open, so whether it exists after the close tells
    // if the answer led to a save.
    QFile::remove(file);
    ui.expectMessage(question, c.answer);
    frame()->runCommand(cmd::FileClose);
    EXPECT_EQ(app->docManager().findOpenDocument(file) == nullptr, c.closed);
    EXPECT_EQ(QFile::exists(file), c.written);
    // After Cancel the document is still open and modified. Clearing the flag lets it close
    // without a second question, so the next case opens the file afresh.
    if (!c.closed) {
      activeDoc()->setModifiedFlag(false);
      frame()->runCommand(cmd::FileClose);
    }
    // Cancel and No leave the file missing, and the next case needs it to open; after Yes it is
    // already there.
    if (!QFile::exists(file)) writeMarketSystem(QStringLiteral("a.qvx"));
  }
  // An untitled document asks for a name; cancelling that keeps it open.
  marketSystem()->setModifiedFlag(true);
  // The files opened above are closed, so the active document is again the untitled one from the
  // start. Yes leads to the choice of a name, and a cancelled choice must stop the close as well.
  ui.expectMessage("Save changes to MarketSystem1?", MessageResult::Yes);
  ui.scriptFileChoice(std::nullopt);
  frame()->activeFrame()->close();
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("MarketSystem1")});
  ui.expectMessage("Save changes to MarketSystem1?", MessageResult::Yes);
  ui.scriptFileChoice(path(QStringLiteral("named.qvx")).toStdString());
  frame()->activeFrame()->close();
  EXPECT_TRUE(windowTitles().isEmpty());
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("named.qvx"))));
}

TEST_F(DocumentTest, SavedDocumentsReopenEqual) {
  ASSERT_TRUE(marketSystem());
  marketSystem()->m_system.m_analysis.m_startingEquity = 123456;
  marketSystem()->setModifiedFlag(true);
  marketSystem()->m_chartFormat = QVX2ChartFormat();
  // The views recalculate on opening and store their results in the document: the first file
  // holds them too.
  marketSystem()->Recalculate();
  // The document has no path yet, so Save asks for a name just as Save As would.
  ui.scriptFileChoice(path(QStringLiteral("first.qvx")).toStdString());
  frame()->runCommand(cmd::FileSave);
  EXPECT_EQ(activeDoc()->title(), QStringLiteral("first.qvx"));
  EXPECT_EQ(frame()->windowTitle(), QStringLiteral("QVX - first.qvx"));
  frame()->runCommand(cmd::FileClose);
  ASSERT_TRUE(app->OpenDocumentFile(path(QStringLiteral("first.qvx"))));
  ASSERT_TRUE(marketSystem());
  EXPECT_EQ(marketSystem()->m_system.m_analysis.m_startingEquity, 123456);
  EXPECT_FALSE(marketSystem()->isModified());
  const QByteArray written = readBytes(path(QStringLiteral("first.qvx")));
  // Save is off for an unmodified document, so the flag is set although nothing changed. Equal
  // bytes then show that reading and writing again loses and adds nothing.
  marketSystem()->setModifiedFlag(true);
  frame()->runCommand(cmd::FileSave);
  EXPECT_FALSE(marketSystem()->isModified());
  EXPECT_EQ(readBytes(path(QStringLiteral("first.qvx"))), written);

  app->NewDocumentOfType(QStringLiteral("Portfolio"));
  ASSERT_TRUE(qobject_cast<PortfolioDocument*>(activeDoc()));
  static_cast<PortfolioDocument*>(activeDoc())->m_portfolio.m_combined.m_analysis.m_startingEquity = 5000;
  ui.scriptFileChoice(path(QStringLiteral("p.qvxport")).toStdString());
  // Save As is used here because the new portfolio is not marked modified, and Save would be off.
  frame()->runCommand(cmd::FileSaveAs);
  frame()->runCommand(cmd::FileClose);
  ASSERT_TRUE(app->OpenDocumentFile(path(QStringLiteral("p.qvxport"))));
  ASSERT_TRUE(qobject_cast<PortfolioDocument*>(activeDoc()));
  EXPECT_EQ(static_cast<PortfolioDocument*>(activeDoc())->m_portfolio.m_combined.m_analysis.m_startingEquity, 5000);
}

TEST_F(DocumentTest, CancelledSaveAsLeavesTheTradesFileLinked) {
  MarketSystemDocument* doc = marketSystem();
  doc->m_system.DataSource().tradesInFile = 1;
  doc->m_system.DataSource().path = path(QStringLiteral("trades.csv")).toStdString();
  doc->m_system.DataSource().dirty = 0;
  // No asks for a new trades file, and the choice that follows is cancelled. The link to the old
  // file must survive that: tradesInFile stays 1, dirty stays 0 and the document gets no path.
  ui.expectMessage("Keep current file of trades? Click 'No' to save trades to a new file.", MessageResult::No);
  ui.scriptFileChoice(std::nullopt);
  frame()->runCommand(cmd::FileSaveAs);
  EXPECT_EQ(doc->m_system.DataSource().tradesInFile, 1);
  EXPECT_EQ(doc->m_system.DataSource().dirty, 0);
  EXPECT_TRUE(doc->pathName().isEmpty());
}

TEST_F(DocumentTest, ADocumentOpenedReadOnlySavesOnlyUnderAnotherNameAndTakesItsLockThere) {
  platform::setDocumentLocking(true);
  // A failed ASSERT returns from the test at once. The destructor still runs then, so locking does
  // not stay on for the tests after this one.
  struct Off {
    ~Off() { platform::setDocumentLocking(false); }
  } off;
  const QString file = writeMarketSystem(QStringLiteral("held.qvx"));
  const QByteArray before = readBytes(file);
  // The lock is written in the name of a second process, which lives until the end of the test.
  // Its pid therefore differs from this program's and is compared again after the save.
  testsupport::OtherProcess other;
  const platform::LockOwner owner = platform::localProcessAsOwner(other.pid()).value();
  testsupport::WriteLockOf(file.toStdString(), owner);
  // Yes opens the document read-only, No would open it for writing and Cancel would not open it.
  // The text must match what the program builds, including the description of the owner.
  ui.expectMessage(file.toStdString() + " is already open in QVX: " + platform::describeLockOwner(owner) +
                       ". Open it read-only? Click 'No' to open it anyway (each of you can then save over the "
                       "other's changes), or 'Cancel' to not open it.",
                   MessageResult::Yes);
  ASSERT_TRUE(app->OpenDocumentFile(file));
  ASSERT_TRUE(marketSystem()->isReadOnly());
  EXPECT_EQ(frame()->activeFrame()->windowTitle(), QStringLiteral("held.qvx [Read-Only]"));

  // Save is refused (Save As declined, then taken); the held file is never written.
  marketSystem()->setModifiedFlag(true);
  const std::string refusal = file.toStdString() + " was opened read-only, so it is not saved over. Save the document "
                                                   "under another name?";
  ui.expectMessage(refusal, MessageResult::No);
  frame()->runCommand(cmd::FileSave);
  EXPECT_TRUE(marketSystem()->isModified());
  const QString copy = path(QStringLiteral("mine.qvx"));
  // The same refusal comes again, because the declined one left the document modified and
  // read-only. This time it leads on to the choice of a name.
  ui.expectMessage(refusal, MessageResult::Yes);
  ui.scriptFileChoice(copy.toStdString());
  frame()->runCommand(cmd::FileSave);
  EXPECT_EQ(readBytes(file), before);
  EXPECT_FALSE(marketSystem()->isModified());
  EXPECT_FALSE(marketSystem()->isReadOnly());
  EXPECT_EQ(activeDoc()->pathName(), copy);
  // Saving under the new name takes a lock there for this process, while the lock beside the held
  // file still names the other one. Closing the document then releases only the new lock.
  EXPECT_EQ(platform::inspectDocumentLock(copy.toStdString()).holder, platform::LockHolder::ThisProcess);
  EXPECT_EQ(platform::inspectDocumentLock(file.toStdString()).owner.pid, other.pid());
  frame()->runCommand(cmd::FileClose);
  EXPECT_EQ(platform::inspectDocumentLock(copy.toStdString()).holder, platform::LockHolder::None);
}

TEST_F(DocumentTest, DroppedDocumentsOpenAndOtherFilesAreIgnored) {
  const QString a = writeMarketSystem(QStringLiteral("a.qvx"));
  const QString p = writePortfolio(QStringLiteral("old.zvt"));
  const QString csv = writeBytes(QStringLiteral("t.csv"), "x\n");
  QMimeData mime;
  // The trade file stands between two documents, so the list also shows that an ignored file does
  // not stop the ones after it.
  mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(csv), QUrl::fromLocalFile(p)});
  // The events are sent straight to the main window, with no real drag. The drag is accepted
  // although one of its three files will not be opened.
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame(), &drop);
  EXPECT_EQ(windowTitles(),
            (QStringList{QStringLiteral("MarketSystem1"), QStringLiteral("a.qvx"), QStringLiteral("old.zvt")}));
}

TEST_F(DocumentTest, RecentFilesMostRecentFirstAndAnOpenFileActivatesItsWindow) {
  const QString a = writeMarketSystem(QStringLiteral("a.qvx"));
  const QString b = writePortfolio(QStringLiteral("b.qvxport"));
  app->OpenDocumentFile(a);
  app->OpenDocumentFile(b);
  EXPECT_EQ(app->docManager().recentFiles().paths(), (QStringList{b, a}));
  ChildFrame* aFrame = app->docManager().findOpenDocument(a)->frames().front();
  // The commands for recent files have consecutive ids, counted from the most recent. With the
  // list b, a, the first id plus 1 means a, which is open, so its window comes forward and the
  // count stays at three: MarketSystem1, a and b.
  frame()->runCommand(cmd::FileMruFirst + 1);
  EXPECT_EQ(frame()->activeFrame(), aFrame);
  EXPECT_EQ(frame()->frames().size(), 3);

  // The File menu lists them, most recent first.
  auto* recent = frame()->menuBar()->findChild<QMenu*>(QStringLiteral("recentFiles"));
  ASSERT_TRUE(recent);
  // The signal is raised by hand, so the menu gets its entries without being opened on the screen.
  // The order is still b, a: bringing a's window forward did not move it up.
  Q_EMIT recent->aboutToShow();
  ASSERT_EQ(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("&1 ") + b);
  EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("&2 ") + a);

  // An entry whose file is gone is reported and leaves the list.
  closeAllDocuments();
  QFile::remove(a);
  ui.expectMessage("Can't open document file: " + a.toStdString() + ".");
  // The second entry is still a, now without a file. The failed opening takes it off the list and
  // leaves b alone.
  frame()->runCommand(cmd::FileMruFirst + 1);
  EXPECT_EQ(app->docManager().recentFiles().paths(), QStringList{b});

  // At most 15, kept for the next start.
  for (int i = 0; i < 20; ++i) app->docManager().recentFiles().add(path(QStringLiteral("f%1.qvx").arg(i)));
  EXPECT_EQ(AppSettings::recentFiles().size(), 15);
  EXPECT_EQ(AppSettings::recentFiles().front(), path(QStringLiteral("f19.qvx")));
}

TEST_F(DocumentTest, PropertiesShowTheFileFacts) {
  std::map<std::string, QString> fields;
  std::map<std::string, bool> hidden;
  // The answer runs while the dialog is up and copies its fields into the two maps, because the
  // dialog may be gone when the command returns.
  dialogAnswers["FilePropsDlg"] = [&](QDialog& d) {
    for (QLineEdit* e : d.findChildren<QLineEdit*>()) {
      fields[e->objectName().toStdString()] = e->text();
      // isHidden() tells whether the field itself was hidden, whereas isVisible() would also be
      // false when the dialog is not on the screen.
      hidden[e->objectName().toStdString()] = e->isHidden();
    }
    return int(QDialog::Accepted);
  };
  const QString a = writeMarketSystem(QStringLiteral("a.qvx"));
  app->OpenDocumentFile(a);
  frame()->runCommand(cmd::FileProperties);
  EXPECT_EQ(fields["fileName"], a);
  EXPECT_EQ(fields["type"], QStringLiteral("Market System"));
  EXPECT_EQ(fields["fileVersion"], QStringLiteral("35000"));
  EXPECT_EQ(fields["size"], QString::number(QFileInfo(a).size()));
  EXPECT_EQ(fields["tradesFile"], QStringLiteral("Undef"));
  EXPECT_FALSE(hidden["tradesFile"]);
  EXPECT_FALSE(fields["lastModified"].isEmpty());

  const QString p = writePortfolio(QStringLiteral("p.qvxport"));
  app->OpenDocumentFile(p);
  // The second dialog writes over the same map entries, so from here on they describe the
  // portfolio.
  frame()->runCommand(cmd::FileProperties);
  EXPECT_EQ(fields["type"], QStringLiteral("Portfolio"));
  EXPECT_TRUE(hidden["tradesFile"]);

  // A file deleted since it was opened: nothing shows.
  QFile::remove(p);
  // The earlier dialogs are forgotten first, so an empty list means that this command showed none.
  shownDialogs.clear();
  frame()->runCommand(cmd::FileProperties);
  EXPECT_TRUE(shownDialogs.empty());
}

TEST_F(DocumentTest, NewWindowNumbersTheWindowsAndSplitGivesFourPanes) {
  // Two windows on one document are told apart by a number after its name. When one closes, the
  // number goes and the document stays open, as it still has a window.
  frame()->runCommand(cmd::WindowNew);
  EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("MarketSystem1:1"), QStringLiteral("MarketSystem1:2")}));
  frame()->activeFrame()->close();
  EXPECT_EQ(windowTitles(), QStringList{QStringLiteral("MarketSystem1")});
  EXPECT_EQ(app->docManager().documents().size(), 1);

  ChildFrame* f = frame()->activeFrame();
  frame()->runCommand(cmd::WindowSplit);
  // Splitting gives one view for each pane, all attached to the same document, so both counts go
  // from 1 to 4. The same command run again takes them back to 1.
  ASSERT_EQ(f->panes().size(), 4);
  EXPECT_EQ(activeDoc()->views().size(), 4);
  View* first = frame()->activeView();
  frame()->runCommand(cmd::NextPane);
  EXPECT_NE(frame()->activeView(), first);
  frame()->runCommand(cmd::PrevPane);
  EXPECT_EQ(frame()->activeView(), first);
  frame()->runCommand(cmd::WindowSplit);
  EXPECT_EQ(f->panes().size(), 1);
  EXPECT_EQ(activeDoc()->views().size(), 1);
}

TEST_F(DocumentTest, ActivationPostsTheRefreshExceptOnceAfterADateEdit) {
  app->NewDocumentOfType(QStringLiteral("Portfolio"));
  // Messages left from creating the portfolio are handled before the count is taken; otherwise
  // they would be counted with the activation below.
  QApplication::processEvents();
  // The windows come in the order they were opened: frames[0] is the market system, frames[1] the
  // portfolio.
  const QList<ChildFrame*> frames = frame()->frames();
  int before = frame()->receivedCount(posted::RefreshDocUi);
  frame()->activateFrame(frames[0]);
  QApplication::processEvents();
  EXPECT_EQ(frame()->receivedCount(posted::RefreshDocUi), before + 1);
  // A date pick wrote a trade number into the toolbar: the next activation keeps it on show.
  QLineEdit* firstTrade = qobject_cast<ChartToolBar*>(frame()->chartToolBar())->firstTrade();
  const QString shown = firstTrade->text();
  firstTrade->setText(QStringLiteral("57"));
  // The flag is set directly in place of a date pick. The next activation uses it up: that one
  // posts no refresh, so 57 stays, and the one after posts again.
  frame()->m_bToolbarRangeEdited = true;
  before = frame()->receivedCount(posted::RefreshDocUi);
  frame()->activateFrame(frames[1]);
  QApplication::processEvents();
  EXPECT_EQ(frame()->receivedCount(posted::RefreshDocUi), before);
  EXPECT_EQ(firstTrade->text(), QStringLiteral("57"));
  // Only that once: the activation after it shows the document's own range again.
  frame()->activateFrame(frames[0]);
  QApplication::processEvents();
  EXPECT_EQ(frame()->receivedCount(posted::RefreshDocUi), before + 1);
  EXPECT_EQ(firstTrade->text(), shown);
}

TEST_F(DocumentTest, TheLastWindowOfAKindTakesItsResultsWindowsAlong) {
  app->NewDocumentOfType(QStringLiteral("MarketSystem"));
  app->NewDocumentOfType(QStringLiteral("Portfolio"));
  const QList<ChildFrame*> frames = frame()->frames();  // MarketSystem1, MarketSystem2, Portfolio1
  // The close messages are posted, so the events are handled before the counts are read. The
  // counts only grow: the first two belong to market systems, the last two to portfolios.
  auto received = [&] {
    QApplication::processEvents();
    return std::array<int, 4>{frame()->receivedCount(posted::CloseEquityTable),
                              frame()->receivedCount(posted::ClosePerfResults),
                              frame()->receivedCount(posted::ClosePortEquityTable),
                              frame()->receivedCount(posted::ClosePortResults)};
  };
  // The top market-system window of two: nothing closes, whatever the order of the windows.
  frame()->activateFrame(frames[1]);
  frames[1]->close();
  EXPECT_EQ(received(), (std::array<int, 4>{0, 0, 0, 0}));
  // Now the last market-system window closes, and both market-system messages go out although a
  // portfolio is still open.
  frames[0]->close();
  EXPECT_EQ(received(), (std::array<int, 4>{1, 1, 0, 0}));
  frames[2]->close();
  EXPECT_EQ(received(), (std::array<int, 4>{1, 1, 1, 1}));
}

TEST_F(DocumentTest, ShortcutKeysRunTheCommandsOfTheSetInUse) {
  frame()->activateWindow();
  // Qt runs a window's shortcuts only while that window is active, so the main window is made
  // active before the keys are sent.
  QApplication::setActiveWindow(frame());
  QApplication::processEvents();
  QTest::keyClick(frame(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
  QApplication::processEvents();
  EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("MarketSystem1"), QStringLiteral("Portfolio1")}));
  // F6 moves between the panes of a split window.
  frame()->runCommand(cmd::WindowSplit);
  View* first = frame()->activeView();
  QTest::keyClick(frame(), Qt::Key_F6);
  EXPECT_NE(frame()->activeView(), first);
  QTest::keyClick(frame(), Qt::Key_F6, Qt::ShiftModifier);
  EXPECT_EQ(frame()->activeView(), first);
  // A busy document's Save does not run from its key.
  auto* port = static_cast<PortfolioDocument*>(activeDoc());
  port->setModifiedFlag(true);
  frame()->updateCommandUi();
  // Set after the update, so the action still looks enabled when the key arrives. The path stays
  // empty, which shows that the untitled portfolio was not saved.
  port->m_portfolio.m_combined.Control().busy = 1;
  QTest::keyClick(frame(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(port->pathName().isEmpty());
  port->m_portfolio.m_combined.Control().busy = 0;
}

TEST_F(DocumentTest, WindowsDialogActivatesAndClosesWindows) {
  app->NewDocumentOfType(QStringLiteral("Portfolio"));
  app->NewDocumentOfType(QStringLiteral("MarketSystem"));
  const QList<ChildFrame*> frames = frame()->frames();
  dialogAnswers["WindowsDlg"] = [&](QDialog& d) {
    auto* list = d.findChild<QListWidget*>(QStringLiteral("windowList"));
    EXPECT_EQ(list->count(), 3);
    // The list starts on the active window, the one created last.
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("MarketSystem2"));
    // Rows follow the order of opening, so row 1 is Portfolio1. Closing it leaves two rows, and
    // row 0 is then MarketSystem1, the window that ends up active.
    list->setCurrentRow(1);
    d.findChild<QPushButton*>(QStringLiteral("closeWindows"))->click();
    EXPECT_EQ(list->count(), 2);
    list->setCurrentRow(0);
    d.findChild<QPushButton*>(QStringLiteral("activate"))->click();
    // The Activate button has set the dialog's result by now; it is passed on as it is.
    return d.result();
  };
  frame()->runCommand(cmd::WindowManager);
  EXPECT_EQ(windowTitles(), (QStringList{QStringLiteral("MarketSystem1"), QStringLiteral("MarketSystem2")}));
  EXPECT_EQ(frame()->activeFrame(), frames[0]);
}

TEST_F(DocumentTest, CustomizeShowsHidesAndResetsTheBars) {
  // Stores what the next Customize dialog should do and then runs the command that shows it. The
  // action is copied into the stored answer, which stays in the map after this call has returned.
  auto answer = [&](std::function<void(QDialog&)> act) {
    dialogAnswers["CustomizeDlg"] = [act](QDialog& d) {
      act(d);
      return int(QDialog::Accepted);
    };
    frame()->runCommand(cmd::ViewCustomize);
  };
  // Two bars are switched off and the chart toolbar is left alone, so the checks also show that
  // the others are not touched.
  answer([](QDialog& d) {
    d.findChild<QCheckBox*>(QStringLiteral("Main Toolbar"))->setChecked(false);
    d.findChild<QCheckBox*>(QStringLiteral("Performance Summary"))->setChecked(false);
  });
  EXPECT_TRUE(frame()->mainToolBar()->isHidden());
  EXPECT_TRUE(frame()->summaryPane()->isHidden());
  EXPECT_FALSE(frame()->chartToolBar()->isHidden());
  // The check mark of the menu item follows the bar only at an update, so one is made before it is
  // read.
  frame()->updateCommandUi();
  EXPECT_FALSE(frame()->action(cmd::ViewToolbar)->isChecked());
  answer([](QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("resetAll"))->click(); });
  EXPECT_FALSE(frame()->mainToolBar()->isHidden());
  EXPECT_FALSE(frame()->summaryPane()->isHidden());
}

TEST_F(DocumentTest, PrintSetupRunsOnTheSharedPrinter) {
  dialogAnswers["PrintSetup"] = [](QDialog& d) {
    auto* setup = qobject_cast<QPageSetupDialog*>(&d);
    EXPECT_TRUE(setup);
    EXPECT_EQ(setup->printer(), &SharedPrinter());
    return int(QDialog::Accepted);
  };
  frame()->runCommand(cmd::FilePrintSetup);
  // The checks inside the answer run only if the dialog appears, so its single showing is checked
  // here too.
  EXPECT_EQ(std::count(shownDialogs.begin(), shownDialogs.end(), "PrintSetup"), 1);
}

TEST_F(DocumentTest, FileOpenTakesPathsAsChosenAndACancelledLayoutOpensNothing) {
  // A leading blank belongs to a Linux file name.
  const QString a = writeMarketSystem(QStringLiteral(" a.qvx"));
  const QString t = writeBytes(QStringLiteral("t.csv"), "x\n");
  ui.scriptFilesChoice(std::vector<std::string>{a.toStdString()});
  frame()->runCommand(cmd::FileOpen);
  EXPECT_EQ(activeDoc()->pathName(), a);
  EXPECT_EQ(ui.fileChoices.back().title, "Open Market Systems, Portfolios, or Trade Files");
  // A cancelled choice of files opens nothing: there are still two windows, MarketSystem1 and the
  // file with the leading blank.
  ui.scriptFilesChoice(std::nullopt);
  frame()->runCommand(cmd::FileOpen);
  EXPECT_EQ(frame()->frames().size(), 2);

  // A cancelled layout reads nothing and opens nothing: no window, no file, no recent name,
  // however often the same file is chosen.
  const std::size_t asked = ui.formatRequests.size();
  for (int i = 0; i < 2; ++i) {
    ui.scriptFilesChoice(std::vector<std::string>{t.toStdString()});
    ui.scriptTradeFileFormat(std::nullopt);
    frame()->runCommand(cmd::FileOpen);
  }
  // One request for each attempt: the first cancelled layout is not remembered, so the second
  // choice of the same file asks again.
  EXPECT_EQ(ui.formatRequests.size(), asked + 2);
  EXPECT_EQ(ui.formatRequests.back().path, t.toStdString());
  EXPECT_EQ(frame()->frames().size(), 2);
  EXPECT_EQ(activeDoc()->pathName(), a);
  // A document for the trades would stand beside them as t.qvx. It must not exist, and the recent
  // list must still begin with the document opened before.
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("t.qvx"))));
  EXPECT_EQ(app->docManager().recentFiles().paths().front(), a);
}

TEST_F(DocumentTest, AboutAndGettingStartedOpenTheirWindows) {
  frame()->runCommand(cmd::AppAbout);
  frame()->runCommand(cmd::HelpGettingStarted);
  EXPECT_EQ(shownDialogs, (std::vector<std::string>{"CAboutDlg", "IntroHelpDlg"}));
  // The welcome window's setting is taken back only when it is closed with OK.
  frame()->m_nStartHelp = 1;
  frame()->runCommand(cmd::HelpGettingStarted);
  EXPECT_EQ(frame()->m_nStartHelp, 1);
}
