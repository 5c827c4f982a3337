// A trading platform writes its trade file in its own way while QVX reads the file again and
// saves edited trades, as often as it can: through a fresh open for each trade (a line in two
// writes), through a handle it keeps (with O_APPEND, and from its own offset without it),
// starting the file anew, renaming a new file over it, rewriting it in place, or rewriting it
// with one write of the same length. There is no oracle for what the file holds at each moment;
// what must hold whatever the timing is checked after every run:
// - every line the platform wrote is in its file at most once, and in it or in a copy a message
//   named; a file the platform holds open is exactly as the platform wrote it;
// - no NUL byte;
// - no read gave a partial line as a trade, nor trades of two versions;
// - the document's edited trades are whole in the file the message named.
// QVX_PLATFORM_ROUNDS sets the saves a way gets (100 by default; more for a long run).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <csignal>
#include <unistd.h>

#include "engine/calc/marketsystem.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/filesnapshot.h"
#include "platform/filewriters.h"
#include "model/tradefilefixture.h"
#include "support/appendingprocess.h"
#include "support/tradefields.h"
#include "platform/forwardingui.h"

namespace {

namespace fs = std::filesystem;
using TC = TradeColumnCode;

enum class Way { FreshOpenInTwoParts, HeldAppend, HeldOwnOffset, StartsAnew, RenamesOver, RewritesInPlace, OneWrite };

struct WayCase {
  const char* what;
  Way way;
  bool held;  // the platform keeps the file open for writing all along
};

const WayCase kWays[] = {
    {"appends through a fresh open, a line in two writes", Way::FreshOpenInTwoParts, false},
    {"appends through a handle it keeps, with O_APPEND", Way::HeldAppend, true},
    {"writes on from its own offset through a handle it keeps", Way::HeldOwnOffset, true},
    {"starts its file anew through a handle it keeps, then writes it again", Way::StartsAnew, true},
    {"renames a new file over it", Way::RenamesOver, false},
    {"rewrites it in place through a fresh open", Way::RewritesInPlace, false},
    {"rewrites it with one write of the same length", Way::OneWrite, true},
};

constexpr int kFirstLines = 60;

std::string lineOf(char letter, int id) { return letter + std::to_string(id) + "," + std::to_string(id) + "\r\n"; }

std::string linesOf(char letter, int first, int count) {
  std::string text;
  for (int id = first; id < first + count; ++id) text += lineOf(letter, id);
  return text;
}

void writeAllTo(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) ::_exit(2);
    done += static_cast<std::size_t>(n);
  }
}

