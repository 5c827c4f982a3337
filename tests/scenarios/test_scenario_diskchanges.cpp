// A trade file that another program keeps appending to while its document is open in QVX, as
// a trading platform does with closed trades: a save asks before it writes over the new trades,
// and automatic reload, once switched on, picks them up within its period.
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTableView>
#include <QTemporaryDir>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "app/analysisdocument.h"
#include "app/charttoolbar.h"
#include "app/documentwindow.h"
#include "app/mainwindow.h"
#include "app/portfoliodocument.h"
#include "framework/document.h"
#include "platform/atomicfile.h"
#include "platform/largebuffer.h"
#include "platform/filefingerprint.h"
#include "platform/filesnapshot.h"
#include "scenarios/scenario.h"
#include "support/appendingprocess.h"
#include "support/platformtrades.h"

namespace scenario {
namespace {

using testdata::kNewTrades;

class DiskChanges : public Scenario {
 protected:
  // The example document opened as its user does, with its trade file beside it.
  void openExample() {
    ASSERT_TRUE(start({example(QStringLiteral("es-futures.qvx"))}));
    Settle(100);
    tradeFile = path(QStringLiteral("es-futures-default.csv"));
    tradesBefore = tradesShown();
    ASSERT_GT(tradesBefore, 0);
  }
  // The trading platform adds its closed trades to the end of the file.
  void platformAppends() {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(kNewTrades);
  }
  // In the trade list, the first trade deleted `count` times, then `meanwhile`, then OK.
  void deleteFirstTrades(int count, const std::function<void()>& meanwhile = {}) {
    modals.expect(QStringLiteral("EditAddDialog"), [count, meanwhile](QWidget& d) {
      auto* table = d.findChild<QTableView*>(QStringLiteral("tradeTable"));
      ASSERT_TRUE(table);
      for (int i = 0; i < count; ++i) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 1)).center());
        Click(d, QStringLiteral("Delete Trade"));
      }
      if (meanwhile) meanwhile();
      Click(d, QStringLiteral("OK"));
    });
    press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
    ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  }
  // The reload timer's next expiry, made to happen now.
  void nextReloadTick() {
    auto* doc = qobject_cast<AnalysisDocument*>(activeWindow()->document());
    ASSERT_TRUE(doc);
    doc->m_recalc->OnReloadTick();
    Settle(200);
  }
  // Ctrl+S, and the note that another program wrote the file while it was saved; empty when
  // none showed.
  QString saveToldOfAnotherProgram() {
    QString note;
    modals.expect(QStringLiteral("by another program since QVX read it"), [&note](QWidget& d) {
      note = Describe(d);
      Click(d, QStringLiteral("OK"));
    });
    press(QKeySequence::Save);
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    return note;
  }
  // Ctrl+S, with `answer` clicked in the box that shows `shown`: what the box said.
  QString saveAnswering(const QString& shown, const QString& answer) {
    QString said;
    modals.expect(shown, [&said, answer](QWidget& d) {
      said = Describe(d);
      Click(d, answer);
    });
    press(QKeySequence::Save);
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    return said;
  }
  int tradesShown() const { return summaryValue(QStringLiteral("Number of Trades:")).remove(QLatin1Char(',')).toInt(); }
  QByteArray bytesOf(const QString& file) const {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The one copy of the trades saved beside the trade file, with its folder; empty when there is
  // not exactly one.
  QString copyBeside() const {
    const QStringList beside =
        QDir(QFileInfo(tradeFile).path()).entryList(QDir::Files).filter(QStringLiteral("es-futures-default_"));
    return beside.size() == 1 ? QFileInfo(tradeFile).dir().filePath(beside.front()) : QString();
  }
  int linesOf(const QString& file) const {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return static_cast<int>(f.readAll().count('\n'));
  }

  QString tradeFile;
  int tradesBefore = 0;
};

}  // namespace

// The user starts QVX from a shell in another system's folder, whose trade file has the same
// name as the one the document names without a folder: the document still shows its own trades.
TEST_F(DiskChanges, ADocumentReadsTheTradeFileBesideItNotTheSameNameInTheWorkingFolder) {
  QTemporaryDir shell;
  ASSERT_TRUE(shell.isValid());
  QFile other(shell.filePath(QStringLiteral("es-futures-default.csv")));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write(kNewTrades);
  other.close();
  const QString workingBefore = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(shell.path()));
  const QString document = example(QStringLiteral("es-futures.qvx"));
  const bool started = start({document});
  Settle(100);
  const int shown = tradesShown();
  QDir::setCurrent(workingBefore);
  ASSERT_TRUE(started);
  EXPECT_EQ(shown, 302);
}

// Lines the platform appended are its trades, not a version of the file to choose against the
// edit: the save joins them. The file is the platform's, which may write its own version over
// anything QVX puts there: the edited list goes beside it, and one question says both.
TEST_F(DiskChanges, SavingAnEditJoinsTheTradesAppendedOutsideAndPutsTheEditsBeside) {
  openExample();
  const int linesBefore = linesOf(tradeFile);
  platformAppends();
  const QByteArray theirs = bytesOf(tradeFile);
  // The user deletes a trade in the trade list: the trades are to be written back.
  deleteFirstTrades(1);
  ASSERT_TRUE(activeWindow()->document()->isModified());

  const QString question = saveAnswering(QStringLiteral("so QVX did not write to it"), QStringLiteral("Yes"));
  EXPECT_TRUE(question.contains(QStringLiteral("5 trades were added to"))) << question.toStdString();
  EXPECT_TRUE(question.contains(tradeFile + QStringLiteral(" was changed by another program since QVX read it")))
      << question.toStdString();
  EXPECT_EQ(bytesOf(tradeFile), theirs);
  const QString edited = copyBeside();
  ASSERT_FALSE(edited.isEmpty());
  EXPECT_TRUE(question.contains(edited)) << question.toStdString();
  EXPECT_EQ(linesOf(edited), linesBefore - 1 + 5);
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 1 + 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  EXPECT_FALSE(activeWindow()->document()->isModified());
  // Settled: the document reads its copy, and the next edit saves into it without a box.
  deleteFirstTrades(1);
  press(QKeySequence::Save);
  Settle(200);
  EXPECT_FALSE(activeWindow()->document()->isModified());
  EXPECT_EQ(linesOf(edited), linesBefore - 2 + 5);
  EXPECT_EQ(bytesOf(tradeFile), theirs);
}

