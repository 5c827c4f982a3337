// A document that another QVX process holds open: opening it names who holds it and offers to
// open it read-only, which never saves over the file; a lock left by a process that ended is
// taken over without a word; and the lock goes with the document.
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

#include "app/mainwindow.h"
#include "framework/childframe.h"
#include "framework/document.h"
#include "platform/documentlock.h"
#include "scenarios/scenario.h"
#include "support/otherprocess.h"

namespace scenario {
namespace {

class DocumentLocks : public Scenario {
 protected:
  QByteArray hashOf(const QString& file) const {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }
  QString lockFile(const QString& document) const {
    return QString::fromStdString(platform::lockFilePath(document.toStdString()));
  }
  std::optional<platform::LockOwner> lockOwner(const QString& document) const {
    QFile f(lockFile(document));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return platform::parseLockFileText(f.readAll().toStdString());
  }
  // The user opens the document through File > Open; `question` answers the lock's question.
  void openThroughMenu(const QString& file, ModalScript::Action question = {}) {
    modals.expect(QStringLiteral("QFileDialog"), [file](QWidget& d) { AnswerFileDialog(d, {file}); });
    if (question) modals.expect(QStringLiteral("is already open in QVX"), question);
    chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")});
    EXPECT_TRUE(WaitUntil([this] { return modals.finished(); }));
    Settle(100);
  }
};

}  // namespace

TEST_F(DocumentLocks, AnotherProcessHoldingTheDocumentIsNamedAndReadOnlyNeverSavesOverIt) {
  const QString document = example(QStringLiteral("es-futures.qvx"));
  testsupport::OtherProcess other;
  const std::optional<platform::LockOwner> owner = platform::localProcessAsOwner(other.pid());
  ASSERT_TRUE(owner);
  testsupport::WriteLockOf(document.toStdString(), *owner);
  const QByteArray before = hashOf(document);

  QString question;
  modals.expect(QStringLiteral("is already open in QVX"), [&question](QWidget& d) {
    question = Describe(d);
    Click(d, QStringLiteral("Yes"));
  });
  ASSERT_TRUE(start({document}));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  for (const QString& part : {QString::fromStdString(owner->user), QString::fromStdString(owner->host),
                              QStringLiteral("process %1").arg(other.pid())})
    EXPECT_TRUE(question.contains(part)) << question.toStdString() << " does not name " << part.toStdString();
  ASSERT_TRUE(activeWindow());
  EXPECT_TRUE(activeWindow()->windowTitle().contains(QStringLiteral("Read-Only")))
      << activeWindow()->windowTitle().toStdString();

  // An edit, then Save: refused, Save As offered and declined; the file stays the other's.
  modals.expect(QStringLiteral("SetupDialog"), [](QWidget& d) {
    ShowPage(d, QStringLiteral("Account Settings"));
    TypeInto(d.findChild<QWidget*>(QStringLiteral("amountEdit")), QStringLiteral("750"));
    Click(d, QStringLiteral("OK"));
  });
  press(QKeySequence(Qt::Key_F2));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  ASSERT_TRUE(activeWindow()->document()->isModified());
  modals.expect(QStringLiteral("was opened read-only"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  press(QKeySequence::Save);
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_EQ(hashOf(document), before);
  EXPECT_TRUE(activeWindow()->document()->isModified());

  // Closing without saving leaves the other process's lock where it is.
  modals.expect(QStringLiteral("Save changes"), [](QWidget& d) { Click(d, QStringLiteral("No")); });
  quit();
  EXPECT_EQ(hashOf(document), before);
  ASSERT_TRUE(lockOwner(document));
  EXPECT_EQ(lockOwner(document)->pid, other.pid());
}

TEST_F(DocumentLocks, ALockLeftByAnEndedProcessDoesNotBlockAndTheLockGoesWithTheDocument) {
  const QString document = example(QStringLiteral("es-futures.qvx"));
  testsupport::WriteLockOf(document.toStdString(), testsupport::EndedOwner());
  // No question: a modal window nobody expects fails the scenario.
  ASSERT_TRUE(start({document}));
  ASSERT_TRUE(activeWindow());
  EXPECT_FALSE(activeWindow()->windowTitle().contains(QStringLiteral("Read-Only")));
  ASSERT_TRUE(lockOwner(document));
  EXPECT_EQ(lockOwner(document)->pid, ::getpid());

  // Save As moves the lock to the new file.
  const QString copy = path(QStringLiteral("es-copy.qvx"));
  modals.expect(QStringLiteral("Keep current file of trades"), [](QWidget& d) { Click(d, QStringLiteral("Yes")); });
  modals.expect(QStringLiteral("QFileDialog"), [copy](QWidget& d) { AnswerFileDialog(d, {copy}); });
  chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")});
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_FALSE(QFile::exists(lockFile(document)));
  ASSERT_TRUE(lockOwner(copy));
  EXPECT_EQ(lockOwner(copy)->pid, ::getpid());

  // The program ends: no lock is left behind.
  quit();
  EXPECT_FALSE(QFile::exists(lockFile(copy)));
}

TEST_F(DocumentLocks, ASecondProgramIsToldWhileTheFirstRunsAndNotOnceItIsGone) {
  const QString document = example(QStringLiteral("es-futures.qvx"));
  // The first program, started as the user starts it, with a profile of its own.
  QProcess first;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString home = path(QStringLiteral("first-home"));
  env.insert(QStringLiteral("HOME"), home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(QVX_PROGRAM), {document});
  ASSERT_TRUE(first.waitForStarted(10000));
  const auto firstHolds = [&] {
    const auto owner = lockOwner(document);
    return owner && owner->pid == first.processId();
  };
  ASSERT_TRUE(WaitUntil(firstHolds, 20000)) << "the first program took no lock";

  ASSERT_TRUE(start());
  QString question;
  openThroughMenu(document, [&question](QWidget& d) {
    question = Describe(d);
    Click(d, QStringLiteral("Cancel"));
  });
  EXPECT_TRUE(question.contains(QStringLiteral("(process %1)").arg(first.processId()))) << question.toStdString();
  for (ChildFrame* f : documentWindows()) EXPECT_NE(f->document()->pathName(), QFileInfo(document).absoluteFilePath());

  // The first program is killed: its lock holds nothing, and the document opens without a word.
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(10000));
  openThroughMenu(document);
  ASSERT_TRUE(activeWindow());
  EXPECT_EQ(activeWindow()->document()->pathName(), QFileInfo(document).absoluteFilePath());
  EXPECT_FALSE(activeWindow()->windowTitle().contains(QStringLiteral("Read-Only")));
  ASSERT_TRUE(lockOwner(document));
  EXPECT_EQ(lockOwner(document)->pid, ::getpid());
}

// A document in a folder where no lock can be written (a read-only file system, which stops the
// administrator too): the user is told at once rather than by a failed save, and opens it
// read-only.
TEST_F(DocumentLocks, ADocumentWhereNoLockCanBeWrittenIsSaidSoAndOpensReadOnly) {
  const QString document = example(QStringLiteral("es-futures.qvx"));
  const testsupport::NoLockCanBeWritten refusing;
  QString question;
  modals.expect(QStringLiteral("cannot write"), [&question](QWidget& d) {
    question = Describe(d);
    Click(d, QStringLiteral("Yes"));
  });
  ASSERT_TRUE(start({document}));
  ASSERT_TRUE(WaitUntil([this] { return modals.finished(); }));
  EXPECT_TRUE(question.contains(QStringLiteral("Open it read-only?"))) << question.toStdString();
  ASSERT_TRUE(activeWindow());
  EXPECT_TRUE(activeWindow()->windowTitle().contains(QStringLiteral("Read-Only")))
      << activeWindow()->windowTitle().toStdString();
  EXPECT_FALSE(QFile::exists(lockFile(document)));
}

}  // namespace scenario