// The platform, in a child process that touches nothing of the test's: it writes a trade every
// 2 to 5 ms in its way until it is told to stop, finishing the step it is in, and reports how
// many trades it wrote.
class Platform {
 public:
  // `user`, where given, is the user (and group) the platform runs as.
  Platform(const std::string& file, Way way, uid_t user = 0) {
    int stop[2], report[2];
    if (::pipe(stop) != 0 || ::pipe(report) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(stop[1]);
      ::close(report[0]);
      if (user != 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(1);
      const int written = run(file, way, stop[0], report[1]);
      if (::write(report[1], &written, sizeof written) != sizeof written) ::_exit(1);
      ::_exit(0);
    }
    ::close(stop[0]);
    ::close(report[1]);
    m_stop = stop[1];
    m_report = report[0];
    // A platform that keeps its file open has it open before QVX's first look.
    char ready = 0;
    if (::read(m_report, &ready, 1) != 1) m_written = -1;
  }
  ~Platform() { stop(); }
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // How many trades it wrote after the first lines; -1 when it failed.
  int stop() {
    if (m_pid <= 0) return m_written;
    ::close(m_stop);
    int written = -1;
    if (::read(m_report, &written, sizeof written) != sizeof written) written = -1;
    ::close(m_report);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_written = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? written : -1;
    return m_written;
  }

 private:
  static bool stopped(int stop) {
    pollfd p{stop, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
  }

  static int run(const std::string& file, Way way, int stop, int report) {
    std::mt19937 draw(static_cast<unsigned>(::getpid()));
    std::string all = linesOf('T', 0, kFirstLines);
    int held = -1;
    if (way == Way::HeldAppend || way == Way::StartsAnew) held = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (way == Way::HeldOwnOffset || way == Way::OneWrite) held = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (way == Way::HeldOwnOffset) ::lseek(held, 0, SEEK_END);
    if (::write(report, "r", 1) != 1) ::_exit(1);
    int written = 0;
    for (; !stopped(stop); ++written) {
      const int id = kFirstLines + written;
      const std::string line = lineOf('T', id);
      all += line;
      switch (way) {
        case Way::FreshOpenInTwoParts: {
          const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
          // Cut inside the value: "T61,6" alone would read as a trade of 6.
          const std::size_t cut = line.find(',') + 2;
          writeAllTo(fd, line.substr(0, cut));
          ::usleep(300);
          writeAllTo(fd, line.substr(cut));
          ::close(fd);
          break;
        }
        case Way::HeldAppend:
        case Way::HeldOwnOffset: writeAllTo(held, line); break;
        case Way::StartsAnew:
          if (id % 20 == 0) {
            if (::ftruncate(held, 0) != 0) ::_exit(2);
            ::usleep(500);
            writeAllTo(held, all);
          } else {
            writeAllTo(held, line);
          }
          break;
        case Way::RenamesOver: {
          const std::string fresh = file + ".new";
          const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          writeAllTo(fd, all);
          ::close(fd);
          if (::rename(fresh.c_str(), file.c_str()) != 0) ::_exit(2);
          break;
        }
        case Way::RewritesInPlace: {
          const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
          writeAllTo(fd, all);
          ::close(fd);
          break;
        }
        case Way::OneWrite: {
          // The same trades under one letter or the other: one version or the other is whole.
          const std::string version = linesOf(written % 2 == 0 ? 'U' : 'T', 0, kFirstLines);
          if (::pwrite(held, version.data(), version.size(), 0) != static_cast<ssize_t>(version.size())) ::_exit(2);
          break;
        }
      }
      ::usleep(2000 + draw() % 3000);
    }
    return written;
  }

  pid_t m_pid = -1;
  int m_stop = -1, m_report = -1;
  int m_written = -1;
};

// The ids of the lines of a file's text, each as often as it stands there.
std::multiset<int> idsIn(const std::string& text) {
  std::multiset<int> ids;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // QVX writes the symbol in quotes: "T5",5.
    const std::size_t digit = line.find_first_of("0123456789");
    if (digit != std::string::npos) ids.insert(std::atoi(line.c_str() + digit));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return ids;
}

// The copies a message names: the edited list beside the file, or the file another program left.
std::vector<std::string> copiesNamed(const std::vector<std::string>& messages, const std::string& folder) {
  std::vector<std::string> copies;
  for (const std::string& text : messages)
    for (const char* mark : {"are saved in ", "is kept in "}) {
      const std::size_t at = text.find(mark);
      if (at == std::string::npos) continue;
      const std::size_t from = at + std::strlen(mark);
      std::string copy = text.substr(from, std::min(text.find(". ", from), text.find(", ", from)) - from);
      if (!copy.empty() && copy.back() == '.') copy.pop_back();
      if (copy.rfind(folder, 0) == 0) copies.push_back(copy);
    }
  return copies;
}

int rounds() {
  const char* given = std::getenv("QVX_PLATFORM_ROUNDS");
  return given && std::atoi(given) > 0 ? std::atoi(given) : 100;
}

class PlatformWriting : public TradeFileTest {
 protected:
  // A document whose data source is `file`, read as a document reads it when it opens.
  static void openDocument(MarketSystem& doc, const std::string& file, const TradeFileFormat& layout) {
    ASSERT_TRUE(readDocument(doc, file, layout));
  }
  // The same without a test's assertion, for a child process standing in for QVX.
  static bool readDocument(MarketSystem& doc, const std::string& file, const TradeFileFormat& layout) {
    doc.m_info.parseLcid = 0x0409;
    doc.DataSource().tradesInFile = 1;
    doc.DataSource().path = file;
    doc.DataSource().format = layout;
    return doc.DataSource().tradeFile.Read(doc, file, layout, TradeReadMode::Replace | TradeReadMode::Quiet) == 1;
  }
  // Every trade a read gave is one of the lines the platform wrote, whole, and all of one letter.
  static void expectOneVersion(const Sequence& seq, int round) {
    SCOPED_TRACE("the read of round " + std::to_string(round));
    const char letter = seq.m_tradeCount > 0 ? seq.m_trades[0].GetSymbol().front() : 'T';
    for (int i = 0; i < seq.m_tradeCount; ++i) {
      const Trade& t = seq.m_trades[i];
      const std::string symbol = t.GetSymbol();
      ASSERT_FALSE(symbol.empty());
      EXPECT_EQ(symbol.front(), letter) << "trades of two versions";
      const int id = std::atoi(symbol.c_str() + 1);
      // The first trade may carry the document's own edit, saved into the file.
      if (!(id == 0 && t.m_profitLoss < 0)) { EXPECT_EQ(t.m_profitLoss, id) << "a partial line read as a trade"; }
    }
  }
};

TEST_F(PlatformWriting, EveryLineThePlatformWritesStaysOnceAndNoReadMixesVersions) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  for (const WayCase& c : kWays) {
    SCOPED_TRACE(c.what);
    const std::string file = write("trades-" + std::to_string(static_cast<int>(c.way)) + ".csv",
                                   linesOf('T', 0, kFirstLines));
    AnsweringNo ui;
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    int reads = 0;
    int besides = 0;
    {
      Platform platformProcess(file, c.way);
      for (int round = 0; round < rounds(); ++round) {
        // The reload a tick makes while nothing is unsaved.
        if (doc.DataSource().tradeFile.Read(doc, file, layout, TradeReadMode::Replace | TradeReadMode::Quiet) == 1) {
          ++reads;
          expectOneVersion(doc.m_sequence, round);
        }
        if (doc.m_sequence.m_tradeCount == 0) continue;
        // An edit, and a save.
        doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -(round + 1);
        doc.DataSource().dirty = 1;
        const std::size_t shown = ui.messages.size();
        const int saved = SaveTradesFile(doc);
        EXPECT_EQ(saved, 1) << (ui.messages.empty() ? std::string() : ui.messages.back());
        const std::vector<std::string> named = copiesNamed(
            std::vector<std::string>(ui.messages.begin() + static_cast<std::ptrdiff_t>(shown), ui.messages.end()),
            folder());
        for (const std::string& text : std::vector<std::string>(ui.messages.begin() + shown, ui.messages.end())) {
          if (text.find("so QVX did not write to it") == std::string::npos) continue;
          ++besides;
          // The edited list whole, in the file the message named.
          ASSERT_FALSE(named.empty()) << text;
          MarketSystem beside;
          beside.m_info.parseLcid = 0x0409;
          ASSERT_EQ(ReadTradesFile(beside, named.front(), layout, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
          EXPECT_EQ(BuildTradeFileText(beside.m_sequence, layout, 0x0409),
                    BuildTradeFileText(doc.m_sequence, layout, 0x0409));
        }
        EXPECT_EQ(doc.DataSource().path, file);
      }
      const int written = platformProcess.stop();
      ASSERT_GE(written, 0) << "the platform failed";
      const std::string now = readBytes(file);
      EXPECT_EQ(now.find('\0'), std::string::npos) << "NUL bytes in the file";
      const std::multiset<int> ids = idsIn(now);
      if (c.way == Way::OneWrite) {
        EXPECT_EQ(now, linesOf(written % 2 == 1 ? 'U' : 'T', 0, kFirstLines));
      } else if (c.held) {
        // QVX never wrote into it.
        EXPECT_EQ(now, linesOf('T', 0, kFirstLines + written));
      } else {
        std::set<int> inCopies;
        for (const std::string& copy : copiesNamed(ui.messages, folder()))
          for (const int id : idsIn(readBytes(copy))) inCopies.insert(id);
        for (int id = 0; id < kFirstLines + written; ++id) {
          EXPECT_LE(ids.count(id), 1u) << "line " << id << " more than once in the file";
          EXPECT_TRUE(ids.count(id) == 1 || inCopies.count(id) == 1) << "line " << id << " in no file";
        }
      }
    }
    EXPECT_GT(reads, 0);
    // A file the platform held open got every edit beside it.
    if (c.held) { EXPECT_GT(besides, 0); }
    // A file that was only appended to was never changed.
    if (c.way == Way::FreshOpenInTwoParts || c.way == Way::HeldAppend || c.way == Way::HeldOwnOffset) {
      for (const std::string& text : ui.messages)
        EXPECT_EQ(text.find("was changed by another program while QVX saved it"), std::string::npos) << text;
    }
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
  }
}

// A program that holds a lease on the trade file and never lets it go (a file server's, say)
// would keep every open of the file waiting for most of a minute, after which the system breaks
// the lease: the save opens nothing that waits, leaves the file alone and puts the edited trades
// beside it.
TEST_F(PlatformWriting, AFileUnderAnotherProgramsLeaseIsLeftAloneWithoutWaiting) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const std::string text = linesOf('T', 0, 10);
  const std::string file = write("leased.csv", text);
  MarketSystem doc;
  ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const char leased = fd >= 0 && ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
    if (::write(ready[1], &leased, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char leased = 'n';
  ASSERT_EQ(::read(ready[0], &leased, 1), 1);
  ::close(ready[0]);
  ::close(ready[1]);
  doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -1;
  doc.DataSource().dirty = 1;
  AnsweringNo ui;
  const int saved = leased == 'y' ? SaveTradesFile(doc) : -2;
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  if (leased != 'y') GTEST_SKIP() << "this file system grants no leases";
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(readBytes(file), text);
  ASSERT_EQ(ui.messages.size(), 1u);
  // The lease tells that the file is held, not by whom nor how; the holder QVX sees is named as seen.
  EXPECT_NE(ui.messages[0].find(" is open in another program (QVX sees "), std::string::npos) << ui.messages[0];
  EXPECT_NE(ui.messages[0].find("so QVX did not write to it."), std::string::npos) << ui.messages[0];
  const std::vector<std::string> beside = copiesNamed(ui.messages, folder());
  ASSERT_EQ(beside.size(), 1u);
  MarketSystem edited;
  edited.m_info.parseLcid = 0x0409;
  ASSERT_EQ(ReadTradesFile(edited, beside[0], layout, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
  EXPECT_EQ(edited.m_sequence.m_trades[0].m_profitLoss, -1);
  EXPECT_EQ(edited.m_sequence.m_tradeCount, 10);
}

// One look at a trade file says what QVX knows of the programs that may write it: only a lease
// granted lets QVX replace it. A reader QVX sees does not vouch (the lease cannot say which
// opener refused it); a process it sees is only named.
TEST_F(PlatformWriting, ALookAtATradeFileSaysWhatQvxKnows) {
  const std::string file = write("trades.csv", linesOf('T', 0, 3));
  const auto look = [&] { return TradeFile::Look(file); };
  EXPECT_EQ(look().access, TradeFileAccess::Alone);
  {
    testsupport::AppendingProcess reader(file, O_RDONLY);
    ASSERT_TRUE(reader.isOpen());
    const TradeFileLook seen = look();
    EXPECT_EQ(seen.access, TradeFileAccess::OpenElsewhere);
    EXPECT_EQ(seen.holder.pid, reader.pid());
    EXPECT_FALSE(seen.holder.writes);
    // The reader, the timer and the save's question ask without naming: no pass through /proc.
    EXPECT_EQ(TradeFile::Look(file, false).holder.pid, 0);
  }
  {
    // The platform keeps it open and a short-lived child inherited the handle: the platform is named.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t platformPid = ::fork();
    if (platformPid == 0) {
      ::setpgid(0, 0);
      const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
      if (fd < 0) ::_exit(1);
      if (::fork() == 0) {
        for (;;) ::pause();
      }
      if (::write(ready[1], "r", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    const TradeFileLook seen = look();
    ::kill(-platformPid, SIGKILL);
    ::kill(platformPid, SIGKILL);
    ::waitpid(platformPid, nullptr, 0);
    // The child, which nobody waits for, lets go of the file as it ends, a moment later.
    for (int wait = 0; wait < 500 && look().access != TradeFileAccess::Alone; ++wait) ::usleep(10000);
    EXPECT_EQ(seen.access, TradeFileAccess::OpenElsewhere);
    EXPECT_EQ(seen.holder.pid, platformPid);
    EXPECT_TRUE(seen.holder.writes);
    ::close(ready[0]);
    ::close(ready[1]);
  }
  const std::string other = path("other-name.csv");
  ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
  EXPECT_EQ(look().access, TradeFileAccess::SecondName);
  ASSERT_EQ(::unlink(other.c_str()), 0);
  platform::useFileLookFeatures(true, true);
  EXPECT_EQ(look().access, TradeFileAccess::Unwatched);
  // Without a lease nothing vouches, not even a look at every process.
  platform::useFileLookFeatures(false, false);
  EXPECT_EQ(look().access, TradeFileAccess::NoLeases);
  platform::useFileLookFeatures(true, false);
}

// Files QVX cannot vouch for (another name leads to the same file; a file system QVX cannot
// watch): the save never replaces them, whatever the platform does meanwhile, and each save
// beside them makes a new copy: a copy the document does not read is never written again.
TEST_F(PlatformWriting, AFileQvxCannotVouchForIsNeverReplacedAndEachSaveMakesANewCopy) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const struct {
    const char* what;
    bool link;    // the platform writes the file under a second name
    bool shared;  // a file system other machines write too
    const char* reason;
  } cases[] = {
      {"a hard link the platform writes through", true, false, "has another name (a hard link)"},
      {"a file system QVX cannot watch", false, true, "lies on a file system where QVX cannot see which programs write it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write("trades.csv", linesOf('T', 0, kFirstLines));
    const std::string platformName = c.link ? path("platform-trades.csv") : file;
    if (c.link) { ASSERT_EQ(::link(file.c_str(), platformName.c_str()), 0); }
    platform::useFileLookFeatures(true, c.shared);
    AnsweringNo ui;
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    struct stat before {};
    ::stat(file.c_str(), &before);
    int written = 0;
    {
      Platform platformProcess(platformName, Way::FreshOpenInTwoParts);
      for (int round = 0; round < 5; ++round) {
        doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -(round + 1);
        doc.DataSource().dirty = 1;
        EXPECT_EQ(SaveTradesFile(doc), 1);
        ::usleep(5000);
      }
      written = platformProcess.stop();
    }
    platform::useFileLookFeatures(true, false);
    ASSERT_GE(written, 0);
    // Never written into: the platform's lines as it wrote them, under both names.
    EXPECT_EQ(readBytes(file), linesOf('T', 0, kFirstLines + written));
    struct stat after {};
    ::stat(file.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(doc.DataSource().path, file);
    ASSERT_FALSE(ui.messages.empty());
    // Each time, what QVX knows: the platform caught writing, or why it cannot tell.
    for (const std::string& text : ui.messages)
      if (text.find("so QVX did not write to it") != std::string::npos) {
        EXPECT_TRUE(text.find(std::string(" ") + c.reason) != std::string::npos ||
                    text.find(" is open in another program") != std::string::npos)
            << text;
      }
    const std::vector<std::string> copies = copiesNamed(ui.messages, folder());
    ASSERT_FALSE(copies.empty());
    EXPECT_EQ(std::set<std::string>(copies.begin(), copies.end()).size(), copies.size()) << "a copy written again";
    MarketSystem beside;
    beside.m_info.parseLcid = 0x0409;
    ASSERT_EQ(ReadTradesFile(beside, copies.back(), layout, TradeReadMode::Replace | TradeReadMode::Quiet), 1);
    EXPECT_EQ(BuildTradeFileText(beside.m_sequence, layout, 0x0409), BuildTradeFileText(doc.m_sequence, layout, 0x0409));
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
  }
}

// After No to the question, the document goes on reading the platform's file, which lacks the
// edits saved beside it. Whenever such a document opens, it says where they are; a copy whose
// trades are all in the file (as the platform only appended to it) is no news.
TEST_F(PlatformWriting, ADocumentReadingThePlatformsFileSaysWhereItsSavedEditsAreAsItOpens) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  // Each edit is saved beside the file the platform holds open (answered No), the platform adds a
  // trade, and the document opens again. A deletion of the file's last trades leaves a copy that
  // is the beginning of the file: against the file alone, as if the platform had added them later.
  const struct {
    const char* what;
    std::function<void(MarketSystem&)> edit;
    const char* told;
  } cases[] = {
      {"a trade changed", [](MarketSystem& doc) { doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -1; },
       "1 record added or changed there"},
      {"the last trade deleted", [](MarketSystem& doc) { doc.m_sequence.DeleteTrade(10); },
       "1 record of the file deleted there"},
      {"the last two trades deleted",
       [](MarketSystem& doc) {
         doc.m_sequence.DeleteTrade(10);
         doc.m_sequence.DeleteTrade(9);
       },
       "2 records of the file deleted there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    const std::string file = write("trades.csv", linesOf('T', 0, 10));
    std::string copy;
    {
      testsupport::AppendingProcess platformProcess(file, O_WRONLY | O_APPEND);
      ASSERT_TRUE(platformProcess.isOpen());
      AnsweringNo ui;
      MarketSystem doc;
      ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
      // A copy of the file as it is (an import's) holds nothing the file lacks.
      const std::string imported = BackupNameFor(file);
      std::ofstream(imported, std::ios::binary) << linesOf('T', 0, 10);
      TradeFile::TellOfEditsBeside(doc);
      EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
      c.edit(doc);
      doc.DataSource().dirty = 1;
      EXPECT_EQ(SaveTradesFile(doc), 1);
      const std::vector<std::string> copies = copiesNamed(ui.messages, folder());
      ASSERT_EQ(copies.size(), 1u);
      copy = copies.front();
      ASSERT_TRUE(platformProcess.append(lineOf('T', 10)));
    }
    AnsweringNo ui;
    MarketSystem reopened;
    ASSERT_NO_FATAL_FAILURE(openDocument(reopened, file, layout));
    TradeFile::TellOfEditsBeside(reopened);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("The trades are read from " + file + ", which does not hold"), std::string::npos)
        << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(copy + " (" + c.told + ")"), std::string::npos) << ui.messages[0];
  }
}

// A save beside a file the platform holds open reads the file, joins the trade the platform
// appended, compares and writes a copy: long work on a large file. It runs under its progress
// window from the start (the window reports before the first read of the file has ended), and a
// Cancel at any of its reports leaves the file, the folder and the document as they were, nothing
// said: the save after it joins the appended trade and writes the copy as if none had been tried.
TEST_F(PlatformWriting, ASaveBesideRunsUnderItsProgressWindowAndACancelAtAnyStepLeavesAllAsItWas) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  // The platform's lines as QVX writes such records (compared by their bytes as the copy is made),
  // and written otherwise (read whole first).
  for (const bool asQvxWrites : {true, false}) {
    SCOPED_TRACE(asQvxWrites ? "lines as QVX writes them" : "lines written otherwise");
    const auto line = [asQvxWrites](int id) {
      const std::string n = std::to_string(id);
      return asQvxWrites ? "\"T" + n + "\",\"" + n + "\"\r\n" : lineOf('T', id);
    };
    const auto lines = [&line](int first, int count) {
      std::string text;
      for (int id = first; id < first + count; ++id) text += line(id);
      return text;
    };
    const auto listing = [this] {
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator(folder())) names.insert(e.path().filename().string());
      return names;
    };
    // Runs the save with the user's Cancel at the n-th report (0: never); how many reports it made.
    const auto saveCancellingAt = [&](int n) -> std::size_t {
      SCOPED_TRACE("cancelled at report " + std::to_string(n));
      for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
      const std::string file = write("trades.csv", lines(0, 300));
      testsupport::AppendingProcess platformProcess(file, O_WRONLY | O_APPEND);
      EXPECT_TRUE(platformProcess.isOpen());
      MarketSystem doc;
      EXPECT_TRUE(readDocument(doc, file, layout));
      EXPECT_TRUE(platformProcess.append(line(300)));
      doc.m_sequence.DeleteTrade(5);
      doc.DataSource().dirty = 1;
      const std::string bytes = readBytes(file);
      const std::set<std::string> names = listing();
      const std::string trades = BuildTradeFileText(doc.m_sequence, layout, 0x0409);

      RecordingUiServices saving;
      saving.cancelProgressAt(n);
      std::size_t reportsBeforeFirstRead = 0;
      int pauses = 0;
      platform::setReadClockForTests({}, [&] {
        if (pauses++ == 0) reportsBeforeFirstRead = saving.progressShares.size();
      });
      if (n == 0) saving.expectMessageStartingWith("1 trade was added to " + file + " by another program");
      const int saved = SaveTradesFile(doc);
      EXPECT_EQ(saving.progressDepth, 0);
      EXPECT_EQ(saving.progressTexts, std::vector<std::string>{"Saving trades to trades.csv..."});
      EXPECT_EQ(readBytes(file), bytes);
      if (n == 0) {
        EXPECT_EQ(saved, 1);
        EXPECT_GE(reportsBeforeFirstRead, 1u);
        saving.expectProgressForwardToTheEnd(4);
        EXPECT_EQ(doc.m_sequence.m_tradeCount, 300);
        EXPECT_EQ(copiesNamed(saving.messages, folder()).size(), 1u);
        return saving.progressShares.size();
      }
      EXPECT_EQ(saved, kWriteCancelled);
      EXPECT_EQ(listing(), names);
      EXPECT_EQ(BuildTradeFileText(doc.m_sequence, layout, 0x0409), trades);
      EXPECT_EQ(doc.DataSource().dirty, 1);
      // The next save goes as the first would have.
      RecordingUiServices again;
      again.expectMessageStartingWith("1 trade was added to " + file + " by another program");
      EXPECT_EQ(SaveTradesFile(doc), 1);
      EXPECT_EQ(doc.m_sequence.m_tradeCount, 300);
      return saving.progressShares.size();
    };
    const std::size_t reports = saveCancellingAt(0);
    // The last report says the save is done: a Cancel then comes too late.
    for (int n = 1; n < static_cast<int>(reports); ++n) {
      EXPECT_EQ(saveCancellingAt(n), static_cast<std::size_t>(n));
      if (HasFatalFailure()) return;
    }
  }
}

// Every slot of a sequence and its counts, range, flags and order, as text to compare whole.
std::vector<std::string> wholeSequence(const Sequence& s) {
  std::vector<std::string> out = testsupport::TradeFields(s.m_trades);
  std::ostringstream rest;
  rest << "trades " << s.m_tradeCount << " risks " << s.m_riskCount << " slots " << s.m_capacity << " range "
       << s.m_firstTrade << "-" << s.m_lastTrade << "/" << s.m_orderLength << " dates " << s.m_hasDates << "/"
       << s.m_dateProblem << " order";
  for (const std::int32_t v : s.m_order) rest << " " << v;
  out.push_back(rest.str());
  return out;
}

// The join of the platform's lines that a save beside a file makes can be taken back (its Cancel):
// the document's trades come back as they were, every field, count, range and order, whether the
// join only appended trades (they are cut off again, and the trades before them stay where they
// stand) or reached the trades held (sorted among them, a risk written into one, a last line
// completed). The join itself is the one made with nothing to take back.
TEST_F(PlatformWriting, TheJoinOfAppendedLinesIsTakenBackToTheTradesAsTheyWere) {
  const auto line = [](int id, int day, int risk, bool riskColumn, bool lineEnd = true) {
    std::string text = "T";
    text.append(std::to_string(id)).append(",").append(std::to_string(1 + day / 28)).append("/");
    text.append(std::to_string(1 + day % 28)).append("/2021,").append(std::to_string(id));
    if (riskColumn) text.append(",").append(std::to_string(risk));
    if (lineEnd) text.append("\r\n");
    return text;
  };
  const auto lines = [&line](int first, int count, bool riskColumn, int riskFrom = 1000) {
    std::string text;
    for (int id = first; id < first + count; ++id) text += line(id, id, id < riskFrom ? 5 : 0, riskColumn);
    return text;
  };
  struct Case {
    const char* what;
    bool riskColumn;
    std::string first, added;
    bool inPlace;  // the trades held stay where they stand
  };
  const Case cases[] = {
      {"appended in date order", true, lines(0, 40, true), lines(40, 2, true), true},
      {"without a risk column", false, lines(0, 40, false), lines(40, 2, false), true},
      {"dated before the last trade held", true, lines(0, 40, true), line(40, 10, 5, true), false},
      {"with a risk falling into a trade held", true, lines(0, 40, true, 20), lines(40, 2, true), false},
      {"completing the last line", true, lines(0, 39, true) + line(39, 39, 5, true, false),
       std::string("0\r\n").append(lines(40, 1, true)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TradeFileFormat layout = c.riskColumn ? columns({TC::Symbol, TC::ExitDate, TC::ProfitLoss, TC::Risk})
                                                : columns({TC::Symbol, TC::ExitDate, TC::ProfitLoss});
    const std::string file = write("trades.csv", c.first);
    MarketSystem doc, plain;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    ASSERT_NO_FATAL_FAILURE(openDocument(plain, file, layout));
    for (MarketSystem* d : {&doc, &plain}) d->m_sequence.DeleteTrade(3);
    std::ofstream(file, std::ios::binary | std::ios::app) << c.added;
    const std::vector<std::string> before = wholeSequence(doc.m_sequence);
    const Trade* const stood = doc.m_sequence.m_trades.data();

    Sequence::BeforeAppend undo(doc.m_sequence);
    ASSERT_EQ(doc.DataSource().tradeFile.ReadAppended(doc, &undo), 1);
    ASSERT_EQ(plain.DataSource().tradeFile.ReadAppended(plain), 1);
    EXPECT_EQ(wholeSequence(doc.m_sequence), wholeSequence(plain.m_sequence));
    EXPECT_GT(doc.m_sequence.m_tradeCount, 38);
    if (c.inPlace) {
      EXPECT_EQ(doc.m_sequence.m_trades.data(), stood);
    }
    undo.PutBack(doc.m_sequence);
    EXPECT_EQ(wholeSequence(doc.m_sequence), before);
  }
}

// Where the document's trades are what the file holds once the platform's lines joined them, the
// save beside writes nothing: the copy it began as it compared them is dropped, temporary and all.
TEST_F(PlatformWriting, ASaveBesideThatFindsTheDocumentsTradesInTheFileLeavesNothingBeside) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const auto lines = [](int first, int count) {
    std::string text;
    for (int id = first; id < first + count; ++id)
      text += "\"T" + std::to_string(id) + "\",\"" + std::to_string(id) + "\"\r\n";
    return text;
  };
  const std::string file = write("trades.csv", lines(0, 50));
  testsupport::AppendingProcess platformProcess(file, O_WRONLY | O_APPEND);
  ASSERT_TRUE(platformProcess.isOpen());
  MarketSystem doc;
  openDocument(doc, file, layout);
  ASSERT_TRUE(platformProcess.append(lines(50, 2)));
  doc.DataSource().dirty = 1;

  RecordingUiServices saving;
  saving.expectMessageStartingWith("2 trades were added to " + file + " by another program since QVX read it.");
  EXPECT_EQ(SaveTradesFile(doc), 1);
  EXPECT_EQ(saving.messages.size(), 1u);
  EXPECT_EQ(doc.m_sequence.m_tradeCount, 52);
  EXPECT_EQ(readBytes(file), lines(0, 52));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"trades.csv"});
}

// The copies QVX saved beside `file` (named as its copies are), sorted.
std::vector<std::string> copiesBesideOf(const std::string& file) {
  std::vector<std::string> copies;
  for (const auto& e : fs::directory_iterator(fs::path(file).parent_path()))
    if (e.is_regular_file() && platform::samePath(CopiedTradeFileOf(e.path().string()), file))
      copies.push_back(e.path().string());
  std::sort(copies.begin(), copies.end());
  return copies;
}

// Edits a save wrote into the trade file under the lease are the platform's to write over: one that
// makes its whole file anew from its own list puts a deleted trade back and a changed one as it was.
// A copy of what was written stays beside the file, and the first opening that finds the file
// lacking its edits names it.
TEST_F(PlatformWriting, EditsWrittenIntoTheFileAreNamedOnceThePlatformWritesItsOwnVersionOverThem) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const struct {
    const char* what;
    std::function<void(MarketSystem&)> edit;
    const char* told;
  } cases[] = {
      {"a trade changed", [](MarketSystem& doc) { doc.m_sequence.m_trades.Edit()[3].m_profitLoss = -1; },
       "1 record added or changed there"},
      {"the last trade deleted", [](MarketSystem& doc) { doc.m_sequence.DeleteTrade(10); },
       "1 record of the file deleted there"},
      {"a trade in the middle deleted", [](MarketSystem& doc) { doc.m_sequence.DeleteTrade(4); },
       "1 record of the file deleted there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    const std::string file = write("trades.csv", linesOf('T', 0, 10));
    AnsweringNo ui;
    {
      MarketSystem doc;
      ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
      c.edit(doc);
      doc.DataSource().dirty = 1;
      ASSERT_EQ(SaveTradesFile(doc), 1);
      // Nobody had the file open: the edits went into it, without a word.
      EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
      EXPECT_NE(readBytes(file), linesOf('T', 0, 10));
    }
    const std::vector<std::string> copies = copiesBesideOf(file);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readBytes(copies[0]), readBytes(file));
    // While the file holds the edits, an opening has nothing to say.
    {
      MarketSystem reopened;
      ASSERT_NO_FATAL_FAILURE(openDocument(reopened, file, layout));
      TradeFile::TellOfEditsBeside(reopened);
      EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
    }
    // The platform writes its whole file anew from its own list, a trade longer.
    write("trades.csv", linesOf('T', 0, 11));
    MarketSystem reopened;
    ASSERT_NO_FATAL_FAILURE(openDocument(reopened, file, layout));
    TradeFile::TellOfEditsBeside(reopened);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("The trades are read from " + file + ", which does not hold the changes saved in " +
                                  copies[0] + " (" + c.told + ")"),
              std::string::npos)
        << ui.messages[0];
    EXPECT_NE(ui.messages[0].find("of changes it wrote into the file, which another program has written over since"),
              std::string::npos)
        << ui.messages[0];
  }
}

// A save under the lease names the copy of what it writes into the file before it swaps the new
// content in, noted as made before the swap: a kill at any moment leaves no edit in the file alone,
// where a platform that then writes its own version over it would undo it without a word. The
// opening after tells a copy whose save swapped (named once the file lacks its edits) from one
// whose save never did (its new content is the unfinished save the opening names): no false word
// of another program writing over edits that never went into the file. A swap that fails takes
// its copy with it.
TEST_F(PlatformWriting, ASaveKilledAroundItsSwapLeavesTheNextOpeningRight) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  enum class At { BeforeSwap, AfterLastLook, AfterSwap, SwapFails };
  const struct {
    const char* what;
    At at;
    bool rewrite;     // the platform then writes its whole file anew from its own list
    bool attributes;  // the file system keeps extended attributes
    bool writtenOver;  // the opening names a copy of edits written into the file and written over
  } cases[] = {
      {"killed after the swap, the platform then writes its own version", At::AfterSwap, true, true, true},
      {"the same without extended attributes", At::AfterSwap, true, false, true},
      {"killed after the swap", At::AfterSwap, false, true, false},
      {"killed before the swap", At::BeforeSwap, false, true, false},
      {"killed as it looked last, the platform then writes its own version", At::AfterLastLook, true, true, false},
      {"the same without extended attributes", At::AfterLastLook, true, false, false},
      {"the swap fails: a second name made as it looked last", At::SwapFails, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    const std::string file = write("trades.csv", linesOf('T', 0, 10));
    platform::useExtendedAttributes(c.attributes);
    const pid_t child = ::fork();
    if (child == 0) {
      AnsweringNo quiet;
      MarketSystem doc;
      if (!readDocument(doc, file, layout)) ::_exit(3);
      doc.m_sequence.DeleteTrade(5);
      doc.DataSource().dirty = 1;
      const auto at = [&](const std::string& path) {
        if (!platform::samePath(path, file)) return;
        if (c.at != At::SwapFails) ::kill(::getpid(), SIGKILL);
        ::link(file.c_str(), (file + ".link").c_str());
      };
      (c.at == At::BeforeSwap  ? platform::setBeforeReplaceHook
       : c.at == At::AfterSwap ? platform::setAfterReplaceHook
                               : platform::setAfterLastLookHook)(at);
      ::_exit(SaveTradesFile(doc) == 1 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.at == At::SwapFails) {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      fs::remove(file + ".link");
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
    }
    // The deleted trade is gone from the file only where the swap happened.
    EXPECT_EQ(idsIn(readBytes(file)).count(4), c.at == At::AfterSwap ? 0u : 1u);
    if (c.rewrite) write("trades.csv", linesOf('T', 0, 11));
    AnsweringNo ui;
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    TradeFile::KeepWhatStoppedSavesLeft(doc);
    TradeFile::TellOfEditsBeside(doc);
    std::string told;
    for (const std::string& m : ui.messages) told += m + "\n";
    const bool writtenOver = told.find("which another program has written over since") != std::string::npos;
    EXPECT_EQ(writtenOver, c.writtenOver) << told;
    if (c.writtenOver) {
      EXPECT_NE(told.find(" (1 record of the file deleted there)"), std::string::npos) << told;
    }
    // A save that never swapped leaves no copy: its edits went into no file, as those of any save
    // stopped before it wrote. One that did leaves the copy of its write; a failed one, the copy
    // of the trades it then saved beside the file.
    const std::vector<std::string> copies = copiesBesideOf(file);
    EXPECT_EQ(copies.size(), c.at == At::BeforeSwap || c.at == At::AfterLastLook ? 0u : 1u) << told;
    for (const std::string& copy : copies) {
      const std::optional<platform::MadeFrom> note = platform::madeFromNote(copy);
      EXPECT_TRUE(note && !note->beforeSwap) << copy;
    }
    platform::useExtendedAttributes(true);
  }
}

// One copy of what saves wrote into the file stands while the file holds all its edits: the next
// save that writes edits replaces it with one that holds both. A save that changes no record keeps
// no copy; a copy whose edits the file lacks is never replaced.
TEST_F(PlatformWriting, OneCopyOfWhatWasWrittenStandsWhileTheFileHoldsItsEdits) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const std::string file = write("trades.csv", linesOf('T', 0, 10));
  AnsweringNo ui;
  const auto save = [](MarketSystem& doc) {
    doc.DataSource().dirty = 1;
    return SaveTradesFile(doc);
  };
  {
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    doc.m_sequence.m_trades.Edit()[2].m_profitLoss = -1;
    ASSERT_EQ(save(doc), 1);
    ASSERT_EQ(copiesBesideOf(file).size(), 1u);
    doc.m_sequence.DeleteTrade(10);
    ASSERT_EQ(save(doc), 1);
    ASSERT_EQ(copiesBesideOf(file).size(), 1u);
    EXPECT_EQ(readBytes(copiesBesideOf(file)[0]), readBytes(file));
  }
  // Another session goes on from the file as QVX wrote it; a save of the same records adds nothing.
  {
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    ASSERT_EQ(save(doc), 1);
    ASSERT_EQ(copiesBesideOf(file).size(), 1u);
    doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -2;
    ASSERT_EQ(save(doc), 1);
  }
  std::vector<std::string> copies = copiesBesideOf(file);
  ASSERT_EQ(copies.size(), 1u);
  const std::string holdingAll = copies[0];
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
  // The platform writes its own version over all three edits: the copy names them against its own
  // list, as edits of the file as it was before QVX first wrote it.
  write("trades.csv", linesOf('T', 0, 12));
  MarketSystem doc;
  ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
  TradeFile::TellOfEditsBeside(doc);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find(holdingAll + " (2 records added or changed, 1 record of the file deleted there)"),
            std::string::npos)
      << ui.messages[0];
  // A save into the file as the platform left it keeps the copy whose edits the file lacks.
  doc.m_sequence.m_trades.Edit()[5].m_profitLoss = -3;
  ASSERT_EQ(save(doc), 1);
  copies = copiesBesideOf(file);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_TRUE(std::find(copies.begin(), copies.end(), holdingAll) != copies.end());

  // A copy QVX made of the file (an import's) is QVX's alone: a save into it keeps none.
  const std::string imported = BackupNameFor(file);
  std::ofstream(imported, std::ios::binary) << linesOf('T', 0, 5);
  MarketSystem fromCopy;
  ASSERT_NO_FATAL_FAILURE(openDocument(fromCopy, imported, layout));
  fromCopy.m_sequence.m_trades.Edit()[0].m_profitLoss = -4;
  ASSERT_EQ(save(fromCopy), 1);
  EXPECT_NE(readBytes(imported), linesOf('T', 0, 5));
  EXPECT_TRUE(copiesBesideOf(imported).empty());
}

// A file the document read empty holds nothing to lose, and the save writes into it. Once another
// program wrote into such a file, that program owns it: the edits go beside, and the file stays as
// that program left it. So does a platform that empties a file the document read trades from, to
// start it again (or as it is caught between its truncate and its first write). Where no file stands
// at the name, the save makes it.
TEST_F(PlatformWriting, AFileWrittenSinceItWasReadEmptyGetsTheEditsBeside) {
  TradeFileFormat headed = columns({TC::Symbol, TC::ProfitLoss});
  headed.m_skipLines = 1;
  headed.m_linesToSkip = 1;
  const std::string markAndBreak = "\xEF\xBB\xBF\r\n";
  const struct {
    const char* what;
    TradeFileFormat layout;
    // The file as the document read it, and as another program left it (nothing: removed).
    std::string read;
    std::optional<std::string> since;
    bool beside;
  } cases[] = {
      {"read empty, untouched", columns({TC::Symbol, TC::ProfitLoss}), "", "", false},
      {"read empty, trades written since", columns({TC::Symbol, TC::ProfitLoss}), "", linesOf('T', 0, 3), true},
      {"read as a heading alone, trades appended since", headed, "Symbol,PL\r\n", "Symbol,PL\r\n" + linesOf('T', 0, 3),
       true},
      {"read as a heading alone, written anew with trades since", headed, "Symbol,PL\r\n",
       "Symbol,P/L\r\n" + linesOf('T', 0, 3), true},
      {"read as a byte-order mark and a line break, emptied since", columns({TC::Symbol, TC::ProfitLoss}),
       markAndBreak, "", false},
      {"read with trades, emptied since", columns({TC::Symbol, TC::ProfitLoss}), linesOf('T', 0, 3), "", true},
      {"read with trades, emptied to a byte-order mark and a line break since", columns({TC::Symbol, TC::ProfitLoss}),
       linesOf('T', 0, 3), markAndBreak, true},
      {"read with trades, removed since", columns({TC::Symbol, TC::ProfitLoss}), linesOf('T', 0, 3), std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    const std::string file = write("trades.csv", c.read);
    AnsweringNo ui;
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, c.layout));
    if (c.since)
      write("trades.csv", *c.since);
    else
      fs::remove(file);
    Trade added;
    added.m_symbol = Symbol("E1");
    added.m_profitLoss = -1;
    added.m_hasProfitLoss = 1;
    doc.m_sequence.AddTrade(added);
    doc.DataSource().dirty = 1;
    ASSERT_EQ(SaveTradesFile(doc), 1);
    if (!c.beside) {
      EXPECT_NE(readBytes(file).find("E1"), std::string::npos);
      continue;
    }
    EXPECT_EQ(readBytes(file), *c.since);
    const std::vector<std::string> copies = copiesNamed(ui.messages, folder());
    ASSERT_EQ(copies.size(), 1u) << (ui.messages.empty() ? "" : ui.messages.front());
    EXPECT_NE(readBytes(copies[0]).find("E1"), std::string::npos);
  }
}

// A platform empties its file after the document read it, to start it again: File > Save and the
// closing of the unedited document (which writes the trades into an empty data source) leave the
// file to it. The trades go beside, and the openings after name them while the platform writes its
// file anew.
TEST_F(PlatformWriting, AFileThePlatformEmptiedAfterTheReadIsWrittenNeitherOnSaveNorOnClosing) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const std::string file = write("trades.csv", linesOf('T', 0, 10));
  AnsweringNo ui;
  {
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    doc.m_sequence.DeleteTrade(4);
    doc.DataSource().dirty = 1;
    write("trades.csv", "");
    ASSERT_EQ(SaveTradesFile(doc), 1);
    EXPECT_EQ(readBytes(file), "");
    const std::vector<std::string> copies = copiesNamed(ui.messages, folder());
    ASSERT_EQ(copies.size(), 1u) << (ui.messages.empty() ? "" : ui.messages.front());
    EXPECT_NE(ui.messages[0].find(file + " was changed by another program since QVX read it"), std::string::npos)
        << ui.messages[0];
    EXPECT_EQ(idsIn(readBytes(copies[0])).size(), 9u);
  }
  ui.messages.clear();
  write("trades.csv", linesOf('T', 0, 10));
  {
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    write("trades.csv", "\xEF\xBB\xBF\r\n");
    EnsureDataSourceOnClose(doc, kMarketSystemDocumentVersion);
    EXPECT_EQ(readBytes(file), "\xEF\xBB\xBF\r\n");
    const std::vector<std::string> copies = copiesNamed(ui.messages, folder());
    ASSERT_EQ(copies.size(), 1u) << (ui.messages.empty() ? "" : ui.messages.front());
    EXPECT_EQ(idsIn(readBytes(copies[0])), idsIn(linesOf('T', 0, 10)));
  }
  // The platform writes its first trade of the new file; an opening names both copies.
  ui.messages.clear();
  write("trades.csv", linesOf('U', 100, 1));
  MarketSystem doc;
  ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
  TradeFile::TellOfEditsBeside(doc);
  ASSERT_EQ(ui.messages.size(), 1u);
  for (const std::string& copy : copiesBesideOf(file))
    EXPECT_NE(ui.messages[0].find(copy + " ("), std::string::npos) << ui.messages[0];
  EXPECT_EQ(copiesBesideOf(file).size(), 2u);
}