// The platform appends while the save writes the trade file: the hook runs once the new content
// is complete, right before it replaces the file, so the append lands there on every run. The
// file is left to the platform; its trades join the document's, which go beside it.
TEST_F(DiskChanges, TradesAppendedWhileTheSaveWritesJoinTheDocumentsWhichGoBeside) {
  openExample();
  const int linesBefore = linesOf(tradeFile);
  deleteFirstTrades(1);
  bool appended = false;
  platform::setBeforeReplaceHook([&](const std::string& target) {
    if (appended || QString::fromStdString(target) != tradeFile) return;
    appended = true;
    platformAppends();
  });
  const QString question = saveAnswering(QStringLiteral("so QVX did not write to it"), QStringLiteral("No"));
  platform::setBeforeReplaceHook({});
  EXPECT_TRUE(appended);
  EXPECT_TRUE(question.contains(QStringLiteral("5 trades were added to"))) << question.toStdString();
  // Neither the file nor the document lost the platform's trades, and the edit is beside.
  EXPECT_EQ(linesOf(tradeFile), linesBefore + 5);
  EXPECT_EQ(linesOf(copyBeside()), linesBefore - 1 + 5);
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 1 + 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  EXPECT_FALSE(activeWindow()->document()->isModified());
}

// The platform opens its trade file once and appends every closed trade through that handle.
// Two trades, a deletion and a save: the platform's file stays exactly as the platform wrote it,
// and the edited list, the two trades joined, is in a file beside it that one question names.
// The document goes on reading the platform's file: three more trades, the next reload tick, and
// every trade the platform wrote shows, once.
TEST_F(DiskChanges, ATradeFileThePlatformKeepsOpenIsLeftToItAndTheEditsGoBesideIt) {
  openExample();
  QFile original(tradeFile);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  const QList<QByteArray> trades = QByteArray(kNewTrades).split('\n');
  testsupport::AppendingProcess platformProcess(tradeFile.toStdString(), O_WRONLY | O_APPEND);
  ASSERT_TRUE(platformProcess.isOpen());
  const QByteArray two = trades[0] + '\n' + trades[1] + '\n';
  ASSERT_TRUE(platformProcess.append(two.toStdString()));
  deleteFirstTrades(1);

  // One message: the trades that joined, why QVX did not write the file, and where the edits are.
  const QString question = saveAnswering(QStringLiteral("is held open for writing by another program"), QStringLiteral("No"));
  EXPECT_TRUE(question.contains(QStringLiteral("2 trades were added to"))) << question.toStdString();
  EXPECT_TRUE(question.contains(QStringLiteral("(process %1)").arg(platformProcess.pid())) ||
              question.contains(QStringLiteral(", process %1)").arg(platformProcess.pid())))
      << question.toStdString();
  QFile platformFile(tradeFile);
  ASSERT_TRUE(platformFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(platformFile.readAll(), before + two);
  platformFile.close();
  const QStringList beside =
      QDir(QFileInfo(tradeFile).path()).entryList(QDir::Files).filter(QStringLiteral("es-futures-default_"));
  ASSERT_EQ(beside.size(), 1) << beside.join(QLatin1Char(' ')).toStdString();
  const QString edited = QFileInfo(tradeFile).dir().filePath(beside.front());
  EXPECT_TRUE(question.contains(edited)) << question.toStdString();
  EXPECT_EQ(linesOf(edited), before.count('\n') - 1 + 2);
  EXPECT_FALSE(activeWindow()->document()->isModified());

  ASSERT_TRUE(platformProcess.append((trades[2] + '\n' + trades[3] + '\n' + trades[4] + '\n').toStdString()));
  // The first read of the platform's file, which lacks the deletion, adds no box to the save's
  // question, which said where the deletion is (an unexpected box fails the test).
  nextReloadTick();
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore + 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  EXPECT_EQ(linesOf(tradeFile), before.count('\n') + 5);
}

// The trade file begins with bytes that are no text as the document opens (a platform writing it
// anew, a disk gone bad): the opening says so and opens the document without trades. A trade
// added then and Ctrl+S: the file the document never read is left whole, the one question says
// it was not read and is kept, and the trade is in the file beside it that the question names.
TEST_F(DiskChanges, ADocumentOpenedWithoutItsTradesSavesAnAddedTradeBesideTheFileItNeverRead) {
  const QString document = example(QStringLiteral("es-futures.qvx"));
  tradeFile = path(QStringLiteral("es-futures-default.csv"));
  QByteArray unread;
  {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    unread = QByteArray(300, '\0') + f.readAll().mid(300);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(unread.left(300)), 300);
  }
  QStringList opening;
  modals.answerOthers([&opening](QWidget& d) {
    opening << Describe(d);
    if (d.inherits("QFileDialog"))
      static_cast<QDialog&>(d).reject();
    else
      Click(d, QStringLiteral("OK"));
  });
  ASSERT_TRUE(start({document}));
  Settle(100);
  modals.answerOthers({});
  ASSERT_TRUE(opening.join(QLatin1Char('\n')).contains(QStringLiteral("Opening QVX file without trades.")))
      << opening.join(QLatin1Char('\n')).toStdString();
  ASSERT_EQ(tradesShown(), 0);

  modals.expect(QStringLiteral("EditAddDialog"), [this](QWidget& d) {
    modals.expect(QStringLiteral("EditTradeDialog"), [](QWidget& trade) {
      TypeInto(trade.findChild<QLineEdit*>(QStringLiteral("profitLossEdit")), QStringLiteral("150"));
      Click(trade, QStringLiteral("saveButton"));
    });
    Click(d, QStringLiteral("addButton"));
    Click(d, QStringLiteral("OK"));
  });
  press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);
  ASSERT_EQ(tradesShown(), 1);

  const QString question = saveAnswering(QStringLiteral("was not read when the document opened"), QStringLiteral("OK"));
  EXPECT_TRUE(question.contains(QStringLiteral("it is kept as it is"))) << question.toStdString();
  QFile platformFile(tradeFile);
  ASSERT_TRUE(platformFile.open(QIODevice::ReadOnly));
  EXPECT_TRUE(platformFile.readAll() == unread) << "the file the document never read was written";
  const QStringList beside =
      QDir(QFileInfo(tradeFile).path()).entryList(QDir::Files).filter(QStringLiteral("es-futures-default_"));
  ASSERT_EQ(beside.size(), 1) << beside.join(QLatin1Char(' ')).toStdString();
  const QString edited = QFileInfo(tradeFile).dir().filePath(beside.front());
  EXPECT_TRUE(question.contains(edited)) << question.toStdString();
  QFile copy(edited);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  const QByteArray added = copy.readAll();
  EXPECT_EQ(added.count('\n'), 1);
  EXPECT_TRUE(added.contains("150")) << added.toStdString();
}

