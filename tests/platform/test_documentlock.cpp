// The lock file beside an open document: who holds it as another process sees it, a lock whose
// process ended taken over, and the questions when a running process holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/documentlock.h"
#include "support/otherprocess.h"
#include "support/recordinguiservices.h"

namespace {

namespace fs = std::filesystem;
using platform::DocumentLock;
using platform::LockHolder;
using platform::LockOwner;
using platform::MessageResult;
using platform::OpenChoice;
using testsupport::OtherProcess;
using testsupport::WriteLockOf;

// Gives each test a folder of its own with a random name, so that runs side by side do not meet
// each other's locks. The document is a real file in it, which is why the tests that count files
// expect one without a lock and two with it.
class DocumentLockTest : public ::testing::Test {
 protected:
  DocumentLockTest() {
    std::random_device rd;
    m_dir = fs::temp_directory_path() / ("qvx-lock-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(m_dir);
    document = (m_dir / "es-futures.qvx").string();
    std::ofstream(document) << "document";
  }
  ~DocumentLockTest() override {
    std::error_code ec;
    // One test takes the write permission from the folder, and its files could not be removed
    // without it. The error_code forms keep a failed cleanup from throwing out of the destructor.
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_dir, ec);
  }
  // A missing lock file gives an empty string, since a stream that failed to open has nothing to
  // iterate over.
  std::string lockText() const {
    std::ifstream in(platform::lockFilePath(document), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Compares the pid alone, not host or start time, which is enough here as the other owners in
  // these tests have pids of their own. Text that does not parse counts as not mine.
  bool lockIsMine() const {
    const auto owner = platform::parseLockFileText(lockText());
    return owner && owner->pid == ::getpid();
  }
  // Only the document and its lock (no temporary left behind).
  int filesInFolder() const { return static_cast<int>(std::distance(fs::directory_iterator(m_dir), {})); }
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed lookup is recorded
  // and an empty owner returned instead of reading an empty optional.
  LockOwner ownerOf(const OtherProcess& other) const {
    const std::optional<LockOwner> owner = platform::localProcessAsOwner(other.pid());
    EXPECT_TRUE(owner);
    return owner.value_or(LockOwner{});
  }

  fs::path m_dir;
  std::string document;
};

TEST_F(DocumentLockTest, TheLockSitsHiddenBesideTheDocumentItsLinkNames) {
  EXPECT_EQ(platform::lockFilePath(document), (m_dir / ".~lock.es-futures.qvx#").string());
  fs::create_directory(m_dir / "links");
  // Opening through the link must lead to the same lock file as opening the document itself, or
  // two processes using different names would not notice each other.
  fs::create_symlink(document, m_dir / "links" / "es.qvx");
  EXPECT_EQ(platform::lockFilePath((m_dir / "links" / "es.qvx").string()), platform::lockFilePath(document));
  // A name the file system would refuse with the lock's marks around it is cut to fit.
  const std::string longName = (m_dir / (std::string(250, 'x') + ".qvx")).string();
  // The name has 254 bytes; \".~lock.\" and \"#\" would add 8 and make 262, over the limit of 255.
  EXPECT_LE(fs::path(platform::lockFilePath(longName)).filename().string().size(), 255u);
  std::ofstream(longName) << "document";
  // Computing a name that fits is not enough: the file system has to accept it too. The lock
  // returned here is released at the end of the statement.
  EXPECT_TRUE(DocumentLock::take(longName));
}

// Long names that share their beginning, up to where the lock's name is cut, are locked apart: a
// portfolio beside its market system of the same long name opens without a word while another
// process holds the market system.
TEST_F(DocumentLockTest, LongNamesSharingTheirBeginningHaveLocksOfTheirOwn) {
  // With the ending \".\" the names have 247 + 1 + 3 = 251 bytes, or 259 with the marks, so they
  // must be cut. They differ only in the last three letters, the part a plain cut would drop. The
  // second ending puts a two-byte character near the cut.
  const std::string stem = (m_dir / std::string(247, 'x')).string();
  OtherProcess other;
  for (const std::string ending : {".", "\xc3\xa9."}) {
    const std::string held = stem + ending + "qvx", opened = stem + ending + "zvt";
    SCOPED_TRACE(held.substr(stem.size()));
    std::ofstream(held) << "document";
    std::ofstream(opened) << "document";
    for (const std::string& name : {held, opened}) {
      const std::string lock = fs::path(platform::lockFilePath(name)).filename().string();
      EXPECT_LE(lock.size(), 255u);
      // The leading mark and the closing '#' must survive the cut; only the document's name
      // between them may be shortened.
      EXPECT_EQ(lock.substr(0, 8), ".~lock.x");
      EXPECT_EQ(lock.back(), '#');
    }
    WriteLockOf(held, ownerOf(other));
    RecordingUiServices ui;  // fails on any message
    platform::LockedOpen open = platform::lockDocumentToOpen(opened);
    EXPECT_EQ(open.choice, OpenChoice::Edit);
    EXPECT_TRUE(open.lock);
    // Opening the second document must also leave the first one's lock with its holder, not just
    // get a lock of its own.
    EXPECT_EQ(platform::inspectDocumentLock(held).owner.pid, other.pid());
  }
}

TEST_F(DocumentLockTest, WhoHoldsALockAsAnotherProcessSeesIt) {
  OtherProcess other;
  const LockOwner me = platform::thisProcessAsOwner();
  LockOwner reused = ownerOf(other);
  // The pid is in use, but the start time does not match, so a running pid alone must not count as
  // the holder.
  reused.processStart += 1000;  // that pid belonged to an earlier process
  LockOwner otherBoot = ownerOf(other);
  otherBoot.bootId = "another start of the machine";
  OtherProcess ended;
  // The owner is read while the process still runs, as its start time is needed for the lock. Once
  // ended but not waited for, it still occupies its pid, so a mere test for the pid would call it
  // running.
  const LockOwner endedNotWaitedFor = ownerOf(ended);
  ended.endWithoutBeingWaitedFor();
  LockOwner otherHost = testsupport::EndedOwner();
  // The process has ended, yet the lock names another host, where this machine cannot look. The
  // lock must then count as held, since taking it over could hit a document in use.
  otherHost.host = me.host + "-elsewhere";
  const struct {
    const char* what;
    std::optional<LockOwner> lock;
    LockHolder holder;
  } cases[] = {
      {"no lock", std::nullopt, LockHolder::None},
      {"a running process", ownerOf(other), LockHolder::OtherProcess},
      {"an ended process", testsupport::EndedOwner(), LockHolder::EndedProcess},
      {"an ended process its parent has not waited for", endedNotWaitedFor, LockHolder::EndedProcess},
      {"a pid given again to another process", reused, LockHolder::EndedProcess},
      {"before the machine last started", otherBoot, LockHolder::EndedProcess},
      {"another machine, which cannot be asked", otherHost, LockHolder::OtherProcess},
      {"this process", me, LockHolder::ThisProcess},
  };
  for (const auto& c : cases) {
    // Clears the lock of the case before, so that a case without one really starts with none.
    fs::remove(platform::lockFilePath(document));
    if (c.lock) WriteLockOf(document, *c.lock);
    const platform::LockInspection found = platform::inspectDocumentLock(document);
    EXPECT_EQ(found.holder, c.holder) << c.what;
    if (c.lock) {
      EXPECT_EQ(found.owner.pid, c.lock->pid) << c.what;
    }
  }
  // Text that does not parse as a lock counts as no lock, not as one with an unknown holder.
  std::ofstream(platform::lockFilePath(document)) << "not a lock of ours";
  EXPECT_EQ(platform::inspectDocumentLock(document).holder, LockHolder::None);
}

TEST_F(DocumentLockTest, TakenLocksAreSharedInTheProcessAndGoWithTheLastHolder) {
  auto first = DocumentLock::take(document);
  ASSERT_TRUE(first);
  EXPECT_TRUE(lockIsMine());
  const LockOwner written = *platform::parseLockFileText(lockText());
  EXPECT_EQ(written.user, platform::thisProcessAsOwner().user);
  EXPECT_EQ(written.host, platform::thisProcessAsOwner().host);
  auto second = DocumentLock::take(document);
  ASSERT_TRUE(second);
  // The file must outlast the first holder, because the second still relies on it; only the last
  // release removes it.
  first.reset();
  EXPECT_TRUE(lockIsMine());
  second.reset();
  EXPECT_FALSE(fs::exists(platform::lockFilePath(document)));
  EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(DocumentLockTest, AnEndedProcessGivesWayARunningOneOnlyWhenAskedTo) {
  WriteLockOf(document, testsupport::EndedOwner());
  auto taken = DocumentLock::take(document);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(lockIsMine());
  // Released before the other process's lock is written, so that the next take does not find a
  // lock already held in this process and share it.
  taken.reset();

  OtherProcess other;
  WriteLockOf(document, ownerOf(other));
  EXPECT_FALSE(DocumentLock::take(document));
  EXPECT_FALSE(lockIsMine());
  // The second argument asks for the lock even though a running process holds it; without it the
  // same call was just refused.
  taken = DocumentLock::take(document, true);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(lockIsMine());
  // The other process takes it back; this one's release leaves that lock alone.
  WriteLockOf(document, ownerOf(other));
  // Release has to look at who the file names now. Deleting it blindly would remove the other
  // process's lock and leave its document unguarded.
  taken.reset();
  EXPECT_EQ(platform::inspectDocumentLock(document).owner.pid, other.pid());
  EXPECT_EQ(filesInFolder(), 2);
}

// Two processes take over a lock whose process ended at the same moment: the other one does the
// whole of its take-over just as this one moves the ended lock aside. One of them holds the lock,
// and the other finds it held.
TEST_F(DocumentLockTest, OfTwoProcessesTakingOverAnEndedLockAtOnceOneGetsIt) {
  WriteLockOf(document, testsupport::EndedOwner());
  // One pipe tells the child when to start, the other brings back whether it got the lock, so the
  // order of the two take-overs is the same on every run.
  int go[2], answer[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(answer), 0);
  const pid_t test = ::getpid();
  // The hook is set after the fork, so the child runs its take-over without it and does not wait
  // on itself.
  const pid_t other = ::fork();
  if (other == 0) {
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1) ::_exit(1);
    // release() gives up the pointer without destroying the lock, so the lock file stays when the
    // statement ends.
    byte = DocumentLock::take(document).release() ? '1' : '0';  // held until the process ends
    if (::write(answer[1], &byte, 1) != 1) ::_exit(1);
    // The child has to stay alive, or its lock would count as that of an ended process and could
    // be taken over. It leaves by the kill below, not through the test's own cleanup.
    for (;;) ::pause();
  }
  char otherTook = 0;
  platform::setLockFileHook([&](platform::LockStep step, const std::string&) {
    // Acts only in the test's process and only until an answer has come, so that a further attempt
    // at taking over does not wait for a second one.
    if (step == platform::LockStep::TakingOver && ::getpid() == test && otherTook == 0) {
      EXPECT_EQ(::write(go[1], "g", 1), 1);
      // Blocks until the child has finished its take-over, which places the whole of it inside
      // this process's step.
      EXPECT_EQ(::read(answer[0], &otherTook, 1), 1);
    }
    return true;
  });
  std::unique_ptr<DocumentLock> mine = DocumentLock::take(document);
  platform::setLockFileHook({});
  EXPECT_EQ(otherTook, '1');
  EXPECT_FALSE(mine);
  EXPECT_EQ(platform::inspectDocumentLock(document).owner.pid, other);
  EXPECT_EQ(platform::inspectDocumentLock(document).holder, LockHolder::OtherProcess);
  // The document and the child's lock: the ended lock that was moved aside must not remain under
  // another name.
  EXPECT_EQ(filesInFolder(), 2);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  for (int fd : {go[0], go[1], answer[0], answer[1]}) ::close(fd);
}

// A folder or file system that takes no file (read-only, whoever asks): the document opens as
// the user chooses once told, since saving it there may fail as well.
TEST_F(DocumentLockTest, WhereNoLockCanBeWrittenOpeningSaysSoAndOffersReadOnly) {
  // Kept as a named object for the whole test, as the refusal is meant to last through each case
  // below.
  const testsupport::NoLockCanBeWritten refusing;
  EXPECT_FALSE(DocumentLock::take(document));
  const std::string question = document +
                               " is in a folder where QVX cannot write: other QVX windows are not told that it is "
                               "open, and saving it there may fail. Open it read-only? Click 'No' to open it anyway, "
                               "or 'Cancel' to not open it.";
  const struct {
    MessageResult answer;
    OpenChoice choice;
  } cases[] = {{MessageResult::Yes, OpenChoice::ReadOnly},
               {MessageResult::No, OpenChoice::Edit},
               {MessageResult::Cancel, OpenChoice::Cancel}};
  for (const auto& c : cases) {
    RecordingUiServices ui;
    ui.expectMessage(question, c.answer);
    platform::LockedOpen open = platform::lockDocumentToOpen(document);
    EXPECT_EQ(open.choice, c.choice);
    // Even the answer No, which opens for editing, comes without a lock, so callers cannot take
    // Edit to mean that one is held.
    EXPECT_FALSE(open.lock);
  }
  EXPECT_EQ(filesInFolder(), 1);
}

TEST_F(DocumentLockTest, NoLockInAFolderThisUserCannotWrite) {
  fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop the administrator, for whom the folder would still take a lock, so
  // the test asks the system instead of assuming the chmod had effect.
  if (::access(m_dir.c_str(), W_OK) == 0) GTEST_SKIP() << "the administrator writes everywhere";
  EXPECT_FALSE(DocumentLock::take(document));
  RecordingUiServices ui;
  ui.expectMessage(document +
                       " is in a folder where QVX cannot write: other QVX windows are not told that it is open, and "
                       "saving it there may fail. Open it read-only? Click 'No' to open it anyway, or 'Cancel' to "
                       "not open it.",
                   MessageResult::Yes);
  EXPECT_EQ(platform::lockDocumentToOpen(document).choice, OpenChoice::ReadOnly);
}

TEST_F(DocumentLockTest, OpeningADocumentARunningProcessHoldsAsksWhatToDo) {
  OtherProcess other;
  const LockOwner owner = ownerOf(other);
  const std::string question = document + " is already open in QVX: " + platform::describeLockOwner(owner) +
                               ". Open it read-only? Click 'No' to open it anyway (each of you can then save over "
                               "the other's changes), or 'Cancel' to not open it.";
  // The expected question is built with describeLockOwner itself, so comparing it with the message
  // would not notice a description that left something out. This checks that user, host and pid
  // are in it.
  EXPECT_NE(question.find(owner.user + " on " + owner.host + " (process " + std::to_string(other.pid()) + ")"),
            std::string::npos)
      << question;
  const struct {
    MessageResult answer;
    OpenChoice choice;
    bool locked;
  } cases[] = {{MessageResult::Yes, OpenChoice::ReadOnly, false},
               {MessageResult::Cancel, OpenChoice::Cancel, false},
               {MessageResult::No, OpenChoice::Edit, true}};
  for (const auto& c : cases) {
    // Written again for each case, as the answer No takes the lock over and its release removes
    // the file.
    WriteLockOf(document, owner);
    RecordingUiServices ui;
    ui.expectMessage(question, c.answer);
    platform::LockedOpen open = platform::lockDocumentToOpen(document);
    EXPECT_EQ(open.choice, c.choice);
    EXPECT_EQ(static_cast<bool>(open.lock), c.locked);
    // Read-only and Cancel must leave the other process's lock in place; only No puts this
    // process's pid in it.
    EXPECT_EQ(lockIsMine(), c.locked);
  }
}

TEST_F(DocumentLockTest, OpeningOverAnEndedProcessesLockAsksNothing) {
  WriteLockOf(document, testsupport::EndedOwner());
  RecordingUiServices ui;  // fails on any message
  platform::LockedOpen open = platform::lockDocumentToOpen(document);
  EXPECT_EQ(open.choice, OpenChoice::Edit);
  EXPECT_TRUE(open.lock);
  EXPECT_TRUE(lockIsMine());
}

TEST_F(DocumentLockTest, SavingOverADocumentARunningProcessHoldsAsksFirst) {
  OtherProcess other;
  WriteLockOf(document, ownerOf(other));
  std::unique_ptr<DocumentLock> lock;
  {
    // The inner block ends this recorder before the quiet one below is made, so each sees only the
    // messages of its own save.
    RecordingUiServices ui;
    ui.expectMessage(document + " is open in QVX: " + platform::describeLockOwner(ownerOf(other)) +
                         ". Write over it anyway? Its changes there are then lost when this file is saved, or this "
                         "one's when it is saved there.",
                     MessageResult::No);
    EXPECT_FALSE(platform::lockDocumentToSave(document, lock));
    // A refused save must leave the caller's pointer empty as well as return false, so no lock
    // appears to be held.
    EXPECT_FALSE(lock);
    EXPECT_FALSE(lockIsMine());
  }
  // With the file gone, as after the other process closes the document, the same call must take
  // the lock without asking.
  fs::remove(platform::lockFilePath(document));
  RecordingUiServices quiet;
  EXPECT_TRUE(platform::lockDocumentToSave(document, lock));
  EXPECT_TRUE(lock);
  EXPECT_TRUE(lockIsMine());
}

}  // namespace