// The look at the copies beside reads each file whole: it shows its progress, and a Cancel stops it
// there and names the copies it did not compare, as they may hold edits as well.
TEST_F(PlatformWriting, TheLookForEditsSavedBesideShowsProgressAndACancelNamesWhatItDidNotCompare) {
  class CancellingAt final : public platform::ForwardingUi {
   public:
    explicit CancellingAt(double share) : m_share(share), m_scope(*this) {}
    platform::MessageResult showMessage(const std::string& text, platform::MessageButtons,
                                        platform::MessageIcon) override {
      messages.push_back(text);
      return platform::MessageResult::Ok;
    }
    void beginProgress(const std::string& text) override { texts.push_back(text); }
    bool progress(double done) override {
      shares.push_back(done);
      return done < m_share;
    }
    std::vector<std::string> messages, texts;
    std::vector<double> shares;

   private:
    double m_share;
    platform::ScopedUi m_scope;
  };
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const std::string file = write("trades.csv", linesOf('T', 0, 10));
  // Two copies with a trade of their own each, the newer looked at first.
  const std::string older = folder() + "/trades_12172026100000_1.csv";
  const std::string newer = folder() + "/trades_12172026100100_2.csv";
  std::ofstream(older, std::ios::binary) << linesOf('T', 0, 10) << lineOf('E', 1);
  std::ofstream(newer, std::ios::binary) << linesOf('T', 0, 10) << lineOf('E', 2);
  fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
  const struct {
    double cancelAt;  // the share of the look at which the user cancels (above 1: never)
    std::vector<std::string> named, notCompared;
  } cases[] = {
      {2.0, {newer, older}, {}},
      // By their bytes, the file read whole weighing more: two thirds of the look the file, a sixth
      // each copy.
      {0.9, {newer}, {older}},
      {0.0, {}, {newer, older}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancelAt);
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    CancellingAt ui(c.cancelAt);
    TradeFile::TellOfEditsBeside(doc);
    ASSERT_EQ(ui.texts.size(), 1u);
    EXPECT_EQ(ui.texts[0], "Looking for changes saved beside trades.csv...");
    EXPECT_TRUE(std::is_sorted(ui.shares.begin(), ui.shares.end()));
    EXPECT_LE(ui.shares.back(), 1.0);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& told = ui.messages[0];
    const std::size_t cancelNote = told.find("was cancelled before it compared ");
    EXPECT_EQ(cancelNote == std::string::npos, c.notCompared.empty()) << told;
    for (const std::string& copy : c.named)
      EXPECT_LT(told.find(copy + " (1 record added or changed there)"), cancelNote) << told;
    for (const std::string& copy : c.notCompared) {
      EXPECT_EQ(told.find(copy + " ("), std::string::npos) << told;
      EXPECT_GT(told.find(copy), cancelNote) << told;
    }
  }
}

