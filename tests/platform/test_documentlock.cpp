// The lock file beside an open document: who holds it as another process sees it, a lock whose
// process ended taken over, and the questions when a running process holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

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
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_dir, ec);
  }
  std::string lockText() const {
    std::ifstream in(platform::lockFilePath(document), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool lockIsMine() const {
    const auto owner = platform::parseLockFileText(lockText());
    return owner && owner->pid == ::getpid();
  }
  // Only the document and its lock (no temporary left behind).
  int filesInFolder() const { return static_cast<int>(std::distance(fs::directory_iterator(m_dir), {})); }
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
  fs::create_symlink(document, m_dir / "links" / "es.qvx");
  EXPECT_EQ(platform::lockFilePath((m_dir / "links" / "es.qvx").string()), platform::lockFilePath(document));
  // A name the file system would refuse with the lock's marks around it is cut to fit.
  const std::string longName = (m_dir / (std::string(250, 'x') + ".qvx")).string();
  EXPECT_LE(fs::path(platform::lockFilePath(longName)).filename().string().size(), 255u);
  std::ofstream(longName) << "document";
  EXPECT_TRUE(DocumentLock::take(longName));
}

TEST_F(DocumentLockTest, WhoHoldsALockAsAnotherProcessSeesIt) {
  OtherProcess other;
  const LockOwner me = platform::thisProcessAsOwner();
  LockOwner reused = ownerOf(other);
  reused.processStart += 1000;  // that pid belonged to an earlier process
  LockOwner otherBoot = ownerOf(other);
  otherBoot.bootId = "another start of the machine";
  OtherProcess ended;
  const LockOwner endedNotWaitedFor = ownerOf(ended);
  ended.endWithoutBeingWaitedFor();
  LockOwner otherHost = testsupport::EndedOwner();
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
    fs::remove(platform::lockFilePath(document));
    if (c.lock) WriteLockOf(document, *c.lock);
    const platform::LockInspection found = platform::inspectDocumentLock(document);
    EXPECT_EQ(found.holder, c.holder) << c.what;
    if (c.lock) {
      EXPECT_EQ(found.owner.pid, c.lock->pid) << c.what;
    }
  }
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
  taken.reset();

  OtherProcess other;
  WriteLockOf(document, ownerOf(other));
  EXPECT_FALSE(DocumentLock::take(document));
  EXPECT_FALSE(lockIsMine());
  taken = DocumentLock::take(document, true);
  ASSERT_TRUE(taken);
  EXPECT_TRUE(lockIsMine());
  // The other process takes it back; this one's release leaves that lock alone.
  WriteLockOf(document, ownerOf(other));
  taken.reset();
  EXPECT_EQ(platform::inspectDocumentLock(document).owner.pid, other.pid());
  EXPECT_EQ(filesInFolder(), 2);
}

TEST_F(DocumentLockTest, NoLockWhereNoneCanBeWritten) {
  fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (::access(m_dir.c_str(), W_OK) == 0) GTEST_SKIP() << "the administrator writes everywhere";
  EXPECT_FALSE(DocumentLock::take(document));
  platform::LockedOpen open = platform::lockDocumentToOpen(document);
  EXPECT_EQ(open.choice, OpenChoice::Edit);
  EXPECT_FALSE(open.lock);
}

TEST_F(DocumentLockTest, OpeningADocumentARunningProcessHoldsAsksWhatToDo) {
  OtherProcess other;
  const LockOwner owner = ownerOf(other);
  const std::string question = document + " is already open in QVX: " + platform::describeLockOwner(owner) +
                               ". Open it read-only? Click 'No' to open it anyway (each of you can then save over "
                               "the other's changes), or 'Cancel' to not open it.";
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
    WriteLockOf(document, owner);
    RecordingUiServices ui;
    ui.expectMessage(question, c.answer);
    platform::LockedOpen open = platform::lockDocumentToOpen(document);
    EXPECT_EQ(open.choice, c.choice);
    EXPECT_EQ(static_cast<bool>(open.lock), c.locked);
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
    RecordingUiServices ui;
    ui.expectMessage(document + " is open in QVX: " + platform::describeLockOwner(ownerOf(other)) +
                         ". Write over it anyway? Its changes there are then lost when this file is saved, or this "
                         "one's when it is saved there.",
                     MessageResult::No);
    EXPECT_FALSE(platform::lockDocumentToSave(document, lock));
    EXPECT_FALSE(lock);
    EXPECT_FALSE(lockIsMine());
  }
  fs::remove(platform::lockFilePath(document));
  RecordingUiServices quiet;
  EXPECT_TRUE(platform::lockDocumentToSave(document, lock));
  EXPECT_TRUE(lock);
  EXPECT_TRUE(lockIsMine());
}

}  // namespace