// The platform keeps its file open; an edit is saved beside it and the user answers Yes: the
// document reads the copy from now on. The reload ticks after that save read nothing new, and
// the document has nothing left to save, so closing it asks nothing.
TEST_F(DiskChanges, AfterYesToTheCopyBesideThePlatformsFileNothingIsLeftToSave) {
  openExample();
  testsupport::AppendingProcess platformProcess(tradeFile.toStdString(), O_WRONLY | O_APPEND);
  ASSERT_TRUE(platformProcess.isOpen());
  deleteFirstTrades(1);
  modals.expect(QStringLiteral("is held open for writing by another program"),
                [](QWidget& d) { Click(d, QStringLiteral("Yes")); });
  press(QKeySequence::Save);
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_FALSE(activeWindow()->document()->isModified());
  nextReloadTick();
  nextReloadTick();
  EXPECT_FALSE(activeWindow()->document()->isModified());
  EXPECT_EQ(tradesShown(), tradesBefore - 1);
}

// The platform keeps its file open and appends two trades; the user deletes the first trade,
// saves, and reads the copy beside from then on. The two trades joined the document's as it was
// saved: the range, which reached the last trade, takes them in, in the summary and on the chart
// toolbar, and a Recalculate of the range the toolbar shows keeps them.
TEST_F(DiskChanges, TradesJoinedOnASaveBesideTheFileJoinTheRangeThatReachedTheLastTrade) {
  openExample();
  auto* bar = qobject_cast<ChartToolBar*>(frame()->chartToolBar());
  ASSERT_TRUE(bar);
  const int lastBefore = bar->lastTrade()->text().toInt();
  ASSERT_GT(lastBefore, 0);
  testsupport::AppendingProcess platformProcess(tradeFile.toStdString(), O_WRONLY | O_APPEND);
  ASSERT_TRUE(platformProcess.isOpen());
  const QList<QByteArray> trades = QByteArray(kNewTrades).split('\n');
  ASSERT_TRUE(platformProcess.append((trades[0] + '\n' + trades[1] + '\n').toStdString()));
  deleteFirstTrades(1);

  const QString question = saveAnswering(QStringLiteral("is held open for writing by another program"), QStringLiteral("Yes"));
  EXPECT_TRUE(question.contains(QStringLiteral("2 trades were added to"))) << question.toStdString();
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 1 + 2; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  EXPECT_EQ(bar->lastTrade()->text().toInt(), lastBefore - 1 + 2);
  QToolButton* recalculate = bar->recalculate();
  ASSERT_TRUE(recalculate);
  recalculate->click();
  Settle(200);
  EXPECT_EQ(tradesShown(), tradesBefore - 1 + 2);
  EXPECT_EQ(bar->lastTrade()->text().toInt(), lastBefore - 1 + 2);
}