// Every copy beside is compared, however many and however large: twenty copies of a file of
// 100,000 trades, each with a trade of its own changed, are all named; the newest few alone, or
// those within a budget of bytes, would leave the older ones' edits unnamed.
TEST_F(PlatformWriting, EveryCopyBesideIsComparedHoweverManyThereAre) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  constexpr int kTrades = 100'000, kCopies = 20;
  const std::string lines = linesOf('T', 0, kTrades);
  const std::string file = write("trades.csv", lines);
  std::vector<std::string> copies;
  const auto now = fs::file_time_type::clock::now();
  for (int k = 0; k < kCopies; ++k) {
    // Trade k * 4,999 changed; copy 0 the newest.
    std::string text = lines;
    const std::string line = lineOf('T', k * 4'999);
    std::string changed = line.substr(0, line.find(','));
    changed += ",-7\r\n";
    text.replace(text.find(line), line.size(), changed);
    std::string name = "trades_121720261000_";
    name += std::to_string(k);
    name += ".csv";
    copies.push_back(write(name, text));
    fs::last_write_time(copies.back(), now - std::chrono::minutes(k));
  }
  AnsweringNo ui;
  MarketSystem doc;
  ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
  TradeFile::TellOfEditsBeside(doc);
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& told = ui.messages[0];
  EXPECT_EQ(told.find("was cancelled"), std::string::npos) << told;
  for (const std::string& copy : copies) EXPECT_NE(told.find(copy + " (1 record added or changed there)"), std::string::npos) << copy;
}

