// Named cases of a trading platform beside QVX's save of its trade file. QVX, in a process of its
// own (so that it can run in a pid namespace, behind /proc mounted with hidepid=2, or as another
// user), opens the document, edits a trade and saves. Whatever QVX can or cannot see, the rule
// is the same: it writes into the file only under a write lease the kernel granted, and
// everywhere else the file keeps its inode, its owner and every line the platform wrote, the
// platform's next line lands in it, and the edits are in the new file the message names.
// The cases that make users, namespaces or mounts need the administrator and are skipped, with
// a word, without.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "engine/tradefile/tradefile.h"
#include "model/tradefilefixture.h"
#include "platform/filewriters.h"
#include "platform/forwardingui.h"
#include "support/appendingprocess.h"

namespace {

namespace fs = std::filesystem;
using TC = TradeColumnCode;

constexpr int kQvxUser = 65533, kPlatformUser = 65534;

std::string linesOf(int first, int count) {
  std::string text;
  for (int id = first; id < first + count; ++id) {
    const std::string number = std::to_string(id);
    text.append("T").append(number).append(",").append(number).append("\r\n");
  }
  return text;
}

// Makes /proc this process's own (a mount namespace of its own, private mounts) and mounts a
// fresh one with `options`. False where the system refuses.
bool mountOwnProc(const char* options) {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, options) == 0;
}

bool becomeUser(int user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(static_cast<gid_t>(user)) == 0 &&
         ::setuid(static_cast<uid_t>(user)) == 0;
}

// How QVX's side ran, and what it said.
struct QvxRun {
  int status = -1;
  std::string told;
};

// QVX's side, in a child process: `setUp` puts it where the case says (false: it could not be
// put there), and `inNewPidSpace` runs it as the first process of a pid namespace of its own
// with a /proc of that namespace.
QvxRun runQvx(const std::string& file, const std::function<bool()>& setUp, bool inNewPidSpace) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t qvx = ::fork();
  if (qvx == 0) {
    ::close(report[0]);
    const auto qvxSide = [&]() -> int {
      if (setUp && !setUp()) return 3;
      AnsweringNo answers;
      MarketSystem doc;
      doc.m_info.parseLcid = 0x0409;
      doc.DataSource().tradesInFile = 1;
      doc.DataSource().path = file;
      doc.DataSource().format = TradeFileTest::columns({TC::Symbol, TC::ProfitLoss});
      if (doc.DataSource().tradeFile.Read(doc, file, doc.DataSource().format,
                                          TradeReadMode::Replace | TradeReadMode::Quiet) != 1)
        return 4;
      doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -1;
      doc.DataSource().dirty = 1;
      if (SaveTradesFile(doc) != 1) return 5;
      std::string all;
      for (const std::string& text : answers.messages) all += text + "\n";
      return ::write(report[1], all.data(), all.size()) == static_cast<ssize_t>(all.size()) ? 0 : 6;
    };
    if (!inNewPidSpace) ::_exit(qvxSide());
    if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      ::_exit(3);
    const pid_t first = ::fork();
    if (first == 0)
      ::_exit(::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0 ? qvxSide() : 3);
    int status = 0;
    ::waitpid(first, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 8);
  }
  ::close(report[1]);
  QvxRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) run.told.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(qvx, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 9;
  return run;
}

class TradeFileCases : public TradeFileTest {};

}  // namespace