// The platform writes its trade file under a second name (a hard link). A deletion and a save:
// the question says why QVX did not write into the file, the link still leads both names to the
// one file, which holds what it held, and the edited list is in the file beside it the question
// names.
TEST_F(DiskChanges, ATradeFileWithASecondNameIsLeftWholeAndTheEditsGoBesideIt) {
  openExample();
  QFile original(tradeFile);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  const std::string platformName = path(QStringLiteral("platform-trades.csv")).toStdString();
  ASSERT_EQ(::link(tradeFile.toStdString().c_str(), platformName.c_str()), 0);
  deleteFirstTrades(1);
  const QString question = saveAnswering(QStringLiteral("has another name (a hard link)"), QStringLiteral("No"));
  QFile platformFile(tradeFile);
  ASSERT_TRUE(platformFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(platformFile.readAll(), before);
  struct stat named {}, platformSide {};
  ASSERT_EQ(::stat(tradeFile.toStdString().c_str(), &named), 0);
  ASSERT_EQ(::stat(platformName.c_str(), &platformSide), 0);
  EXPECT_EQ(named.st_ino, platformSide.st_ino);
  EXPECT_EQ(named.st_nlink, 2u);
  const QStringList beside =
      QDir(QFileInfo(tradeFile).path()).entryList(QDir::Files).filter(QStringLiteral("es-futures-default_"));
  ASSERT_EQ(beside.size(), 1) << beside.join(QLatin1Char(' ')).toStdString();
  const QString edited = QFileInfo(tradeFile).dir().filePath(beside.front());
  EXPECT_TRUE(question.contains(edited)) << question.toStdString();
  EXPECT_EQ(linesOf(edited), before.count('\n') - 1);
  EXPECT_FALSE(activeWindow()->document()->isModified());
}

// The platform starts its file anew: empty for a moment, then its trades again with a new one.
// The reload tick in between shows no message and keeps the trades shown; the next one reads them.
TEST_F(DiskChanges, AReloadTickWhileThePlatformStartsItsFileAnewSaysNothing) {
  openExample();
  QFile f(tradeFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray trades = f.readAll();
  f.close();
  ASSERT_TRUE(f.resize(0));
  nextReloadTick();
  EXPECT_EQ(tradesShown(), tradesBefore);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
  f.write(trades + QByteArray(kNewTrades).split('\n').front() + '\n');
  f.close();
  nextReloadTick();
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore + 1; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
}

// The trade list opened and closed with OK, nothing changed in it: the document is as it was,
// and a save leaves the trade file alone.
TEST_F(DiskChanges, TheTradeListTakenWithoutAChangeChangesNothing) {
  openExample();
  press(QKeySequence::Save);
  Settle(200);
  ASSERT_FALSE(activeWindow()->document()->isModified());
  const QDateTime written = QFileInfo(tradeFile).lastModified();
  modals.expect(QStringLiteral("EditAddDialog"), [](QWidget& d) { Click(d, QStringLiteral("OK")); });
  press(QKeySequence(QStringLiteral("Ctrl+Alt+E")));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(100);
  EXPECT_FALSE(activeWindow()->document()->isModified());
  press(QKeySequence::Save);
  Settle(200);
  EXPECT_EQ(QFileInfo(tradeFile).lastModified(), written);
}

// The platform writes its whole list with a new trade to a file of its own and renames it over
// the trade file in the instant between the save's last look and its swap: the hook runs in that
// instant on every run. The file then is not the one the document read: QVX writes nothing over
// it, and the edited trades, with the new one joined, go to a new file beside it, which the one
// question names.
TEST_F(DiskChanges, ATradeFileRenamedIntoPlaceJustBeforeTheSaveIsLeftAsThePlatformMadeIt) {
  openExample();
  const int linesBefore = linesOf(tradeFile);
  QByteArray theirs;
  {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    theirs = f.readAll() + QByteArray(kNewTrades).split('\n').front() + '\n';
  }
  deleteFirstTrades(1);
  bool renamed = false;
  platform::setAfterLastLookHook([&](const std::string& target) {
    if (renamed || QString::fromStdString(target) != tradeFile) return;
    QFile f(tradeFile + QStringLiteral(".platform"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(theirs);
    f.close();
    renamed = std::rename(f.fileName().toLocal8Bit().constData(), target.c_str()) == 0;
  });
  const QString note = saveAnswering(QStringLiteral("so QVX did not write to it"), QStringLiteral("No"));
  platform::setAfterLastLookHook({});
  EXPECT_TRUE(renamed);
  EXPECT_TRUE(note.contains(QStringLiteral("was changed by another program since QVX read it"))) << note.toStdString();
  // Its file begins with what the document read: its new trade joined the document's.
  EXPECT_TRUE(note.contains(QStringLiteral("1 trade was added to"))) << note.toStdString();
  EXPECT_EQ(linesOf(tradeFile), linesBefore + 1);
  const QStringList copies =
      QDir(QFileInfo(tradeFile).path()).entryList(QDir::Files).filter(QStringLiteral("es-futures-default_"));
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(note.contains(copies.front())) << note.toStdString();
  EXPECT_EQ(linesOf(QFileInfo(tradeFile).path() + QLatin1Char('/') + copies.front()), linesBefore - 1 + 1);
  EXPECT_FALSE(activeWindow()->document()->isModified());
}

// The platform starts its file anew and is still writing its last line when the user saves an
// edit. Writing over the file would cut that line from the half the platform writes next, so the
// save asks nothing about writing over it: one message says the edits went beside the file,
// which stays as the platform wrote it (an unexpected box fails the test).
TEST_F(DiskChanges, AFileWrittenAnewWhoseLastLineIsUnfinishedIsLeftToThePlatformWithOneMessage) {
  openExample();
  const int linesBefore = linesOf(tradeFile);
  deleteFirstTrades(1);
  QByteArray theirs;
  {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray read = f.readAll();
    // Its last trade gone, and half of a new one.
    theirs = read.left(read.lastIndexOf('\n', read.size() - 2) + 1) + QByteArray(kNewTrades).left(20);
  }
  {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(theirs);
  }
  const QString note = saveAnswering(QStringLiteral("ends inside a line"), QStringLiteral("No"));
  QFile platformFile(tradeFile);
  ASSERT_TRUE(platformFile.open(QIODevice::ReadOnly));
  EXPECT_EQ(platformFile.readAll(), theirs);
  const QStringList copies =
      QDir(QFileInfo(tradeFile).path()).entryList(QDir::Files).filter(QStringLiteral("es-futures-default_"));
  ASSERT_EQ(copies.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(note.contains(copies.front())) << note.toStdString();
  EXPECT_EQ(linesOf(QFileInfo(tradeFile).path() + QLatin1Char('/') + copies.front()), linesBefore - 1);
  EXPECT_FALSE(activeWindow()->document()->isModified());
}

// The platform writes its file anew in place, the five trades it added since the document read
// it among what it writes, and is half done as the user saves: the save takes in the five as the
// platform finished them, not the first half of the new version and the rest of the old.
TEST_F(DiskChanges, ASaveDuringAnInPlaceRewriteTakesInTheTradesAsThePlatformFinishedThem) {
  openExample();
  QByteArray read;
  {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    read = f.readAll();
  }
  const QByteArray added(kNewTrades);
  QByteArray rewritten = added;
  rewritten.replace("500.00", "600.00");
  const qsizetype half = added.indexOf('\n', added.size() / 2) + 1;
  const auto writeInPlace = [this](const QByteArray& bytes) {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(bytes);
  };
  writeInPlace(read + added);
  deleteFirstTrades(1);
  // Half of the rewrite, the rest of the old version after it, as the save begins: the clock the
  // reads judge change times by stands at that moment, and the rest lands in the pause a read
  // makes before it looks again.
  writeInPlace(read + rewritten.left(half));
  struct stat halfWritten {};
  ASSERT_EQ(::stat(tradeFile.toLocal8Bit().constData(), &halfWritten), 0);
  bool landed = false;
  platform::setReadClockForTests([at = platform::changedNs(halfWritten)] { return at; }, [&] {
    if (!std::exchange(landed, true)) writeInPlace(read + rewritten);
  });
  const QString question = saveAnswering(QStringLiteral("so QVX did not write to it"), QStringLiteral("Yes"));
  platform::setReadClockForTests({}, {});
  EXPECT_TRUE(landed);
  EXPECT_TRUE(question.contains(QStringLiteral("5 trades were added to"))) << question.toStdString();
  // The first trade's 1,937.50 gone, and the rewritten five: 600 + 600 - 600 + 600 + 600.
  EXPECT_TRUE(WaitUntil([this] { return summaryValue(QStringLiteral("Net Profit:")) == QStringLiteral("$28,625.00"); },
                        3000))
      << summaryValue(QStringLiteral("Net Profit:")).toStdString();
  EXPECT_EQ(bytesOf(tradeFile), read + rewritten);
  EXPECT_EQ(linesOf(copyBeside()), read.count('\n') - 1 + 5);
}

TEST_F(DiskChanges, ReadingACutFileAgainSaysWhatIsDroppedAndKeepsTheDocumentsTrades) {
  openExample();
  const int linesBefore = linesOf(tradeFile);
  // Another program cuts the file to its first 100 lines.
  {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (int i = 0; i < 100; ++i) f.write(lines[i] + '\n');
  }
  deleteFirstTrades(1);
  const QString question = saveAnswering(QStringLiteral("Read it again before saving?"), QStringLiteral("Yes"));
  EXPECT_TRUE(question.contains(QStringLiteral("The file now holds 100 trades and the document %1: %2 of the "
                                               "document's trades are no longer in the file.")
                                    .arg(linesBefore - 1)
                                    .arg(linesBefore - 1 - 100)))
      << question.toStdString();
  // The copy the question names holds every trade the document had.
  const QStringList copies =
      QDir(QFileInfo(tradeFile).path()).entryList({QStringLiteral("es-futures-default_*.csv")}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(question.contains(copies.front())) << question.toStdString();
  EXPECT_EQ(linesOf(path(copies.front())), linesBefore - 1);
  EXPECT_EQ(linesOf(tradeFile), 100);
  EXPECT_FALSE(activeWindow()->document()->isModified());
}

// The trading platform writes its list anew, shorter, just as QVX has taken the trade file's
// bytes on opening the document. The document opens with the trades of the file as the platform
// left it, all of them and nothing else, and without a word: not with the lines it held before
// read into the new ones, and not refused as no text.
TEST_F(DiskChanges, ATradeFileWrittenAnewWhileTheDocumentOpensGivesItsTradesAsLeft) {
  const QString document = example(QStringLiteral("es-futures.qvx"));
  tradeFile = path(QStringLiteral("es-futures-default.csv"));
  QByteArray bytes;
  {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    bytes = f.readAll();
  }
  // Past its second page, at the end of a line inside the third.
  ASSERT_GT(bytes.size(), 12288);
  const qsizetype kept = bytes.lastIndexOf('\n', 10000) + 1;
  bool written = false;
  platform::SetFileReadHook([&](platform::FileReadStep step, const char* file) {
    std::error_code ec;
    if (written || step != platform::FileReadStep::BytesTaken ||
        !std::filesystem::equivalent(file, tradeFile.toStdString(), ec))
      return;
    written = true;
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(kept));
  });
  const bool started = start({document});
  platform::SetFileReadHook({});
  ASSERT_TRUE(started);
  Settle(100);
  ASSERT_TRUE(written);
  // Its trades, the fees (trade type 1 in the last field) left out as the summary counts them.
  int regular = 0;
  for (const QByteArray& line : bytes.left(kept).split('\n'))
    regular += line.trimmed().endsWith(",0") ? 1 : 0;
  EXPECT_EQ(tradesShown(), regular);
}

TEST_F(DiskChanges, AutomaticReloadSwitchedOnPicksUpAppendedTradesWithinItsPeriod) {
  openExample();
  switchOnAutomaticReload(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"));
  platformAppends();
  // Within its period of a second, and no other command in between.
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore + 5; }, 4000))
      << "the summary still shows " << tradesShown() << " trades";
}

TEST_F(DiskChanges, AutomaticReloadNeverDropsTradesDeletedAndNotYetSaved) {
  openExample();
  // Hourly: the ticks below are the ones the scenario makes happen.
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
  const int linesBefore = linesOf(tradeFile);
  deleteFirstTrades(2);
  ASSERT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 2; }, 3000));

  // The file did not change: the ticks leave the deletions alone, and the save writes them.
  nextReloadTick();
  nextReloadTick();
  EXPECT_EQ(tradesShown(), tradesBefore - 2);
  ASSERT_TRUE(activeWindow()->document()->isModified());
  press(QKeySequence::Save);
  Settle(200);
  EXPECT_FALSE(activeWindow()->document()->isModified());
  EXPECT_EQ(linesOf(tradeFile), linesBefore - 2);

  // Another deletion, and the platform appends: asked once, the new trades join the deletion.
  deleteFirstTrades(1);
  platformAppends();
  QString question;
  modals.expect(QStringLiteral("trades were added to it"), [&question](QWidget& d) {
    question = Describe(d);
    Click(d, QStringLiteral("Yes"));
  });
  nextReloadTick();
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_TRUE(question.contains(tradeFile)) << question.toStdString();
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 3 + 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  nextReloadTick();
  EXPECT_EQ(tradesShown(), tradesBefore - 3 + 5);
  press(QKeySequence::Save);
  Settle(200);
  EXPECT_FALSE(activeWindow()->document()->isModified());
  EXPECT_EQ(linesOf(tradeFile), linesBefore - 3 + 5);
}