// A copy without its note (an older QVX's, on a file system that kept none) is compared with the
// beginning of the file that leaves it the fewest edits: a trade of its own that the platform later
// added alike does not make the platform's lines before it deletions.
TEST_F(PlatformWriting, ACopyWithoutItsNoteIsNotToldToHaveDeletedWhatThePlatformAdded) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const std::string file = write("trades.csv", linesOf('T', 0, 5) + linesOf('P', 5, 12) + lineOf('X', 7));
  write("trades_121720261000_451.csv", linesOf('T', 0, 5) + lineOf('X', 7));
  AnsweringNo ui;
  MarketSystem doc;
  ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
  TradeFile::TellOfEditsBeside(doc);
  EXPECT_TRUE(ui.messages.empty()) << ui.messages.front();
}

// The user cancels the look while it compares the first copy: it stops there, before the next
// slice of its work. It asks for the Cancel again within the copy, not only between copies, and
// reads nothing more once it is given; the copy it was comparing is named with the others as not
// compared.
TEST_F(PlatformWriting, ACancelWhileACopyIsComparedStopsTheLookWithinThatCopy) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  constexpr int kTrades = 200'000;
  const std::string lines = linesOf('T', 0, kTrades);
  const std::string file = write("trades.csv", lines);
  const std::string older = write("trades_12172026100000_1.csv", lines + lineOf('E', 1));
  const std::string newer = write("trades_12172026100100_2.csv", lines + lineOf('E', 2));
  fs::last_write_time(older, fs::last_write_time(newer) - std::chrono::hours(1));
  class CancellingInTheCopy final : public platform::ForwardingUi {
   public:
    explicit CancellingInTheCopy(std::string copy) : m_copy(std::move(copy)), m_scope(*this) {}
    platform::MessageResult showMessage(const std::string& text, platform::MessageButtons,
                                        platform::MessageIcon) override {
      messages.push_back(text);
      return platform::MessageResult::Ok;
    }
    bool progress(double) override {
      if (cancelled) ++reportsAfter;
      if (taken && !cancelled) ++reportsInCopy;
      // The user's click came while the copy's bytes were taken: the next report answers it.
      cancelled = cancelled || (taken && reportsInCopy > 1);
      return !cancelled;
    }
    void seam(platform::FileReadStep step, const char* path) {
      if (cancelled) ++readsAfter;
      if (step == platform::FileReadStep::BytesTaken && m_copy == path) taken = true;
    }
    std::vector<std::string> messages;
    bool taken = false, cancelled = false;
    int reportsInCopy = 0, reportsAfter = 0, readsAfter = 0;

   private:
    std::string m_copy;
    platform::ScopedUi m_scope;
  };
  MarketSystem doc;
  ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
  CancellingInTheCopy ui(newer);
  platform::SetFileReadHook([&ui](platform::FileReadStep step, const char* path) { ui.seam(step, path); });
  TradeFile::TellOfEditsBeside(doc);
  platform::SetFileReadHook({});
  ASSERT_TRUE(ui.cancelled);
  EXPECT_EQ(ui.reportsAfter, 0);
  EXPECT_EQ(ui.readsAfter, 0);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("cancelled before it compared " + newer + " and " + older + " with it"),
            std::string::npos)
      << ui.messages[0];
}