TEST_F(TradeFileCases, APlatformBesideTheSaveKeepsEveryLineWhateverQvxCanSee) {
  struct Platform {
    int flags = -1;   // how the process holds the file (O_RDONLY is 0); -1: there is none
    int asUser = -1;  // the user it runs as; -1: the test's
  };
  struct Case {
    const char* what;
    bool needsRoot;
    Platform platform;
    Platform reader;       // a second process that only reads the file (tail -f)
    int fileOwner;         // -1: the test's user
    std::function<bool()> qvxSetUp;
    bool inNewPidSpace;
    bool replaced;         // else left to the platform
    std::string told;      // in the message, where it is left
  };
  const Case cases[] = {
      {"nobody else has it: written in place", false, {}, {}, -1, {}, false, true, ""},
      {"a platform appends through a handle it keeps", false, {O_WRONLY | O_APPEND}, {}, -1, {}, false, false,
       " is held open for writing by another program ("},
      {"a platform holds it and QVX sees only a reader (tail -f)", true, {O_WRONLY | O_APPEND, kPlatformUser},
       {O_RDONLY, kQvxUser}, kQvxUser, [] { return becomeUser(kQvxUser); }, false, false,
       ", holding it open to read it, not to write it), and a program QVX cannot see may be writing it, so QVX did "
       "not write to it."},
      {"QVX runs in a pid namespace of its own, the platform outside", true, {O_WRONLY | O_APPEND}, {}, -1, {},
       true, false, " is open in another program, which may be writing it, so QVX did not write to it."},
      {"/proc mounted with hidepid=2, QVX as a user, the platform as another", true, {O_WRONLY | O_APPEND}, {},
       kQvxUser, [] { return mountOwnProc("hidepid=2") && becomeUser(kQvxUser); }, false, false,
       " is open in another program, which may be writing it, so QVX did not write to it."},
      {"a file system QVX cannot watch (FUSE)", false, {}, {}, -1,
       [] {
         platform::useFileLookFeatures(true, true);
         return true;
       },
       false, false, " lies on a file system where QVX cannot see which programs write it"},
      {"a file system that grants no lease", false, {}, {}, -1,
       [] {
         platform::useFileLookFeatures(false, false);
         return true;
       },
       false, false, " lies on a file system that cannot tell QVX whether another program has it open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) {
      std::cout << "[ SKIPPED  ] " << c.what << ": making users, namespaces or mounts needs root\n";
      continue;
    }
    fs::permissions(folder(), fs::perms::all);
    const std::string file = write("trades.csv", linesOf(0, 20));
    ::chmod(file.c_str(), 0666);
    if (c.fileOwner >= 0) {
      ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(c.fileOwner), static_cast<gid_t>(c.fileOwner)), 0);
    }
    struct stat before {};
    ::stat(file.c_str(), &before);
    std::optional<testsupport::AppendingProcess> platformProcess, reader;
    if (c.platform.flags >= 0) {
      ASSERT_TRUE(platformProcess.emplace(file, c.platform.flags, c.platform.asUser).isOpen());
    }
    if (c.reader.flags >= 0) {
      ASSERT_TRUE(reader.emplace(file, c.reader.flags, c.reader.asUser).isOpen());
    }
    const QvxRun run = runQvx(file, c.qvxSetUp, c.inNewPidSpace);
    ASSERT_EQ(run.status, 0) << run.told;
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (c.replaced) {
      EXPECT_EQ(run.told, "");
      EXPECT_EQ(readBytes(file).substr(0, 10), "\"T0\",\"-1\"\r");
      continue;
    }
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_NE(run.told.find(c.told), std::string::npos) << run.told;
    // The platform's next line lands in its file, which holds every line it wrote.
    if (platformProcess) {
      ASSERT_TRUE(platformProcess->append(linesOf(20, 1)));
    }
    EXPECT_EQ(readBytes(file), linesOf(0, platformProcess ? 21 : 20));
    // The edited list, whole, in the new file the message names.
    const std::size_t at = run.told.find("are saved in ");
    ASSERT_NE(at, std::string::npos) << run.told;
    const std::string copy = run.told.substr(at + 13, run.told.find(", a new file", at) - at - 13);
    const std::string edited = readBytes(copy);
    EXPECT_EQ(edited.substr(0, 10), "\"T0\",\"-1\"\r") << copy;
    // The reader first: it holds a copy of the platform's pipe, which the platform waits on.
    reader.reset();
    platformProcess.reset();
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
  }
}