// The reload timer ticks while the trade list is open and the platform has just appended: the
// list the user takes with OK is the one shown, and the appended trades are not lost under it.
TEST_F(DiskChanges, TradesAppendedWhileTheTradeListIsOpenSurviveOkAndSave) {
  openExample();
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
  const int linesBefore = linesOf(tradeFile);
  bool ticked = false;
  deleteFirstTrades(1, [this, &ticked] {
    platformAppends();
    auto* doc = qobject_cast<AnalysisDocument*>(activeWindow()->document());
    ASSERT_TRUE(doc);
    doc->m_recalc->OnReloadTick();
    Settle(200);
    ticked = true;
    // Once the list has closed, the reload asks about the appended trades.
    modals.expect(QStringLiteral("trades were added to it"), [](QWidget& d) { Click(d, QStringLiteral("Yes")); });
  });
  ASSERT_TRUE(ticked);
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }, 3000)) << "the appended trades were not asked about";
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 1 + 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  press(QKeySequence::Save);
  Settle(200);
  EXPECT_FALSE(activeWindow()->document()->isModified());
  EXPECT_EQ(linesOf(tradeFile), linesBefore - 1 + 5);
}

// Reload From File (Alt+R) with a deletion not yet saved asks first, and keeps the document's
// trades in the copy it names when the user reads the file again.
TEST_F(DiskChanges, ReloadFromFileAsksBeforeItDropsAnUnsavedDeletion) {
  openExample();
  const int linesBefore = linesOf(tradeFile);
  deleteFirstTrades(1);
  ASSERT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 1; }, 3000));

  modals.expect(QStringLiteral("again? The unsaved changes to the trades are then dropped"),
                [](QWidget& d) { Click(d, QStringLiteral("No")); });
  press(QKeySequence(QStringLiteral("Alt+R")));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }, 3000)) << "Reload From File did not ask";
  EXPECT_EQ(tradesShown(), tradesBefore - 1);
  EXPECT_TRUE(activeWindow()->document()->isModified());

  QString question;
  modals.expect(QStringLiteral("again? The unsaved changes to the trades are then dropped"), [&question](QWidget& d) {
    question = Describe(d);
    Click(d, QStringLiteral("Yes"));
  });
  press(QKeySequence(QStringLiteral("Alt+R")));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }, 3000));
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore; }, 3000));
  const QStringList copies =
      QDir(QFileInfo(tradeFile).path()).entryList({QStringLiteral("es-futures-default_*.csv")}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(question.contains(copies.front())) << question.toStdString();
  EXPECT_EQ(linesOf(path(copies.front())), linesBefore - 1);
}