// On a file system QVX cannot watch every save goes beside: a deletion saved beside the file
// (answered No), then a change saved beside it (answered Yes), then saved beside that copy
// (answered Yes again). The document reading the newest copy still names the deletion, two files
// up the chain; the copies it went on from hold no edit of their own to name.
TEST_F(PlatformWriting, ADocumentReadingACopyOfACopyNamesTheEditsSavedBesideTheFirstFile) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  const std::string file = write("trades.csv", linesOf('T', 0, 10));
  const std::string deletion = write("trades_121720261000_451.csv", linesOf('T', 1, 9));
  const std::string first = write("trades_121720261000_563.csv", "T0,-1\r\n" + linesOf('T', 1, 9));
  const std::string second = write("trades_121720261000_563_121720261000_970.csv", "T0,-2\r\n" + linesOf('T', 1, 9));
  AnsweringNo ui;
  MarketSystem doc;
  ASSERT_NO_FATAL_FAILURE(openDocument(doc, second, layout));
  TradeFile::TellOfEditsBeside(doc);
  ASSERT_EQ(ui.messages.size(), 1u);
  const std::string& text = ui.messages[0];
  EXPECT_NE(text.find("The trades are read from " + second + ", which does not hold the changes saved in " + deletion +
                      " (1 record of the file deleted there): copies QVX saved beside " + file + " while"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(first), std::string::npos) << text;
}