// A platform appending every few seconds beside unsaved edits: one question until the next save,
// whose answer holds; while the appended trades wait, the status bar says how many.
TEST_F(DiskChanges, AutomaticReloadAsksOnceBetweenSavesAndTheAnswerHolds) {
  openExample();
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
  deleteFirstTrades(1);
  platformAppends();
  modals.expect(QStringLiteral("trades were added to it"), [](QWidget& d) { Click(d, QStringLiteral("Yes")); });
  nextReloadTick();
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  // More appends: they join without another question (an unexpected box fails the test).
  for (int i = 0; i < 3; ++i) {
    platformAppends();
    nextReloadTick();
  }
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 1 + 4 * 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  press(QKeySequence::Save);
  Settle(200);
  ASSERT_FALSE(activeWindow()->document()->isModified());

  // After the save the next append is asked about again; left out, the later ones wait unasked.
  deleteFirstTrades(1);
  platformAppends();
  modals.expect(QStringLiteral("trades were added to it"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  nextReloadTick();
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  platformAppends();
  nextReloadTick();
  EXPECT_EQ(frame()->statusBar()->currentMessage(),
            QStringLiteral("10 trades added to %1 by another program wait for the next save.").arg(tradeFile));
  // The save adds them, as the question said; the file is the platform's, and its one box says
  // where the edits went instead.
  saveAnswering(QStringLiteral("so QVX did not write to it"), QStringLiteral("No"));
  EXPECT_FALSE(activeWindow()->document()->isModified());
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore - 2 + 6 * 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  EXPECT_EQ(frame()->statusBar()->currentMessage(), QString());
}

// The platform starts the file anew just while the question about its appended trades is open:
// no message says they could not be read; the next tick asks about the new file.
TEST_F(DiskChanges, AFileRewrittenWhileTheReloadAsksIsTakenUpAtTheNextTick) {
  openExample();
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
  deleteFirstTrades(1);
  platformAppends();
  modals.expect(QStringLiteral("trades were added to it"), [this](QWidget& d) {
    QFile f(tradeFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(kNewTrades);
    f.close();
    Click(d, QStringLiteral("Yes"));
  });
  nextReloadTick();
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  Settle(300);
  modals.expect(QStringLiteral("Read it again?"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  nextReloadTick();
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }, 3000));
  EXPECT_EQ(tradesShown(), tradesBefore - 1);
}

// A line in the trade file holds only the first part of a record, up to its exit date: its
// trade has no profit or loss, nor an exit price to make one of. The reload ticks every second on the file as it stands: the user hears of it once, not
// at every tick; a new state of the file (a trade added) is read and told of once more.
TEST_F(DiskChanges, AutomaticReloadTellsOfAFileOnceForEachStateOfIt) {
  openExample();
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
  const QByteArray record = QByteArray(kNewTrades).split('\n').front();
  QFile f(tradeFile);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write(record.left(record.indexOf(",\"4300.00\"")) + "\r\n");
  f.close();
  modals.answerOthers([](QWidget& d) { Click(d, QStringLiteral("OK")); });
  for (int tick = 0; tick < 4; ++tick) nextReloadTick();
  const auto undefined = [this] {
    return modals.answered().filter(QStringLiteral("Profit/loss undefined for one or more trades")).size();
  };
  EXPECT_EQ(undefined(), 1) << modals.answered().join(QLatin1Char('\n')).toStdString();
  const qsizetype boxes = modals.answered().size();
  platformAppends();
  for (int tick = 0; tick < 3; ++tick) nextReloadTick();
  EXPECT_EQ(undefined(), 2) << modals.answered().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(modals.answered().size(), 2 * boxes) << modals.answered().join(QLatin1Char('\n')).toStdString();
}

// The platform removes its trade file and writes it anew, again and again; or it holds the file
// open and writes a trade's line in two parts. No reload tick in between shows a box; the
// document keeps its trades, and reads the new ones once they are whole.
TEST_F(DiskChanges, AutomaticReloadSaysNothingOfAFileRemovedOrStillBeingWritten) {
  openExample();
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"));
  QFile f(tradeFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray contents = f.readAll();
  f.close();
  const QList<QByteArray> records = QByteArray(kNewTrades).split('\n');
  modals.answerOthers([](QWidget& d) { Click(d, QStringLiteral("OK")); });
  for (int removal = 0; removal < 3; ++removal) {
    ASSERT_TRUE(QFile::remove(tradeFile));
    nextReloadTick();
    EXPECT_EQ(tradesShown(), tradesBefore + removal);
    contents += records[removal] + '\n';
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents);
    f.close();
    nextReloadTick();
    EXPECT_TRUE(WaitUntil([&] { return tradesShown() == tradesBefore + removal + 1; }, 3000))
        << "the summary shows " << tradesShown() << " trades";
  }
  // Part of a line, a third of its fields, from a platform that holds the file open.
  testsupport::AppendingProcess platformProcess(tradeFile.toStdString(), O_WRONLY | O_APPEND);
  ASSERT_TRUE(platformProcess.isOpen());
  const QByteArray line = records[3] + '\n';
  ASSERT_TRUE(platformProcess.append(line.left(line.size() / 3).toStdString()));
  nextReloadTick();
  nextReloadTick();
  EXPECT_EQ(tradesShown(), tradesBefore + 3);
  ASSERT_TRUE(platformProcess.append(line.mid(line.size() / 3).toStdString()));
  nextReloadTick();
  EXPECT_TRUE(WaitUntil([this] { return tradesShown() == tradesBefore + 4; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
  EXPECT_EQ(modals.answered(), QStringList());
}

// A platform starts a member's trade file anew: for a moment it is empty. The timer opens no file
// chooser, the portfolio keeps the member's trades, says so once, and reads them when they are back.
TEST_F(DiskChanges, APortfolioMemberTradeFileEmptyForAMomentKeepsItsTradesAndOpensNoChooser) {
  ASSERT_TRUE(start({example(QStringLiteral("futures-portfolio.qvxport"))}));
  Settle(100);
  auto* doc = qobject_cast<PortfolioDocument*>(activeWindow()->document());
  ASSERT_TRUE(doc);
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("PortSetupDlg"),
                          QStringLiteral("Market Systems"));
  Settle(200);
  const int before = tradesShown();
  ASSERT_GT(before, 0);
  for (const MarketSystem& member : doc->m_portfolio.m_members)
    if (QString::fromStdString(member.DataSource().path).endsWith(QStringLiteral(".csv")))
      tradeFile = QString::fromStdString(member.DataSource().path);
  ASSERT_FALSE(tradeFile.isEmpty());
  QFile f(tradeFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray contents = f.readAll();
  f.close();
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.close();

  modals.expect(QStringLiteral("holds no trades for now"), [](QWidget& d) { Click(d, QStringLiteral("OK")); });
  nextReloadTick();
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }, 3000));
  nextReloadTick();
  EXPECT_EQ(tradesShown(), before);

  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(contents);
  f.write(kNewTrades);
  f.close();
  nextReloadTick();
  EXPECT_TRUE(WaitUntil([this, before] { return tradesShown() == before + 5; }, 3000))
      << "the summary shows " << tradesShown() << " trades";
}

// A platform rewrites a member's trade file again and again while the user opens the portfolio:
// one progress window, over the whole opening, names the file and says that another program is
// writing it. Escape there opens nothing and asks nothing; once the platform stops, the portfolio
// opens with every member's trades, and no box said the file was bad.
TEST_F(DiskChanges, APortfolioOpenedWhileAMemberTradeFileIsWrittenWaitsForItUnderOneWindow) {
  const QString portfolio = example(QStringLiteral("futures-portfolio.qvxport"));
  tradeFile = path(QStringLiteral("es-futures-default.csv"));
  const QByteArray bytes = bytesOf(tradeFile);
  const qsizetype at = bytes.indexOf("\"1937.50\"") + 4;
  ASSERT_GT(at, 4);
  ASSERT_TRUE(start());
  const QString waiting =
      QStringLiteral("es-futures-default.csv is being written by another program: QVX reads it once it stands still...");
  const qsizetype windowsBefore = documentWindows().size();
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape" : "waited for");
    std::set<QProgressDialog*> windowsShown;
    bool stopped = false;
    int rewrites = 0;
    platform::SetFileReadHook([&](platform::FileReadStep step, const char* file) {
      std::error_code ec;
      if ((stopped && !escape) || step != platform::FileReadStep::BytesTaken ||
          !std::filesystem::equivalent(file, tradeFile.toStdString(), ec))
        return;
      QProgressDialog* window = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible() && p->objectName() == QStringLiteral("progressDialog"))
          window = p;
      if (window) windowsShown.insert(window);
      // The platform writes on until the Escape is taken; without it, it stops now.
      if (window && window->labelText() == waiting && !stopped) {
        stopped = true;
        if (!escape) return;
        QTimer::singleShot(0, window, [window] { Keys(window, QKeySequence(Qt::Key_Escape)); });
      }
      ++rewrites;
      QFile f(tradeFile);
      if (f.open(QIODevice::ReadWrite) && f.seek(at)) f.write(rewrites % 2 ? "8" : "7");
    });
    modals.expect(QStringLiteral("QFileDialog"), [&](QWidget& d) { AnswerFileDialog(d, {portfolio}); });
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(200);
    platform::SetFileReadHook({});
    ASSERT_TRUE(stopped) << "the opening never said that the file is being written";
    EXPECT_GE(rewrites, 4);
    EXPECT_EQ(windowsShown.size(), 1u);
    if (escape) {
      EXPECT_EQ(documentWindows().size(), windowsBefore);
      continue;
    }
    ASSERT_TRUE(WaitUntil([&] { return documentWindows().size() == windowsBefore + 1; }));
    auto* doc = qobject_cast<PortfolioDocument*>(activeWindow()->document());
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->m_portfolio.m_memberCount, 2);
    for (const MarketSystem& member : doc->m_portfolio.m_members) {
      EXPECT_GT(member.m_sequence.m_tradeCount, 0) << member.DataSource().path;
      if (member.DataSource().path == tradeFile.toStdString()) {
        EXPECT_EQ(member.m_sequence.m_tradeCount, bytes.count('\n'));
      }
    }
  }
}

// A portfolio reloads its members automatically; the user moves one member's document away just
// while the reload reads the next member's trades. The next reload says that member could not be
// opened, rather than leaving it out unsaid.
TEST_F(DiskChanges, APortfolioMemberGoneWhileTheReloadReadsIsToldAtTheNextReload) {
  ASSERT_TRUE(start({example(QStringLiteral("futures-portfolio.qvxport"))}));
  Settle(100);
  auto* doc = qobject_cast<PortfolioDocument*>(activeWindow()->document());
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->m_portfolio.m_memberCount, 2);
  switchOnAutomaticReload(QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("PortSetupDlg"),
                          QStringLiteral("Market Systems"));
  const std::string first = doc->m_portfolio.m_memberPaths[0];
  const std::string secondTrades = doc->m_portfolio.m_members[1].DataSource().path;
  bool moved = false;
  platform::SetFileReadHook([&](platform::FileReadStep step, const char* file) {
    if (moved || step != platform::FileReadStep::BytesTaken || file != secondTrades) return;
    moved = QFile::rename(QString::fromStdString(first), QString::fromStdString(first + ".away"));
  });
  nextReloadTick();
  platform::SetFileReadHook({});
  ASSERT_TRUE(moved);

  QString told;
  modals.expect(QStringLiteral("could not be opened"), [&told](QWidget& d) {
    told = Describe(d);
    Click(d, QStringLiteral("OK"));
  });
  nextReloadTick();
  EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }, 3000)) << "the reload left the member out unsaid";
  EXPECT_TRUE(told.contains(QString::fromStdString(first))) << told.toStdString();
  modals.failUnfinished();
}

}  // namespace scenario