// A platform that runs as another user of the same group writes its trade file in a shared
// folder. QVX, as a second user, can neither take a lease on the file nor see the platform's
// open files: it writes nothing into it, and the file keeps its owner. Making the two users needs
// the administrator.
TEST_F(PlatformWriting, APlatformOfAnotherUserKeepsEveryTradeAndItsFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a platform and QVX as two other users needs root";
  constexpr uid_t kPlatformUser = 65534, kQvxUser = 65533;
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  fs::permissions(folder(), fs::perms::all);
  const std::string file = write("trades.csv", linesOf('T', 0, kFirstLines));
  ASSERT_EQ(::chown(file.c_str(), kPlatformUser, kPlatformUser), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  Platform platformProcess(file, Way::HeldAppend, kPlatformUser);
  // QVX in a child process of its own user, in the platform's group; it tells how its saves went.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t qvx = ::fork();
  if (qvx == 0) {
    ::close(report[0]);
    const gid_t group = kPlatformUser;
    if (::setgroups(1, &group) != 0 || ::setgid(kPlatformUser) != 0 || ::setuid(kQvxUser) != 0) ::_exit(3);
    AnsweringNo answers;
    MarketSystem doc;
    if (!readDocument(doc, file, layout)) ::_exit(4);
    for (int round = 0; round < 3; ++round) {
      doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -(round + 1);
      doc.DataSource().dirty = 1;
      if (SaveTradesFile(doc) != 1) ::_exit(5);
      ::usleep(20000);
    }
    std::string all;
    for (const std::string& text : answers.messages) all += text + "\n";
    if (::write(report[1], all.data(), all.size()) != static_cast<ssize_t>(all.size())) ::_exit(6);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(qvx, &status, 0);
  const int written = platformProcess.stop();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "QVX's side ended with " << status;
  ASSERT_GE(written, 0);
  EXPECT_EQ(readBytes(file), linesOf('T', 0, kFirstLines + written));
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_uid, kPlatformUser);
  EXPECT_NE(told.find("belongs to another user"), std::string::npos) << told;
  EXPECT_EQ(told.find("was changed by another program while QVX saved it"), std::string::npos) << told;
}

// QVX is stopped in the instant after the swap: the file taken off the name holds the trade
// the document edited as it was, which the new file lacks. The next opening keeps it as an
// unfinished save and names it with how many records it holds; where it cannot even be renamed
// (a full disk, a quota), it stays where it is and is named there, and no later save removes it.
TEST_F(PlatformWriting, WhatAStoppedSaveLeftIsKeptAndNamedEvenWhereItCannotBeRenamed) {
  const TradeFileFormat layout = columns({TC::Symbol, TC::ProfitLoss});
  for (const bool renames : {true, false}) {
    SCOPED_TRACE(renames ? "renamed to a name of its own" : "the rename fails");
    const std::string file = write("trades.csv", linesOf('T', 0, kFirstLines));
    const pid_t qvx = ::fork();
    if (qvx == 0) {
      AnsweringNo answers;
      MarketSystem doc;
      if (!readDocument(doc, file, layout)) ::_exit(4);
      doc.m_sequence.m_trades.Edit()[0].m_profitLoss = -1;
      doc.DataSource().dirty = 1;
      platform::setAfterReplaceHook([&file](const std::string& path) {
        if (platform::samePath(path, file)) ::_exit(0);
      });
      SaveTradesFile(doc);
      ::_exit(7);
    }
    int status = 0;
    ::waitpid(qvx, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not stopped in that instant";
    if (!renames) TradeFile::SetLeftoverRenameForTests([](const char*, const char*) { return ENOSPC; });
    for (int opening = 0; opening < 2; ++opening) {
      AnsweringNo reopen;
      MarketSystem doc;
      ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
      TradeFile::KeepWhatStoppedSavesLeft(doc);
      ASSERT_EQ(reopen.messages.size(), renames && opening > 0 ? 0u : 1u);
      if (reopen.messages.empty()) break;
      const std::string& text = reopen.messages[0];
      EXPECT_NE(text.find("The unfinished save holds 60 records, 1 of them not in the file, which holds 60"),
                std::string::npos) << text;
      // Named where a user finds it: by its folder, as a hidden file.
      EXPECT_NE(text.find(renames ? "It is kept in " : "and stays where it is: the hidden file .trades.csv"),
                std::string::npos) << text;
      if (!renames) {
        EXPECT_NE(text.find(" in the folder " + folder() + "."), std::string::npos) << text;
      }
      EXPECT_NE(text.find("It is not a copy of the document's trades to go on from"), std::string::npos) << text;
      // A save in between removes nothing.
      doc.DataSource().dirty = 1;
      EXPECT_EQ(SaveTradesFile(doc), 1);
    }
    TradeFile::SetLeftoverRenameForTests({});
    // The trade as it stood before the edit is still in a file beside the data source.
    bool kept = false;
    for (const auto& e : fs::directory_iterator(folder()))
      if (e.path() != fs::path(file)) kept |= readBytes(e.path().string()).find(lineOf('T', 0)) != std::string::npos;
    EXPECT_TRUE(kept);
    // The copy-beside question never offers an unfinished save.
    AnsweringNo opening;
    MarketSystem doc;
    ASSERT_NO_FATAL_FAILURE(openDocument(doc, file, layout));
    TradeFile::TellOfEditsBeside(doc);
    EXPECT_TRUE(opening.messages.empty()) << opening.messages.front();
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
  }
}

}  // namespace
