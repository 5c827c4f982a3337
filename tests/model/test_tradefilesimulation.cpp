// A trading platform writes its trade file while QVX reads and saves it. The timing of two
// programs cannot be tested by running them side by side and hoping; here it is simulated: a
// seed draws a list of steps, each the platform's (an append through a handle it keeps, with
// and without O_APPEND, through a fresh open, a line in two writes, a line in two fresh opens
// with the file standing still between them, a rename over the file, a rewrite in place, a
// same-length pwrite that stalls halfway) or QVX's (an edit, a save with the answers to its
// questions, a tick of the automatic reload, quitting, opening, an opening whose read of the file
// fails, a save killed at one of its seams). A step of the platform may also come inside a step of QVX, at
// the n-th seam QVX passes (the hooks of the atomic replace and of the trade-file read), and
// the second half of a stalled write lands at such a seam: nothing waits on the clock (a file
// that stands still is told to the reads by running their clock ahead). After every step the
// files are held against what the two programs did:
//  1. every line of the platform's is in its file exactly once, whole, or in a file a message
//     named (or the user deleted it and saved that);
//  2. every saved edit is in some file, and at every opening it is in the trades the document
//     read or in a file a message at that opening named: also an edit a save wrote into the
//     platform's file, over which the platform wrote its own version since;
//  3. no read returned the file partway through a write (a stalled write's halves of two
//     versions, or the first part of a line), no trade is a part of a line alone, and a line
//     completed after a read took its first part for a whole line is one trade, whole, once the
//     document has taken in the file as it then stands (the first part, stood still, is a version
//     of the line until then);
//  4. the platform's file keeps its owner and its second name;
//  5. no save writes over a file the document did not read whole (one that opened without its
//     trades holds nothing of it).
// Worlds the platform runs in: beside QVX; under a second name (a hard link); on a file system
// other machines share; as another user; hidden from QVX by a pid namespace or by /proc mounted
// hidepid=2 (the worlds of other users and namespaces need root, and are skipped without it).
//
// QVX_SIM_SEEDS sets how many seeds each world gets (a few by default, so that the whole run
// takes a few seconds) and QVX_SIM_FROM the first of them (1000); QVX_SIM_SEED=<n> runs that
// seed alone and prints its steps;
// QVX_SIM_STEPS="hold edit/0 save/N" replays a list of steps (in the worlds the filter picks);
// QVX_SIM_KEEP=1 keeps each run's folder in /tmp to look at afterwards. A failing seed prints its
// steps, cut down to a shortest list that still fails: that list becomes a row of kCases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/autoreload.h"
#include "app/savecheck.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/filefingerprint.h"
#include "platform/filesnapshot.h"
#include "platform/largebuffer.h"
#include "platform/oledate.h"
#include "platform/random.h"
#include "platform/uiservices.h"
#include "support/pipedchild.h"

namespace {

namespace fs = std::filesystem;

// ------------------------------------------------------------------------------------------------
// QVX as the simulation drives it. Every call into QVX's API is in these few functions, so that
// a change of that API changes them alone.
namespace qvxapi {

struct Document {
  MarketSystem system;
  QVX2ChartFormat format;
  std::int32_t version = 0;
  AutomaticReload reload;
};

// A new document whose trades are those of `tradeFile` in `layout`, saved as `documentFile`.
bool CreateDocument(Document& doc, const std::string& tradeFile, const TradeFileFormat& layout,
                    const std::string& documentFile) {
  doc.system.m_info.parseLcid = doc.system.m_info.displayLcid = 0x0409;
  doc.system.DataSource().tradesInFile = 1;
  doc.system.DataSource().path = tradeFile;
  doc.system.DataSource().format = layout;
  if (doc.system.DataSource().tradeFile.Read(doc.system, tradeFile, layout, 1, 1) != 1) return false;
  return SaveMarketSystemDocument(documentFile, doc.system, doc.format, doc.version) == DocumentSaveStatus::Saved;
}

// Opens the document as File Open does.
bool OpenDocument(Document& doc, const std::string& documentFile) {
  return LoadMarketSystemDocument(documentFile, doc.system, doc.format, doc.version) == DocumentReadStatus::Read;
}

// File Save of a modified document: the trade file settled first, then the document written.
bool SaveDocument(Document& doc, const std::string& documentFile) {
  if (CheckTradeFileBeforeSave(doc.system) == SaveCheck::Cancel) return false;
  const bool saved =
      SaveMarketSystemDocument(documentFile, doc.system, doc.format, doc.version) == DocumentSaveStatus::Saved;
  if (doc.system.DataSource().dirty == 0) doc.reload.Forget();
  return saved && doc.system.DataSource().dirty == 0;
}

// Whether the trades hold changes not yet in the file they are read from.
bool TradesModified(const Document& doc) { return doc.system.DataSource().dirty != 0; }

// A tick of the automatic reload's timer.
void ReloadTick(Document& doc) { doc.reload.Tick(doc.system); }

// Closing the window: an unmodified document makes sure its trade file holds its trades.
void CloseDocument(Document& doc) {
  if (!TradesModified(doc)) EnsureDataSourceOnClose(doc.system, doc.version);
}

// The file the document reads its trades from.
std::string ReadsFrom(const Document& doc) { return doc.system.DataSource().path; }

// The bytes the document's trades were last read from or written as (size and hash).
std::pair<std::uint64_t, std::uint64_t> LastReadBytes(const Document& doc) {
  return {doc.system.DataSource().tradeFile.Seen().size, doc.system.DataSource().tradeFile.Seen().hash};
}

struct TradeLine {
  std::string symbol;
  double profitLoss = 0;
};

std::vector<TradeLine> Trades(const Document& doc) {
  std::vector<TradeLine> trades;
  const Sequence& s = doc.system.m_sequence;
  for (int i = 0; i < s.m_tradeCount; ++i) trades.push_back({s.m_trades[i].GetSymbol(), s.m_trades[i].m_profitLoss});
  return trades;
}

// The user's edit of the trade list (as the trade editor hands it back): these trades, unsaved.
bool SetTrades(Document& doc, const std::vector<TradeLine>& trades, const std::string& scratch) {
  std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
  for (const TradeLine& t : trades) out << t.symbol << ',' << t.profitLoss << "\r\n";
  out.close();
  if (ReadTradesFile(doc.system, scratch, doc.system.DataSource().format, 1, 1) != 1) return false;
  doc.system.DataSource().dirty = 1;
  return true;
}

// Looks at files as on a file system other machines write too (NFS, SMB, FUSE).
void TreatFileSystemAsShared() { platform::useFileLookFeatures(true, true); }

// Writes files as on a file system that keeps no user extended attributes (FAT, some network
// shares, tmpfs before Linux 6.6).
void TreatFileSystemAsKeepingNoExtendedAttributes() { platform::useExtendedAttributes(false); }

// The moments inside QVX's work where another program's write may come: the steps of the atomic
// replace and of every read of a file. `seam` is called with a name of the moment and the file
// replaced (empty for a read). `aheadNs`:
// how far the clock a read judges a file's change time by runs ahead of the system's (how long
// the file has stood still beyond what the run took).
void OnSeams(std::function<void(const char* seam, const std::string& replaced)> seam,
             std::function<std::int64_t()> aheadNs = {}) {
  if (!seam) {
    platform::setBeforeReplaceHook({});
    platform::setAfterLastLookHook({});
    platform::setAfterReplaceHook({});
    platform::SetFileReadHook({});
    platform::setReadClockForTests({}, {});
    return;
  }
  platform::setBeforeReplaceHook([seam](const std::string& file) { seam("before-replace", file); });
  platform::setAfterLastLookHook([seam](const std::string& file) { seam("after-last-look", file); });
  platform::setAfterReplaceHook([seam](const std::string& file) { seam("after-replace", file); });
  platform::SetFileReadHook([seam](platform::FileReadStep step, const char*) {
    seam(step == platform::FileReadStep::LengthTaken  ? "read-length"
         : step == platform::FileReadStep::BytesTaken ? "read-bytes"
                                                      : "read-again",
         {});
  });
  // The pause a read makes before it looks again at a file that changed just before it began.
  platform::setReadClockForTests(
      [aheadNs] {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        return now + (aheadNs ? aheadNs() : 0);
      },
      [seam] { seam("pause", {}); });
}

}  // namespace qvxapi

// ------------------------------------------------------------------------------------------------
// The platform's side of the file: a process of its own (another user's, or outside QVX's pid
// namespace, where the world asks) that does each write it is told to, synchronously, so that
// QVX's look at the processes sees it holding the file exactly when the simulation says.

class PlatformProcess {
 public:
  enum Op : char { Open = 'o', Write = 'w', PWrite = 'p', Close = 'c', AppendFresh = 'a', RenameOver = 'r',
                   Rewrite = 't' };
  // Answers: done, blocked (a lease QVX holds keeps the open waiting), failed.
  enum Answer : char { Done = 'y', Blocked = 'b', Failed = 'n' };

  // `user`: the user and group it runs as (0: this process's own).
  explicit PlatformProcess(uid_t user)
      : m_child([user](int requests, int answers) {
          if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(1);
          serve(requests, answers);
        }) {}

  // Slot: one of three handles it may keep. `flags` for Open; `at` for PWrite; `path` for the
  // operations on a path; `bytes` to write.
  Answer ask(Op op, int slot, int flags, long at, const std::string& path, const std::string& bytes) {
    const long head[] = {flags, at, static_cast<long>(path.size()), static_cast<long>(bytes.size())};
    std::vector<char> message{static_cast<char>(op), static_cast<char>('0' + slot)};
    message.insert(message.end(), reinterpret_cast<const char*>(head), reinterpret_cast<const char*>(head) + sizeof head);
    message.insert(message.end(), path.begin(), path.end());
    message.insert(message.end(), bytes.begin(), bytes.end());
    const std::uint32_t length = static_cast<std::uint32_t>(message.size());
    if (!writeFully(m_child.requests(), &length, sizeof length) ||
        !writeFully(m_child.requests(), message.data(), message.size()))
      return Failed;
    char answer = Failed;
    return ::read(m_child.answers(), &answer, 1) == 1 ? static_cast<Answer>(answer) : Failed;
  }

 private:
  static bool writeFully(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  static bool readFully(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::read(fd, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  static char opened(int fd) { return fd >= 0 ? Done : errno == EWOULDBLOCK ? Blocked : Failed; }

  static void serve(int in, int out) {
    int slots[3] = {-1, -1, -1};
    for (;;) {
      std::uint32_t length = 0;
      if (!readFully(in, &length, sizeof length)) return;
      std::string message(length, '\0');
      if (!readFully(in, message.data(), length)) return;
      const char op = message[0];
      int& fd = slots[message[1] - '0'];
      long head[4];
      std::memcpy(head, message.data() + 2, sizeof head);
      const std::size_t from = 2 + sizeof head;
      const std::string path = message.substr(from, static_cast<std::size_t>(head[2]));
      const std::string bytes = message.substr(from + path.size(), static_cast<std::size_t>(head[3]));
      char answer = Done;
      switch (op) {
        case Open:
          // Never waiting: an open a lease holds off is tried again after QVX's step.
          fd = ::open(path.c_str(), static_cast<int>(head[0]) | O_NONBLOCK | O_CLOEXEC);
          answer = opened(fd);
          if (fd >= 0 && (head[0] & O_APPEND) == 0) ::lseek(fd, 0, SEEK_END);
          if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
          break;
        case Write: answer = fd >= 0 && writeFully(fd, bytes.data(), bytes.size()) ? Done : Failed; break;
        case PWrite:
          answer = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), head[1]) == static_cast<ssize_t>(bytes.size())
                       ? Done
                       : Failed;
          break;
        case Close:
          if (fd >= 0) ::close(fd);
          fd = -1;
          break;
        case AppendFresh:
        case Rewrite: {
          const int flags = op == AppendFresh ? O_WRONLY | O_APPEND : O_WRONLY | O_TRUNC;
          const int once = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
          answer = opened(once);
          if (once >= 0) {
            if (!writeFully(once, bytes.data(), bytes.size())) answer = Failed;
            ::close(once);
          }
          break;
        }
        case RenameOver: {
          const std::string fresh = path + ".new";
          const int once = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
          answer = opened(once);
          if (once >= 0) {
            if (!writeFully(once, bytes.data(), bytes.size())) answer = Failed;
            ::close(once);
            if (answer == Done && ::rename(fresh.c_str(), path.c_str()) != 0) answer = Failed;
          }
          break;
        }
        default: answer = Failed;
      }
      if (!writeFully(out, &answer, 1)) return;
    }
  }

  testsupport::PipedChild m_child;
};

// ------------------------------------------------------------------------------------------------
// Steps.

enum class Kind {
  // The platform's.
  Hold,         // opens its file and keeps it open, appending with O_APPEND
  HoldOwn,      // the same without O_APPEND: it writes from its own offset
  LetGo,        // closes the handle it keeps
  HeldAppend,   // appends a line through the handle it keeps (a fresh open when it keeps none)
  FreshAppend,  // appends a line through a fresh open
  SplitAppend,  // appends a line in two writes; the second lands at seam `n` of QVX's next step
  SplitFresh,   // appends a line in two fresh opens, the file standing still long between them (a
                // read then takes the first part for a whole last line); the second lands at seam
                // `n % 10` of the QVX step `n / 10` steps after the next one
  RenameOver,   // writes its whole file anew under another name and renames it over the file
  Rewrite,      // writes its whole file anew in place from its own list of lines (a trade QVX
                // deleted there back, one it changed as it was)
  PWriteStall,  // writes its whole file anew with one pwrite of the same length, which stalls
                // halfway: the second half lands at seam `n` of QVX's next step
  // QVX's.
  Edit,      // the user changes (n % 3 == 0), deletes (1) or adds (2) a trade
  Save,      // File Save
  Tick,      // a tick of the automatic reload
  Quit,      // the window closed, unsaved changes dropped
  Open,      // File Open of the document
  OpenUnread,  // File Open of the document while its trade file cannot be read (n % 3: absent, empty,
               // its head no text); the platform puts the file back as it was once the opening is over
  KillSave,  // File Save, the process killed at its n-th seam
  KillNote,  // File Save, the process killed in the instant a copy beside the file takes its name
  // Neither's.
  Wait,  // the machine busy elsewhere for longer than a read's moments
};

struct Step {
  explicit Step(Kind k, int number = 0) : kind(k), n(number) {}
  Kind kind;
  // SplitAppend, PWriteStall: the seam of QVX's next step where the second half lands (after the
  // step when it passes fewer); SplitFresh: the same at seam n % 10, n / 10 of QVX's steps later;
  // Edit: the kind of edit (n % 3) and the trade (n / 3); KillSave: the seam where the process is
  // killed.
  int n = 0;
  // Y, N or C for the questions of the step, in turn, the last one repeated (C answers No where
  // there is no Cancel).
  std::string answers;
  // A platform step that comes at this seam of QVX's next step (0: on its own). One waits at a
  // time: the next such step meanwhile comes on its own.
  int atSeam = 0;
};

struct KindName {
  Kind kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {Kind::Hold, "hold"},       {Kind::HoldOwn, "hold-own"},   {Kind::LetGo, "let-go"},
    {Kind::HeldAppend, "held-append"}, {Kind::FreshAppend, "fresh-append"}, {Kind::SplitAppend, "split-append"},
    {Kind::SplitFresh, "split-fresh"},
    {Kind::RenameOver, "rename-over"}, {Kind::Rewrite, "rewrite"}, {Kind::PWriteStall, "pwrite-stall"},
    {Kind::Edit, "edit"},       {Kind::Save, "save"},          {Kind::Tick, "tick"},
    {Kind::Quit, "quit"},       {Kind::Open, "open"},          {Kind::OpenUnread, "open-unread"},
    {Kind::KillSave, "kill-save"}, {Kind::KillNote, "kill-note"},
    {Kind::Wait, "wait"},
};

bool isPlatforms(Kind k) { return k <= Kind::PWriteStall; }

// "hold", "split-append/3", "@2:fresh-append", "save/YN", "kill-save/4/N", "edit/2".
std::string stepText(const Step& s) {
  std::string text;
  if (s.atSeam > 0) {
    text += '@';
    text += std::to_string(s.atSeam);
    text += ':';
  }
  for (const KindName& k : kKindNames)
    if (k.kind == s.kind) text += k.name;
  if (s.kind == Kind::SplitAppend || s.kind == Kind::SplitFresh || s.kind == Kind::PWriteStall ||
      s.kind == Kind::Edit || s.kind == Kind::KillSave || s.kind == Kind::OpenUnread) {
    text += '/';
    text += std::to_string(s.n);
  }
  if (!s.answers.empty()) text += "/" + s.answers;
  return text;
}

std::string stepsText(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& s : steps) {
    if (!text.empty()) text += ' ';
    text += stepText(s);
  }
  return text;
}

std::vector<Step> parseSteps(const std::string& text) {
  std::vector<Step> steps;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    Step s(Kind::Tick);
    if (word[0] == '@') {
      s.atSeam = std::atoi(word.c_str() + 1);
      word = word.substr(word.find(':') + 1);
    }
    std::vector<std::string> parts;
    for (std::size_t at = 0;;) {
      const std::size_t slash = word.find('/', at);
      parts.push_back(word.substr(at, slash == std::string::npos ? std::string::npos : slash - at));
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    bool known = false;
    for (const KindName& k : kKindNames)
      if (parts[0] == k.name) {
        s.kind = k.kind;
        known = true;
      }
    EXPECT_TRUE(known) << "no step " << parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (!parts[i].empty() && std::isdigit(static_cast<unsigned char>(parts[i][0])))
        s.n = std::atoi(parts[i].c_str());
      else
        s.answers = parts[i];
    }
    steps.push_back(s);
  }
  return steps;
}

// ------------------------------------------------------------------------------------------------
// Worlds.

enum class World {
  Beside,         // the platform is a process of QVX's user that QVX can see
  SecondName,     // the platform writes the file under a second name (a hard link)
  OtherUser,      // the platform runs as another user; QVX's user has a reader open (tail -f)
  OtherUsersFile, // the same, the file belonging to the platform's user, no reader
  PidNamespace,   // QVX in a pid namespace of its own (as a sandbox runs it), the platform outside
  HidePid,        // /proc mounted hidepid=2 and QVX an ordinary user: it sees no other user's process
  HidePidOthersFile,  // the same, the file belonging to the platform's user
  SharedFileSystem,   // a file system other machines write too, whose writers no look sees
  NoExtendedAttributes,  // beside, in a folder whose file system keeps no user extended attributes
};

const char* worldName(World w) {
  switch (w) {
    case World::Beside: return "beside";
    case World::SecondName: return "second-name";
    case World::OtherUser: return "other-user";
    case World::OtherUsersFile: return "other-users-file";
    case World::PidNamespace: return "pid-namespace";
    case World::HidePid: return "hidepid";
    case World::HidePidOthersFile: return "hidepid-others-file";
    case World::SharedFileSystem: return "shared-file-system";
    case World::NoExtendedAttributes: return "no-xattr";
  }
  return "";
}

void PrintTo(World w, std::ostream* os) { *os << worldName(w); }

bool needsRoot(World w) {
  return w != World::Beside && w != World::SecondName && w != World::SharedFileSystem &&
         w != World::NoExtendedAttributes;
}

constexpr uid_t kPlatformUser = 65534, kQvxUser = 65533;

// ------------------------------------------------------------------------------------------------
// The files as the two programs left them.

struct FileLine {
  std::string key;  // "P12" for the platform's line 12 (whatever its letter), "E3" for QVX's added trade 3
  char letter = 0;
  double value = 0;
  bool ended = true;  // ends in a line break
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint64_t hashOf(const std::string& bytes) {
  return platform::continueFingerprintHash(platform::kFingerprintHashStart, bytes.data(), bytes.size());
}

std::string keyOf(const std::string& symbol) {
  if (symbol.size() < 2 || !std::isdigit(static_cast<unsigned char>(symbol[1]))) return {};
  if (symbol[0] == 'T' || symbol[0] == 'U') return "P" + symbol.substr(1);
  if (symbol[0] == 'E') return symbol;
  return {};
}

// The lines of a trade file as QVX or the platform writes them ("T12,12" or "\"T12\",12"); a line
// that is neither gets an empty key.
std::vector<FileLine> linesOf(const std::string& bytes) {
  std::vector<FileLine> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    FileLine l;
    l.ended = end != std::string::npos;
    std::erase(line, '"');
    const std::size_t comma = line.find(',');
    const std::string symbol = line.substr(0, comma);
    if (comma != std::string::npos && comma + 1 < line.size()) {
      char* stop = nullptr;
      l.value = std::strtod(line.c_str() + comma + 1, &stop);
      if (*stop == '\0') {
        l.key = keyOf(symbol);
        l.letter = symbol[0];
      }
    }
    lines.push_back(l);
  }
  return lines;
}

// A saved edit: the trade `key` holds `value`, or is no more.
struct Fact {
  std::string key;
  bool deleted = false;
  double value = 0;
  std::string home;     // the file the save put it in
  bool voided = false;  // an opening asked the user which file to go on from, naming one that holds it
};

bool holds(const std::vector<FileLine>& lines, const Fact& f) {
  bool any = false;
  for (const FileLine& l : lines) {
    if (l.key.empty()) continue;
    any = true;
    if (l.key == f.key) return !f.deleted && l.value == f.value;
  }
  return f.deleted && any;
}

struct Outcome {
  std::vector<std::string> violations;  // "kind: what"
  std::string log;                       // the steps with what each showed
};

// The kind of a violation: the word before its colon.
std::string kindOf(const std::string& violation) { return violation.substr(0, violation.find(':')); }

// ------------------------------------------------------------------------------------------------
// QVX's side: a recorder of every message, answering the questions as the step says.

class SimUi final : public platform::UiServices {
 public:
  std::string answers;  // the current step's
  std::size_t asked = 0;
  std::vector<std::string> shown;  // the current step's messages
  std::vector<std::string> questions;  // those of them that asked the user to choose
  int forward = -1;  // a killed save's process sends each message here as it is shown

  platform::MessageResult showMessage(const std::string& text, platform::MessageButtons buttons,
                                      platform::MessageIcon) override {
    shown.push_back(text);
    if (forward >= 0) send('M', text);
    if (buttons == platform::MessageButtons::Ok) return platform::MessageResult::Ok;
    questions.push_back(text);
    const char a = answers.empty() ? 'N' : answers[std::min(asked, answers.size() - 1)];
    ++asked;
    if (a == 'Y') return platform::MessageResult::Yes;
    if (a == 'C' && buttons == platform::MessageButtons::YesNoCancel) return platform::MessageResult::Cancel;
    return platform::MessageResult::No;
  }
  std::optional<std::string> chooseFileToOpen(const platform::FileChoice& c) override {
    shown.push_back("[file chooser: " + c.title + "]");
    return std::nullopt;
  }
  std::optional<std::string> chooseFileToSave(const platform::FileChoice& c) override {
    shown.push_back("[file chooser: " + c.title + "]");
    return std::nullopt;
  }
  void beginWaitCursor() override {}
  void endWaitCursor() override {}
  void yield() override {}
  bool copyTextToClipboard(const std::string&) override { return false; }
  bool chooseTradeFileFormat(const std::string&, TradeFileFormat&, bool, std::uint32_t&, std::uint32_t) override {
    shown.push_back("[trade-file format dialog]");
    return false;
  }

  void send(char tag, const std::string& text) const {
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    std::string record(1, tag);
    record.append(reinterpret_cast<const char*>(&length), sizeof length);
    record += text;
    if (::write(forward, record.data(), record.size()) != static_cast<ssize_t>(record.size())) ::_exit(9);
  }
};

// ------------------------------------------------------------------------------------------------
// One run of steps.

class Simulation {
 public:
  Simulation(World world, const std::string& folder, PlatformProcess& platform)
      : m_world(world), m_folder(folder), m_platform(platform) {
    m_file = m_folder + "/trades.csv";
    m_platformName = world == World::SecondName ? m_folder + "/platform-name.csv" : m_file;
    m_document = m_folder + "/system.qvx";
    m_scratch = m_folder + "/edited.txt.part";
    m_layout.m_columns[0] = static_cast<std::int32_t>(TradeColumnCode::Symbol);
    m_layout.m_columns[1] = static_cast<std::int32_t>(TradeColumnCode::ProfitLoss);
    m_layout.m_columnCount = 2;
  }

  // The trade file as the platform starts it, before any process is started.
  void makeFiles(uid_t owner) {
    for (int i = 0; i < 8; ++i) m_ids.push_back(m_nextId++);
    std::ofstream(m_file, std::ios::binary) << content(m_letter);
    if (m_world == World::SecondName) ::link(m_file.c_str(), m_platformName.c_str());
    if (owner != 0) {
      [[maybe_unused]] const int changed = ::chown(m_file.c_str(), owner, owner);
    }
    ::chmod(m_file.c_str(), 0666);
    struct stat st {};
    ::stat(m_file.c_str(), &st);
    m_owner = st.st_uid;
  }

  Outcome run(const std::vector<Step>& steps) {
    platform::ScopedUi scope(m_ui);
    platform::threadRandom().seed(4711);
    platform::setLocalClock([] { return platform::OleDate::fromCivil(2026, 12, 17, 10, 0, 0).value(); });
    qvxapi::OnSeams([this](const char* seam, const std::string& replaced) { atSeam(seam, replaced); },
                    [this] { return clockAheadNs(); });
    m_doc.emplace();
    m_ui.shown.clear();
    if (!qvxapi::CreateDocument(*m_doc, m_file, m_layout, m_document)) violation("setup: the document was not made");
    noteMessages();
    for (const Step& s : steps) {
      if (!m_out.violations.empty()) break;
      m_out.log += stepText(s);
      perform(s);
      m_out.log += "\n";
      check();
    }
    if (m_out.violations.empty()) {
      // At the end the platform lets go, and the document opens once more.
      m_out.log += "end:";
      land();
      release(false);
      if (m_doc) {
        qvxapi::CloseDocument(*m_doc);
        m_doc.reset();
      }
      perform(Step(Kind::Open));
      m_out.log += "\n";
      check();
    }
    qvxapi::OnSeams({});
    platform::setLocalClock({});
    return m_out;
  }

 private:
  // ---- the platform ----

  std::string lineOf(char letter, int id) const { return letter + std::to_string(id) + "," + std::to_string(id) + "\r\n"; }
  std::string content(char letter) const {
    std::string text;
    for (const int id : m_ids) text += lineOf(letter, id);
    return text;
  }

  // A step of the platform, on disk where `onDisk` (a killed save's process did it otherwise),
  // and in what the simulation knows of the platform's lines.
  void platformStep(const Step& s, bool onDisk) {
    // The platform finishes its line before it writes anything else.
    if (!land(onDisk)) return defer(s);
    // A platform that writes from its own offset appends through that handle alone: a line
    // another handle of its own appends would be written over by the next.
    Kind kind = s.kind;
    if (m_held == HeldOwn && kind != Kind::LetGo && kind != Kind::Hold && kind != Kind::HoldOwn)
      kind = Kind::HeldAppend;
    // A rename over the file would leave its own handle, or its second name, on the old file.
    if (kind == Kind::RenameOver && (m_held != None || m_world == World::SecondName)) kind = Kind::Rewrite;
    if (kind != Kind::Hold && kind != Kind::HoldOwn && kind != Kind::LetGo) m_standingStill = false;
    const auto ask = [&](PlatformProcess::Op op, int slot, int flags, long at, const std::string& bytes) {
      if (!onDisk) return PlatformProcess::Done;
      const PlatformProcess::Answer a = m_platform.ask(op, slot, flags, at, m_platformName, bytes);
      if (a == PlatformProcess::Failed) violation("platform: the platform could not do " + stepText(s));
      return a;
    };
    switch (kind) {
      case Kind::Hold:
      case Kind::HoldOwn:
        if (m_held != None) return;
        if (ask(PlatformProcess::Open, 0, kind == Kind::Hold ? O_WRONLY | O_APPEND : O_WRONLY, 0, {}) ==
            PlatformProcess::Blocked)
          return defer(s);
        m_held = kind == Kind::Hold ? HeldAppend : HeldOwn;
        return;
      case Kind::LetGo: release(onDisk); return;
      case Kind::HeldAppend:
        if (m_held == None) break;
        ask(PlatformProcess::Write, 0, 0, 0, lineOf(m_letter, m_nextId));
        m_ids.push_back(m_nextId++);
        return;
      default: break;
    }
    switch (kind) {
      case Kind::HeldAppend:
      case Kind::FreshAppend:
        if (ask(PlatformProcess::AppendFresh, 0, 0, 0, lineOf(m_letter, m_nextId)) == PlatformProcess::Blocked)
          return defer(s);
        m_ids.push_back(m_nextId++);
        return;
      case Kind::SplitAppend: {
        const std::string line = lineOf(m_letter, m_nextId);
        // Cut inside the value: "T12,1" alone reads as a trade of 1.
        const std::size_t cut = line.find(',') + 2;
        if (ask(PlatformProcess::Open, 1, O_WRONLY | O_APPEND, 0, {}) == PlatformProcess::Blocked) return defer(s);
        ask(PlatformProcess::Write, 1, 0, 0, line.substr(0, cut));
        m_pending = Pending{PendingKind::Split, s.n, line.substr(cut), 0, m_nextId};
        m_ids.push_back(m_nextId++);
        m_unfinished.insert(m_ids.back());
        return;
      }
      case Kind::SplitFresh: {
        const std::string line = lineOf(m_letter, m_nextId);
        const std::size_t cut = line.find(',') + 2;
        if (ask(PlatformProcess::AppendFresh, 0, 0, 0, line.substr(0, cut)) == PlatformProcess::Blocked)
          return defer(s);
        m_pending = Pending{PendingKind::SplitFresh, s.n % 10, line.substr(cut), 0, m_nextId, s.n / 10};
        m_firstParts[m_nextId] = std::atof(line.substr(line.find(',') + 1, 1).c_str());
        m_ids.push_back(m_nextId++);
        m_unfinished.insert(m_ids.back());
        // Closed, and left alone long enough that a read takes the first part for a whole line.
        m_standingStill = true;
        return;
      }
      case Kind::RenameOver:
      case Kind::Rewrite:
        if (ask(kind == Kind::RenameOver ? PlatformProcess::RenameOver : PlatformProcess::Rewrite, 0, 0, 0,
                content(m_letter)) == PlatformProcess::Blocked)
          return defer(s);
        // A file the platform made anew is its user's (a killed save's process may have seen it do so).
        if (kind == Kind::RenameOver) {
          struct stat st {};
          if (::stat(m_file.c_str(), &st) == 0) m_owner = st.st_uid;
        }
        return;
      case Kind::PWriteStall: {
        // Only over a file that is its own whole, as a platform that rewrites its file in place
        // takes it to be.
        const std::string old = content(m_letter);
        if (onDisk && readFile(m_platformName) != old) return;
        const char letter = m_letter == 'T' ? 'U' : 'T';
        const std::string fresh = content(letter);
        const std::size_t half = fresh.size() / 2;
        if (ask(PlatformProcess::Open, 2, O_WRONLY, 0, {}) == PlatformProcess::Blocked) return defer(s);
        ask(PlatformProcess::PWrite, 2, 0, 0, fresh.substr(0, half));
        if (onDisk) {
          struct stat st {};
          if (::stat(m_platformName.c_str(), &st) == 0) {
            m_stallBeganNs = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
            m_stallFile = {st.st_dev, st.st_ino};
          }
        }
        m_letter = letter;
        m_pending = Pending{PendingKind::PWrite, s.n, fresh.substr(half), static_cast<long>(half), 0};
        m_mixed = fresh.substr(0, half) + old.substr(half);
        return;
      }
      default: return;
    }
  }

  void release(bool onDisk) {
    if (m_held == None) return;
    if (onDisk) m_platform.ask(PlatformProcess::Close, 0, 0, 0, {}, {});
    m_held = None;
  }

  // A platform write a lease held off: it goes on once QVX's step is over.
  void defer(const Step& s) {
    m_deferred.push_back(s);
    m_out.log += " [waits]";
  }

  // The second half of a write the platform began lands. False when a lease QVX holds keeps the
  // fresh open of a line's second part waiting: it lands once QVX's step is over.
  bool land(bool onDisk = true) {
    if (!m_pending) return true;
    const Pending p = *m_pending;
    if (onDisk && p.kind == PendingKind::SplitFresh) {
      if (m_platform.ask(PlatformProcess::AppendFresh, 0, 0, 0, m_platformName, p.rest) == PlatformProcess::Blocked) {
        m_pending->atSeam = -1;
        m_out.log += " [rest waits]";
        return false;
      }
    } else if (onDisk) {
      const int slot = p.kind == PendingKind::Split ? 1 : 2;
      m_platform.ask(p.kind == PendingKind::Split ? PlatformProcess::Write : PlatformProcess::PWrite, slot, 0, p.at,
                     {}, p.rest);
      m_platform.ask(PlatformProcess::Close, slot, 0, 0, {}, {});
    }
    m_pending.reset();
    if (p.kind != PendingKind::PWrite) m_unfinished.erase(p.id);
    if (p.kind == PendingKind::SplitFresh) {
      m_completed.insert(p.id);
      m_standingStill = false;
    }
    m_out.log += " [landed]";
    return true;
  }

  static bool sameFile(const std::string& a, const std::string& b) { return platform::samePath(a, b); }

  // A copy QVX saves beside the trade file: trades_<date and time>_<number>.csv.
  bool isCopyBeside(const std::string& path) const {
    const std::string name = fs::path(path).filename().string();
    return sameFile(fs::path(path).parent_path().string(), m_folder) && name.rfind("trades_", 0) == 0 &&
           fs::path(name).extension() == ".csv" && name.find(".unfinished.") == std::string::npos;
  }
  std::set<std::string> copiesBeside() const {
    std::set<std::string> copies;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_folder, ec))
      if (isCopyBeside(e.path().string())) copies.insert(e.path().string());
    return copies;
  }

  // ---- seams ----

  void atSeam(const char* seam, const std::string& replaced) {
    if (!m_inQvxStep) return;
    ++m_seams;
    if (std::string_view(seam) == "after-replace" && sameFile(replaced, m_file)) {
      m_replacedPlatformsFile = true;
      if (m_ui.forward >= 0) m_ui.send('W', "");
    }
    if (m_scheduled && m_scheduled->atSeam == m_seams) {
      const Step s = *m_scheduled;
      m_scheduled.reset();
      m_out.log += std::string(" <") + seam + ": " + stepText(s) + ">";
      // A killed save's process tells whether the step went through or waits for the lease,
      // which is let go with the process: the step then comes after the save, as it would.
      const std::size_t waitingBefore = m_deferred.size();
      changing([&] { platformStep(s, true); });
      if (m_ui.forward >= 0)
        m_ui.send('A', m_deferred.size() > waitingBefore ? "waits" : "");
    }
    // One write of the platform's is under way for less than the pause a read makes before it
    // looks again at a file changed just before the read: its second half lands by then.
    const bool pause = std::string_view(seam) == "pause" && m_pending && m_pending->kind == PendingKind::PWrite;
    if (m_pending && m_pending->stepsLeft == 0 && (m_pending->atSeam == m_seams || pause)) {
      m_out.log += std::string(" <") + seam + ">";
      bool landed = false;
      changing([&] { landed = land(); });
      if (m_ui.forward >= 0) m_ui.send('L', landed ? "" : "waits");
    }
    if (m_killAt == m_seams || (m_killAtCopysName && std::string_view(seam) == "after-replace" && isCopyBeside(replaced))) {
      // Killed as the system kills a process: no handler runs, nothing is flushed.
      ::kill(::getpid(), SIGKILL);
    }
  }

  // ---- QVX ----

  void perform(const Step& s) {
    if (s.kind == Kind::Wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return;
    }
    if (isPlatforms(s.kind)) {
      if (s.atSeam > 0 && !m_scheduled)
        m_scheduled = s;
      else
        platformStep(s, true);
      return;
    }
    m_ui.answers = s.answers;
    m_ui.asked = 0;
    m_replacedPlatformsFile = false;
    // Whether the document holds the platform's file as the step begins: a save of a document
    // that holds none of its lines has nothing to write over it with.
    m_heldNothingOfFile = m_doc && heldNothingOfPlatformsFile();
    m_changedSinceRead = m_doc && changedSinceRead();
    m_ui.shown.clear();
    m_ui.questions.clear();
    m_seams = 0;
    m_inQvxStep = true;
    qvxStep(s);
    m_inQvxStep = false;
    // What was to come inside the step and did not comes after it.
    if (m_scheduled) {
      const Step later = *m_scheduled;
      m_scheduled.reset();
      platformStep(later, true);
    }
    if (m_pending && m_pending->stepsLeft > 0)
      --m_pending->stepsLeft;
    else
      land();
    const std::vector<Step> waiting = std::move(m_deferred);
    m_deferred.clear();
    for (const Step& w : waiting) platformStep(Step(w.kind, w.n), true);
    noteMessages();
  }

  void qvxStep(const Step& s) {
    switch (s.kind) {
      case Kind::Edit:
        if (m_doc) edit(s.n);
        return;
      case Kind::Save:
        if (m_doc && (qvxapi::TradesModified(*m_doc) || !m_pendingFacts.empty())) save();
        return;
      case Kind::Tick:
        if (!m_doc) return;
        qvxapi::ReloadTick(*m_doc);
        checkRead("tick");
        dropUnsavedOnRereadAnswer();
        return;
      case Kind::Quit:
        if (!m_doc) return;
        qvxapi::CloseDocument(*m_doc);
        m_doc.reset();
        m_pendingFacts.clear();
        return;
      case Kind::Open: open(); return;
      case Kind::OpenUnread: openUnread(s.n % 3); return;
      case Kind::KillSave:
        if (m_doc && (qvxapi::TradesModified(*m_doc) || !m_pendingFacts.empty())) killedSave(s.n);
        return;
      case Kind::KillNote:
        if (m_doc && (qvxapi::TradesModified(*m_doc) || !m_pendingFacts.empty())) killedSave(0, true);
        return;
      default: return;
    }
  }

  void open(bool readFails = false) {
    if (m_doc) {
      qvxapi::CloseDocument(*m_doc);
      m_pendingFacts.clear();
    }
    m_doc.emplace();
    // What closing the window showed is no message of the opening.
    const std::size_t shownBefore = m_ui.shown.size(), askedBefore = m_ui.questions.size();
    if (!qvxapi::OpenDocument(*m_doc, m_document)) {
      violation("open: the document did not open");
      m_doc.reset();
      return;
    }
    checkRead("open");
    // Every saved edit is in the trades read, or a message of this opening names where. An
    // opening that read no file says so, and holds nothing to compare.
    const std::vector<qvxapi::TradeLine> trades = qvxapi::Trades(*m_doc);
    if (readFails && trades.empty()) return;
    std::vector<FileLine> read;
    for (const qvxapi::TradeLine& t : trades) read.push_back(FileLine{keyOf(t.symbol), t.symbol[0], t.profitLoss, true});
    for (auto& [key, f] : m_saved) {
      if (f.voided || heldOrSuperseded(read, f)) continue;
      bool named = false;
      const std::vector<std::string> opening(m_ui.shown.begin() + static_cast<std::ptrdiff_t>(shownBefore),
                                             m_ui.shown.end());
      for (const std::string& file : namedIn(opening)) named = named || holds(linesOf(readFile(file)), f);
      if (!named)
        violation("edit-unnamed: the saved edit " + factText(f) + " is not in the trades read from " +
                  qvxapi::ReadsFrom(*m_doc) + ", and no message of the opening names where it is");
      // Asked which file to go on from, the user has chosen: later openings need not name it again.
      const std::vector<std::string> asked(m_ui.questions.begin() + static_cast<std::ptrdiff_t>(askedBefore),
                                           m_ui.questions.end());
      for (const std::string& file : namedIn(asked))
        if (holds(linesOf(readFile(file)), f)) f.voided = true;
    }
  }

  // File Open while the trade file cannot be read: moved away for a moment (a folder not mounted
  // yet), emptied, or begun with bytes that are no text; the file chooser that follows is
  // cancelled, and the document opens without trades. The platform then puts its file back.
  void openUnread(int how) {
    // The window open until now is closed first: closing it may write the file.
    if (m_doc) {
      qvxapi::CloseDocument(*m_doc);
      m_doc.reset();
      m_pendingFacts.clear();
    }
    // The platform's write under way, and the one due inside this step, are done first: it puts
    // back the file it had, so nothing of its own may come while the file is away.
    if (m_scheduled) {
      const Step now = *m_scheduled;
      m_scheduled.reset();
      platformStep(now, true);
    }
    land();
    const std::string bytes = readFile(m_file);
    const std::string away = m_folder + "/away.csv";
    const auto rewrite = [&](const std::string& with) {
      return m_platform.ask(PlatformProcess::Rewrite, 0, 0, 0, m_platformName, with) == PlatformProcess::Done;
    };
    bool mangled = false;
    if (how == 0) mangled = ::rename(m_file.c_str(), away.c_str()) == 0;
    if (how == 1) mangled = rewrite("");
    if (how == 2) mangled = rewrite(std::string(300, '\0') + "\r\n" + bytes);
    if (!mangled) {
      m_out.log += " [the file could not be made unreadable]";
      return;
    }
    open(true);
    const bool back = how == 0 ? ::rename(away.c_str(), m_file.c_str()) == 0 : rewrite(bytes);
    if (!back) violation("platform: the platform could not put its file back");
  }

  void edit(int n) {
    std::vector<qvxapi::TradeLine> trades = qvxapi::Trades(*m_doc);
    const int kind = n % 3;
    const int e = ++m_edits;
    Fact f;
    // The trades are set through a file of them, which holds one at least: the last trade is
    // not deleted.
    if (kind == 2 || trades.empty() || (kind == 1 && trades.size() == 1)) {
      const std::string symbol = "E" + std::to_string(e);
      trades.push_back({symbol, static_cast<double>(-e)});
      f = Fact{keyOf(symbol), false, static_cast<double>(-e), {}, false};
    } else {
      const std::size_t at = static_cast<std::size_t>(n / 3) % trades.size();
      f.key = keyOf(trades[at].symbol);
      if (kind == 0) {
        trades[at].profitLoss = -e;
        f.value = -e;
      } else {
        trades.erase(trades.begin() + static_cast<std::ptrdiff_t>(at));
        f.deleted = true;
      }
    }
    if (f.key.empty()) return;
    if (!qvxapi::SetTrades(*m_doc, trades, m_scratch)) return violation("edit: the edit could not be made");
    m_pendingFacts[f.key] = f;
    m_out.log += " (" + factText(f) + ")";
  }

  // The deletions a save set out to write: the platform's lines they name may go from its file
  // even where the save did not end.
  void noteDeletionsSaved() {
    for (const auto& [key, f] : m_pendingFacts)
      if (f.deleted) m_deletedByUser.insert(key);
  }

  void save() {
    noteDeletionsSaved();
    const std::set<std::string> copiesBefore = copiesBeside();
    const bool saved = qvxapi::SaveDocument(*m_doc, m_document);
    checkWroteOnlyWhatItRead();
    checkRead("save");
    dropUnsavedOnRereadAnswer();
    m_out.log += saved ? " [saved]" : " [not saved]";
    if (saved) settleFacts(m_ui.shown, copiesBefore);
  }

  // A save in a process of its own, killed at its n-th seam (it ends by itself when it passes
  // fewer). What it showed and did comes back through a pipe; the document is gone with it.
  void killedSave(int n, bool atCopysName = false) {
    noteDeletionsSaved();
    const std::set<std::string> copiesBefore = copiesBeside();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return violation("kill: no pipe for the killed save");
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeFds[0]);
      m_ui.forward = pipeFds[1];
      m_killAt = n;
      m_killAtCopysName = atCopysName;
      const bool saved = qvxapi::SaveDocument(*m_doc, m_document);
      m_ui.send('R', saved ? "1" : "0");
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    bool saved = false, ended = false;
    for (;;) {
      char tag = 0;
      std::uint32_t length = 0;
      if (::read(pipeFds[0], &tag, 1) != 1 || ::read(pipeFds[0], &length, sizeof length) != sizeof length) break;
      std::string text(length, '\0');
      for (std::size_t got = 0; got < length;) {
        const ssize_t r = ::read(pipeFds[0], text.data() + got, length - got);
        if (r <= 0) break;
        got += static_cast<std::size_t>(r);
      }
      if (tag == 'M') m_ui.shown.push_back(text);
      if (tag == 'A' && m_scheduled) {
        const Step s = *m_scheduled;
        m_scheduled.reset();
        if (text == "waits") {
          defer(s);
        } else {
          platformStep(s, false);
        }
      }
      if (tag == 'W') m_replacedPlatformsFile = true;
      if (tag == 'L' && text == "waits" && m_pending) m_pending->atSeam = -1;
      if (tag == 'L' && text != "waits") land(false);
      if (tag == 'R') {
        ended = true;
        saved = text == "1";
      }
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    checkWroteOnlyWhatItRead();
    m_out.log += ended ? (saved ? " [saved, then quit]" : " [not saved, quit]") : " [killed]";
    if (saved) settleFacts(m_ui.shown, copiesBefore);
    m_doc.reset();
    // A killed save may have written the trade file before it was stopped: a later edit of a
    // trade found there supersedes the one saved before.
    for (const auto& [key, f] : m_pendingFacts) m_setOutToWrite[key].push_back(f);
    // A copy beside the file that the killed save made holds its edits: saved there, whether or not
    // the save lived to say so, and to be named at every opening as any copy beside is.
    if (!ended)
      for (const std::string& copy : copiesBeside())
        if (copiesBefore.count(copy) == 0)
          for (auto& [key, f] : m_pendingFacts)
            if (holds(linesOf(readFile(copy)), f)) {
              f.home = copy;
              m_saved[key] = f;
            }
    m_pendingFacts.clear();
    m_downAfterKill = !ended;
  }

  // Whether the lines hold the saved edit, or a later edit of the same trade that a killed save
  // set out to write.
  bool heldOrSuperseded(const std::vector<FileLine>& lines, const Fact& f) const {
    if (holds(lines, f)) return true;
    const auto later = m_setOutToWrite.find(f.key);
    return later != m_setOutToWrite.end() &&
           std::any_of(later->second.begin(), later->second.end(), [&](const Fact& g) { return holds(lines, g); });
  }

  // After a save: each edit it saved is in the file the document reads, in a file its messages
  // named, or in a copy beside the file the save made (of what it wrote into the file, which the
  // platform may have written its own version over since).
  void settleFacts(const std::vector<std::string>& messages, const std::set<std::string>& copiesBefore) {
    const std::string reads = m_doc ? qvxapi::ReadsFrom(*m_doc) : m_lastReadsFrom;
    const std::vector<FileLine> inReads = linesOf(readFile(reads));
    std::vector<std::string> places = namedIn(messages);
    for (const std::string& copy : copiesBeside())
      if (copiesBefore.count(copy) == 0) places.push_back(copy);
    for (auto& [key, f] : m_pendingFacts) {
      f.home.clear();
      if (holds(inReads, f)) f.home = reads;
      for (const std::string& file : places)
        if (f.home.empty() && holds(linesOf(readFile(file)), f)) f.home = file;
      if (f.home.empty())
        violation("edit-lost: the saved edit " + factText(f) + " is neither in " + reads +
                  " nor in a file the save's messages name or it made beside the file");
      m_saved[key] = f;
    }
    m_pendingFacts.clear();
  }

  // The user chose to read the trades again, dropping the unsaved edits.
  void dropUnsavedOnRereadAnswer() {
    if (m_ui.asked != 0 && answeredReread()) m_pendingFacts.clear();
  }

  // Whether the document reads the platform's file and holds none of the platform's lines the file
  // holds: it opened without the file's trades.
  bool heldNothingOfPlatformsFile() const {
    if (!sameFile(qvxapi::ReadsFrom(*m_doc), m_file)) return false;
    std::set<std::string> held;
    for (const qvxapi::TradeLine& t : qvxapi::Trades(*m_doc)) held.insert(keyOf(t.symbol));
    bool any = false;
    for (const FileLine& l : linesOf(readFile(m_file))) {
      if (!l.ended || l.key.empty() || l.key[0] != 'P') continue;
      if (held.count(l.key) != 0) return false;
      any = true;
    }
    return any;
  }

  // Whether the document reads the platform's file and the file holds other bytes than the
  // document last read or wrote.
  bool changedSinceRead() const {
    if (!sameFile(qvxapi::ReadsFrom(*m_doc), m_file)) return false;
    const std::string bytes = readFile(m_file);
    return qvxapi::LastReadBytes(*m_doc) != std::pair<std::uint64_t, std::uint64_t>{bytes.size(), hashOf(bytes)};
  }

  // A platform step inside QVX's that changed the file before QVX wrote it.
  void changing(const std::function<void()>& step) {
    const std::string before = readFile(m_file);
    step();
    if (!m_replacedPlatformsFile && readFile(m_file) != before) m_changedSinceRead = true;
  }

  // Whether the user answered the step's question to read the trades again, dropping the unsaved
  // edits.
  bool answeredReread() const {
    std::size_t question = 0;
    bool reread = false;
    for (const std::string& text : m_ui.shown) {
      if (text.find("Click '") == std::string::npos && text.find("?") == std::string::npos) continue;
      const char a = m_ui.answers.empty() ? 'N' : m_ui.answers[std::min(question, m_ui.answers.size() - 1)];
      ++question;
      if (a == 'Y' && text.find("unsaved changes to the trades are then dropped") != std::string::npos) reread = true;
    }
    return reread;
  }

  // A save replaced the platform's file only where the document held it, and only where the
  // platform had not changed it since the document read or wrote it: the platform owns a file it
  // writes, and may write its own version over anything QVX puts there.
  void checkWroteOnlyWhatItRead() {
    if (m_heldNothingOfFile && m_replacedPlatformsFile)
      violation("unread-overwrite: the save wrote over " + m_file + ", of which the document read nothing");
    else if (m_changedSinceRead && m_replacedPlatformsFile && !answeredReread())
      violation("changed-overwrite: the save wrote into " + m_file +
                ", which the platform had changed since the document read it");
  }

  // No read gave the file partway through a write: the halves of a stalled pwrite, or the first
  // part of a line.
  void checkRead(const char* what) {
    if (!m_doc) return;
    const auto [size, hash] = qvxapi::LastReadBytes(*m_doc);
    if (!m_mixed.empty() && size == m_mixed.size() && hash == hashOf(m_mixed))
      violation(std::string("mixed-read: the ") + what + " read " + m_file +
                " partway through a pwrite, as no version of it ever stood");
    const bool upToDate = readsPlatformsFileAsItIs();
    std::map<std::string, int> count;
    for (const qvxapi::TradeLine& t : qvxapi::Trades(*m_doc)) {
      const std::string key = keyOf(t.symbol);
      if (key.empty()) {
        violation(std::string("fragment-read: the ") + what + " holds the part of a line \"" + t.symbol +
                  "\" as a trade");
        continue;
      }
      ++count[key];
      if (key[0] != 'P' || t.profitLoss == std::atof(key.c_str() + 1) || t.profitLoss < 0) continue;
      // The first part of a line written in two fresh opens is a whole last line to a read while
      // the file stood still: a version of that line, until the document takes in the file with
      // the line completed.
      const int id = std::atoi(key.c_str() + 1);
      const auto part = m_firstParts.find(id);
      if (part != m_firstParts.end() && part->second == t.profitLoss &&
          !(upToDate && m_completed.count(id) != 0))
        continue;
      violation(std::string("partial-line: the ") + what + " read the first part of line " + t.symbol +
                " as a trade of " + std::to_string(t.profitLoss));
    }
    // A completed line is one trade: the rest never joins as another record of it.
    if (upToDate)
      for (const int id : m_completed) {
        const std::string line = std::to_string(id);
        if (const int c = count[std::string(1, 'P') + line]; c > 1)
          violation(std::string("line-twice-read: after the ") + what + " the document holds the completed line " +
                    line + " " + std::to_string(c) + " times");
      }
  }

  // Whether the document reads the platform's file and has taken it in as it now stands.
  bool readsPlatformsFileAsItIs() const {
    if (!m_doc || !sameFile(qvxapi::ReadsFrom(*m_doc), m_file)) return false;
    const std::string bytes = readFile(m_file);
    return qvxapi::LastReadBytes(*m_doc) == std::make_pair(static_cast<std::uint64_t>(bytes.size()), hashOf(bytes));
  }

  // ---- the invariants after every step ----

  void noteMessages() {
    for (const std::string& text : m_ui.shown) {
      m_out.log += "\n    > " + text;
      for (const std::string& file : namedIn({text})) m_named.insert(file);
    }
    if (m_doc) m_lastReadsFrom = qvxapi::ReadsFrom(*m_doc);
  }

  // The files of the simulation's folder a message names.
  std::vector<std::string> namedIn(const std::vector<std::string>& messages) const {
    std::vector<std::string> files;
    for (const std::string& text : messages)
      for (std::size_t at = text.find(m_folder); at != std::string::npos; at = text.find(m_folder, at + 1)) {
        std::size_t end = text.find_first_of(" ,;\n", at);
        std::string file = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!file.empty() && (file.back() == '.' || file.back() == ')')) file.pop_back();
        files.push_back(file);
      }
    return files;
  }

  void check() {
    if (!m_out.violations.empty()) return;
    // QVX killed tells nothing until it opens again.
    if (m_downAfterKill && !m_doc) return;
    m_downAfterKill = false;
    const std::vector<FileLine> lines = linesOf(readFile(m_file));
    std::map<std::string, int> count;
    std::set<std::string> inNamed;
    for (const FileLine& l : lines) {
      if (!l.ended) continue;
      if (l.key.empty()) {
        violation("fragment: a part of a line stands alone in " + m_file);
        continue;
      }
      if (l.key[0] == 'P' && l.value != std::atof(l.key.c_str() + 1) && l.value >= 0) {
        violation("fragment: line " + l.key + " stands cut short in " + m_file);
        continue;
      }
      ++count[l.key];
    }
    for (const std::string& file : m_named)
      for (const FileLine& l : linesOf(readFile(file)))
        if (l.ended && !l.key.empty()) inNamed.insert(l.key);
    for (const int id : m_ids) {
      if (m_unfinished.count(id) != 0) continue;
      const std::string key = "P" + std::to_string(id);
      const int c = count[key];
      if (c > 1) violation("line-twice: the platform's line " + std::to_string(id) + " stands " + std::to_string(c) +
                           " times in " + m_file);
      if (c == 0 && inNamed.count(key) == 0 && m_deletedByUser.count(key) == 0)
        violation("line-lost: the platform's line " + std::to_string(id) + " is neither in " + m_file +
                  " nor in a file a message named");
    }
    // Every saved edit is in some file: its own, the document's, one a message named, or a copy QVX
    // saved beside the trade file (which every opening names where the file lacks its edits).
    const std::set<std::string> besides = copiesBeside();
    for (const auto& [key, f] : m_saved) {
      if (f.voided) continue;
      bool somewhere = heldOrSuperseded(linesOf(readFile(f.home)), f);
      for (const std::string& file : m_named) somewhere = somewhere || heldOrSuperseded(linesOf(readFile(file)), f);
      for (const std::string& file : besides) somewhere = somewhere || heldOrSuperseded(linesOf(readFile(file)), f);
      if (!somewhere) violation("edit-lost: the saved edit " + factText(f) + " is in no file any more (it was in " +
                                f.home + ")");
    }
    struct stat st {};
    if (::stat(m_file.c_str(), &st) != 0) return violation("owner: " + m_file + " is gone");
    if (st.st_uid != m_owner) violation("owner: " + m_file + " belongs to " + std::to_string(st.st_uid) + " now");
    if (m_world == World::SecondName) {
      struct stat other {};
      if (::stat(m_platformName.c_str(), &other) != 0 || other.st_ino != st.st_ino)
        violation("link: " + m_file + " and " + m_platformName + " are no longer one file");
    }
  }

  static std::string factText(const Fact& f) {
    return f.deleted ? "(deleted " + f.key + ")" : "(" + f.key + " = " + std::to_string(static_cast<int>(f.value)) + ")";
  }

  void violation(const std::string& what) {
    m_out.violations.push_back(what);
    m_out.log += "\n    !! " + what + "\n";
  }

  enum Held { None, HeldAppend, HeldOwn };
  enum class PendingKind { Split, SplitFresh, PWrite };
  struct Pending {
    PendingKind kind;
    int atSeam;
    std::string rest;
    long at;
    int id;
    int stepsLeft = 0;  // QVX's steps to pass before the step at whose seam it lands
  };

  World m_world;
  std::string m_folder, m_file, m_platformName, m_document, m_scratch;
  PlatformProcess& m_platform;
  TradeFileFormat m_layout;
  SimUi m_ui;
  std::optional<qvxapi::Document> m_doc;
  std::string m_lastReadsFrom;

  // The platform.
  std::vector<int> m_ids;
  int m_nextId = 10;  // two digits and more: a line cut inside its value reads as another value
  char m_letter = 'T';
  Held m_held = None;
  std::optional<Pending> m_pending;
  std::set<int> m_unfinished;
  // Lines written in two fresh opens: the value of the first part (a whole last line to a read
  // while the file stood still), and those whose second part has landed.
  std::map<int, double> m_firstParts;
  std::set<int> m_completed;
  // In this step of QVX's: it replaced the platform's file; the document held none of that file's
  // lines as the step began.
  bool m_replacedPlatformsFile = false;
  bool m_heldNothingOfFile = false;
  // The platform's file held other bytes than the document last read or wrote, as the step began
  // or by a platform step inside it before QVX wrote the file.
  bool m_changedSinceRead = false;
  // The file has stood still since a first part was written: the read clock runs ahead.
  bool m_standingStill = false;
  static constexpr std::int64_t kStoodStillNs = 3'600'000'000'000;
  // The change time a stalled pwrite gave the file as its first half landed, and that file.
  std::int64_t m_stallBeganNs = 0;
  std::pair<dev_t, ino_t> m_stallFile{};

  // How far the clock a read judges change times by runs ahead of the system's. A pwrite that
  // stalls halfway is under way: to a read it began moments ago, however long this machine takes
  // over the steps between (a stall longer than a read's moments looks like a finished write to
  // any reader, and is beyond what a read can tell). Only while the file read is the one written.
  std::int64_t clockAheadNs() const {
    struct stat st {};
    if (m_pending && m_pending->kind == PendingKind::PWrite && m_stallBeganNs != 0 &&
        ::stat(m_file.c_str(), &st) == 0 && std::make_pair(st.st_dev, st.st_ino) == m_stallFile) {
      const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
      return m_stallBeganNs + 1'000'000 - now;
    }
    return m_standingStill ? kStoodStillNs : 0;
  }
  std::string m_mixed;  // the file between the two halves of the last stalled pwrite
  std::optional<Step> m_scheduled;
  std::vector<Step> m_deferred;
  std::map<std::string, std::vector<Fact>> m_setOutToWrite;  // edits killed saves set out to write
  uid_t m_owner = 0;

  // QVX.
  int m_edits = 0;
  std::map<std::string, Fact> m_pendingFacts, m_saved;
  std::set<std::string> m_named;
  std::set<std::string> m_deletedByUser;
  bool m_inQvxStep = false;
  int m_seams = 0;
  int m_killAt = 0;
  bool m_killAtCopysName = false;
  bool m_downAfterKill = false;

  Outcome m_out;
};

// ------------------------------------------------------------------------------------------------
// Running a list of steps in a world: in a process of its own, which takes the world's user and
// namespaces; the outcome comes back as text.

std::string folderFor(const std::string& tag) {
  static int runs = 0;
  return (fs::temp_directory_path() /
          ("qvx-sim-" + std::to_string(::getpid()) + "-" + std::to_string(++runs) + "-" + tag))
      .string();
}

// Why the world cannot be made here; nothing when it can.
std::optional<std::string> worldUnavailable(World w) {
  if (needsRoot(w) && ::geteuid() != 0)
    return std::string("the ") + worldName(w) + " world needs root (other users, namespaces, a /proc of its own)";
  return std::nullopt;
}

bool becomeQvxUser() {
  const gid_t group = kPlatformUser;
  return ::setgroups(1, &group) == 0 && ::setgid(kPlatformUser) == 0 && ::setuid(kQvxUser) == 0;
}

void writeOutcome(int fd, const Outcome& out) {
  std::string text;
  for (const std::string& v : out.violations) text += v + '\n';
  text += '\x1e';
  text += out.log;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The steps in the world; a violation starting "setup:" means the world itself could not be made.
Outcome runSteps(World world, const std::vector<Step>& steps) {
  const std::string folder = folderFor(worldName(world));
  fs::create_directories(folder + "/home");
  fs::create_directories(folder + "/tmp");
  for (const std::string& f : {folder, folder + "/home", folder + "/tmp"}) ::chmod(f.c_str(), 0777);
  int result[2];
  if (::pipe(result) != 0) return Outcome{{"setup: no pipe"}, {}};
  const pid_t runner = ::fork();
  if (runner == 0) {
    ::close(result[0]);
    ::setenv("HOME", (folder + "/home").c_str(), 1);
    // What a killed process leaves in the temporary folder goes with the run's folder.
    ::setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    for (const char* v : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    const bool hidePid = world == World::HidePid || world == World::HidePidOthersFile;
    const bool otherUser = world == World::OtherUser || world == World::OtherUsersFile || hidePid;
    const bool othersFile = world == World::OtherUsersFile || world == World::HidePidOthersFile;
    if (world == World::SharedFileSystem) qvxapi::TreatFileSystemAsShared();
    if (world == World::NoExtendedAttributes) qvxapi::TreatFileSystemAsKeepingNoExtendedAttributes();
    {
      Outcome out;
      PlatformProcess platformProcess(otherUser ? kPlatformUser : 0);
      Simulation sim(world, folder, platformProcess);
      sim.makeFiles(othersFile ? kPlatformUser : otherUser ? kQvxUser : 0);
      pid_t reader = -1;
      bool ready = true;
      if (world == World::PidNamespace) {
        // QVX in a pid namespace of its own, with a /proc that shows only that namespace.
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ready = false;
        const pid_t inside = ready ? ::fork() : -1;
        if (inside == 0) {
          if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
              ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
            out.violations.push_back("setup: no /proc of its own");
          else
            out = sim.run(steps);
          writeOutcome(result[1], out);
          ::_exit(0);
        }
        if (inside > 0) ::waitpid(inside, nullptr, 0);
        if (!ready) writeOutcome(result[1], Outcome{{"setup: no pid namespace"}, {}});
        ::_exit(0);
      }
      if (hidePid) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
          ready = false;
      }
      if (ready && otherUser) ready = becomeQvxUser();
      if (ready && world == World::OtherUser) {
        // A reader of QVX's own user holds the file open, as `tail -f` does.
        reader = ::fork();
        if (reader == 0) {
          // Started by the user, not made from a process of root's: its open files show.
          ::prctl(PR_SET_DUMPABLE, 1);
          const int fd = ::open((folder + "/trades.csv").c_str(), O_RDONLY);
          static_cast<void>(fd);
          for (;;) ::pause();
        }
      }
      out = ready ? sim.run(steps) : Outcome{{std::string("setup: the ") + worldName(world) + " world could not be made"}, {}};
      if (reader > 0) {
        ::kill(reader, SIGKILL);
        ::waitpid(reader, nullptr, 0);
      }
      writeOutcome(result[1], out);
    }
    ::_exit(0);
  }
  ::close(result[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(result[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(result[0]);
  int status = 0;
  ::waitpid(runner, &status, 0);
  std::error_code ec;
  if (!std::getenv("QVX_SIM_KEEP")) fs::remove_all(folder, ec);
  Outcome out;
  const std::size_t split = text.find('\x1e');
  if (split == std::string::npos) return Outcome{{"crash: the run ended without an outcome (" + std::to_string(status) + ")"}, text};
  std::istringstream violations(text.substr(0, split));
  for (std::string line; std::getline(violations, line);) out.violations.push_back(line);
  out.log = text.substr(split + 1);
  return out;
}

// ------------------------------------------------------------------------------------------------
// Steps drawn from a seed.

std::vector<Step> drawSteps(std::uint32_t seed, int count) {
  std::mt19937 draw(seed);
  const auto pick = [&](int n) { return static_cast<int>(draw() % static_cast<unsigned>(n)); };
  const auto answers = [&] {
    std::string a;
    for (int i = 0; i < 3; ++i) a += "YNC"[pick(i == 0 ? 3 : 2)];
    return a;
  };
  struct Weighted {
    Kind kind;
    int weight;
  };
  const Weighted kinds[] = {
      {Kind::Hold, 3},       {Kind::HoldOwn, 2},     {Kind::LetGo, 3},       {Kind::HeldAppend, 8},
      {Kind::FreshAppend, 5}, {Kind::SplitAppend, 3}, {Kind::SplitFresh, 3}, {Kind::RenameOver, 2},
      {Kind::Rewrite, 2},
      {Kind::PWriteStall, 3}, {Kind::Edit, 10},      {Kind::Save, 8},        {Kind::Tick, 8},
      {Kind::Quit, 2},       {Kind::Open, 4},        {Kind::OpenUnread, 2},  {Kind::KillSave, 3},
      {Kind::KillNote, 1},
  };
  int total = 0;
  for (const Weighted& k : kinds) total += k.weight;
  std::vector<Step> steps;
  for (int i = 0; i < count; ++i) {
    int at = pick(total);
    Kind kind = Kind::Tick;
    for (const Weighted& k : kinds) {
      if (at < k.weight) {
        kind = k.kind;
        break;
      }
      at -= k.weight;
    }
    Step s(kind);
    if (kind == Kind::SplitAppend || kind == Kind::PWriteStall) s.n = 1 + pick(5);
    // Often a few steps later: a read of the document's whole file between the parts takes the
    // first for a whole last line, and an edit then makes the reload or the save complete it.
    if (kind == Kind::SplitFresh) s.n = 10 * pick(4) + 1 + pick(9);
    if (kind == Kind::Edit) s.n = pick(60);
    if (kind == Kind::KillSave) s.n = 1 + pick(12);
    if (kind == Kind::OpenUnread) s.n = pick(3);
    if (kind == Kind::Save || kind == Kind::Tick || kind == Kind::KillSave || kind == Kind::KillNote)
      s.answers = answers();
    if (isPlatforms(kind) && kind != Kind::Hold && kind != Kind::HoldOwn && kind != Kind::LetGo && pick(4) == 0)
      s.atSeam = 1 + pick(6);
    steps.push_back(s);
  }
  return steps;
}

// The shortest list of steps found that still gives a violation of the same kind: steps are
// left out, one at a time and in halves, as long as it still fails so.
std::vector<Step> minimise(World world, std::vector<Step> steps, const std::string& kind) {
  const auto stillFails = [&](const std::vector<Step>& candidate) {
    const Outcome out = runSteps(world, candidate);
    return !out.violations.empty() && kindOf(out.violations.front()) == kind;
  };
  for (std::size_t chunk = steps.size() / 2; chunk >= 1; chunk /= 2) {
    for (std::size_t at = 0; at + chunk <= steps.size();) {
      std::vector<Step> fewer(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(at));
      fewer.insert(fewer.end(), steps.begin() + static_cast<std::ptrdiff_t>(at + chunk), steps.end());
      if (stillFails(fewer))
        steps = std::move(fewer);
      else
        at += chunk;
    }
  }
  return steps;
}

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}
bool envSet(const char* name) { return std::getenv(name) != nullptr && std::string(std::getenv(name)) != "0"; }

}  // namespace

// ------------------------------------------------------------------------------------------------
// The sweep: seeds drawn in every world this machine can make.

class RandomInterleavings : public ::testing::TestWithParam<World> {};

TEST_P(RandomInterleavings, KeepEveryLineAndEditAndReadOneVersion) {
  const World world = GetParam();
  if (const std::optional<std::string> why = worldUnavailable(world)) GTEST_SKIP() << *why;
  if (const char* given = std::getenv("QVX_SIM_STEPS")) {
    // A list of steps replayed as given, its whole log shown.
    const Outcome out = runSteps(world, parseSteps(given));
    std::cout << out.log;
    EXPECT_TRUE(out.violations.empty()) << out.violations.front();
    return;
  }
  const int seeds = envInt("QVX_SIM_SEEDS", 6);
  const int first = envInt("QVX_SIM_SEED", 0);
  const int from = envInt("QVX_SIM_FROM", 1000);
  for (int i = 0; i < (first > 0 ? 1 : seeds); ++i) {
    const std::uint32_t seed = static_cast<std::uint32_t>(first > 0 ? first : from + i);
    const std::vector<Step> steps = drawSteps(seed, 40);
    const Outcome out = runSteps(world, steps);
    if (first > 0) std::cout << out.log;
    if (out.violations.empty()) continue;
    const std::string kind = kindOf(out.violations.front());
    if (kind == "setup") GTEST_SKIP() << worldName(world) << ": " << out.violations.front();
    const std::vector<Step> shortest = envSet("QVX_SIM_NO_MINIMISE") ? steps : minimise(world, steps, kind);
    const Outcome again = runSteps(world, shortest);
    ADD_FAILURE() << worldName(world) << " seed " << seed << ": " << out.violations.front() << "\n  steps: "
                  << stepsText(steps) << "\n  shortest: " << stepsText(shortest) << "\n" << again.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Worlds, RandomInterleavings,
                         ::testing::Values(World::Beside, World::SecondName, World::SharedFileSystem,
                                           World::NoExtendedAttributes, World::OtherUser, World::OtherUsersFile,
                                           World::PidNamespace, World::HidePid, World::HidePidOthersFile),
                         [](const ::testing::TestParamInfo<World>& info) {
                           std::string name = worldName(info.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ------------------------------------------------------------------------------------------------
// Fixed cases: the ones named when the rule was set, and seeds the sweep found, cut short. Each
// must keep every invariant; `fault` says how an earlier build broke it.

namespace {

struct Case {
  const char* name;
  World world;
  const char* steps;
  const char* fault;  // the violation an earlier build gave, and why; nullptr where none did
};

const Case kCases[] = {
    // Named with the rule.
    {"a_refused_lease_beside_a_reader_of_qvxs_user", World::OtherUser, "hold edit/0 save/N held-append",
     "line-lost: the lease is refused, the platform of another user is hidden, the reader is seen: counted as alone"},
    {"a_platform_outside_qvxs_pid_namespace", World::PidNamespace, "hold edit/0 save/N held-append",
     "line-lost: the lease is refused and no process shows the file open: counted as alone"},
    {"hidepid_and_a_file_of_qvxs_user", World::HidePid, "hold edit/0 save/N held-append",
     "line-lost: the lease is refused and hidepid hides the platform without a sign: counted as alone"},
    {"hidepid_and_a_file_of_the_platforms_user", World::HidePidOthersFile, "hold edit/0 save/N held-append",
     "owner: no lease for another user's file, hidepid hides the platform without a sign: counted as alone and "
     "replaced, the file now QVX's user's"},
    {"a_copy_beside_is_not_written_again_after_the_document_read_the_file", World::Beside,
     "hold edit/0 save/N tick edit/3 save/N", "edit-lost: the second save writes the re-read trades into the copy"},
    {"a_read_beside_a_stalled_pwrite", World::Beside, "pwrite-stall/4 tick",
     "mixed-read: the halves of the pwrite held still through the read, which took them as one version"},
    {"saved_deletions_are_named_at_the_next_opening", World::Beside, "hold edit/1 save/N quit open",
     "edit-unnamed: the opening speaks only of trades the file lacks, not of trades the copy lacks"},
    {"a_line_in_two_writes_of_a_platform_qvx_cannot_see", World::PidNamespace, "split-append/9 tick",
     "partial-line: the reader asks whether a writer holds the file, sees none, and takes the first part as a trade"},
    {"a_hard_link_is_never_broken", World::SecondName, "edit/0 save/Y held-append edit/3 save/Y", nullptr},
    {"a_line_in_the_instant_of_a_killed_swap_is_kept", World::Beside, "edit/0 @2:fresh-append kill-save/3 open",
     nullptr},
    {"a_kill_after_the_swap_leaves_the_platforms_lines_named", World::Beside, "fresh-append edit/1 kill-save/3 open",
     nullptr},
    // The last trade deleted and saved beside the file, which the platform then adds to: only the
    // note of the part the copy was made from tells the deletion from the lines added.
    {"a_deleted_last_trade_beside_a_file_system_without_extended_attributes", World::NoExtendedAttributes,
     "hold edit/22 save/N held-append quit open",
     "edit-unnamed: the copy keeps no note where the file system keeps no extended attributes, and against the file "
     "alone its deletion is a line the platform added"},
    {"a_kill_as_the_copy_takes_its_name", World::Beside, "hold edit/22 kill-note/N held-append open",
     "edit-unnamed: the note was written after the copy took its name, and the kill came between"},
    {"a_kill_as_the_copy_takes_its_name_without_extended_attributes", World::NoExtendedAttributes,
     "hold edit/22 kill-note/N held-append fresh-append open", nullptr},
    // Found by the sweep, cut short.
    {"seed_1057_beside", World::Beside, "hold-own edit/30 save/CNY tick/NYY edit/44 save/CNY",
     "edit-lost: the copy of the first save is written again with the re-read trades, which lack its change"},
    {"seed_1002_second_name", World::SecondName, "edit/4 save/CNY",
     "edit-unnamed: a deletion saved beside a file with a second name is not named at the next opening"},
    {"seed_1081_shared_file_system", World::SharedFileSystem, "edit/43 save/CYY tick/CNN edit/54 save/NYY",
     "edit-lost: the copy of the first save is written again with the re-read trades, which lack its deletion"},
    {"seed_1007_pid_namespace", World::PidNamespace, "edit/44 hold kill-save/10/YYN held-append",
     "line-lost: a save that ends replaces the file the platform holds; its next line goes into the old one"},
    {"seed_1003_hidepid_others_file", World::HidePidOthersFile, "edit/28 kill-save/5/CYY",
     "owner: the platform's file is replaced by QVX's user's file"},
    {"seed_1111_hidepid_others_file", World::HidePidOthersFile, "hold-own edit/35 kill-save/6/CYN held-append",
     "line-lost: replaced under the platform's handle, its next line goes into the old file"},
    {"seed_1001_other_user", World::OtherUser, "split-append/4 tick/CYN",
     "partial-line: the first part of a line of a writer /proc does not show is read as a trade"},
    {"seed_1133_other_users_file", World::OtherUsersFile, "pwrite-stall/4 open",
     "mixed-read: the opening reads the halves of a stalled pwrite as one version"},
    {"seed_1001_beside", World::Beside, "@4:pwrite-stall/2",
     "mixed-read: a pwrite that begins as the opening looks again is read half done"},
    {"seed_1003_second_name", World::SecondName, "edit/47 save/NYY tick/NYY edit/50 save/YYY",
     "edit-unnamed: a document that reads its second copy beside the file is not told of the first, whose change "
     "is in neither"},
    {"seed_1040_second_name", World::SecondName, "edit/49 save/NYY tick/CYY edit/47 save/YYY pwrite-stall/1",
     "edit-unnamed: a deletion in the first copy beside a file the platform has since written anew is not named"},
    {"seed_1149_beside", World::Beside, "edit/10 edit/38 edit/39 save/NNN edit/15 held-append kill-save/11/YNN",
     nullptr},
    {"seed_1107_shared_file_system", World::SharedFileSystem, "edit/46 save/NYN",
     "edit-unnamed: the file's last trade deleted and saved beside it, the copy taken at the next opening for the "
     "file before the platform added that trade"},
    {"seed_1005_shared_file_system", World::SharedFileSystem,
     "edit/43 save/CNY tick/YYN edit/8 save/YYY open edit/9 save/YNY",
     "edit-unnamed: a document reading a copy saved beside a copy names only the copies one file up the chain, not "
     "the deletion saved beside the first file"},
    // A line in two writes whose second part lands while the document holds unsaved edits: the
    // line joins them once, whole, and the save writes it once.
    {"a_line_in_two_writes_completed_beside_unsaved_edits", World::Beside,
     "split-append/9 tick edit/0 tick/Y save/N tick open", nullptr},
    {"a_line_in_two_writes_completed_inside_a_save", World::Beside, "edit/0 split-append/2 save/N tick/Y save/N open",
     nullptr},
    {"a_line_in_two_writes_on_a_shared_file_system", World::SharedFileSystem,
     "split-append/9 tick edit/0 tick/Y save/Y tick open", nullptr},
    // A line written in two fresh opens, the file standing still between them: a read takes the
    // first part for a whole last line, and what the platform adds later completes that trade
    // beside unsaved edits (joined at a tick of the reload, and at a save, whose replace finds the
    // file changed) rather than joining as a trade of its own.
    {"a_line_in_two_fresh_opens_completed_at_a_reload_tick", World::Beside,
     "split-fresh/9 tick edit/0 tick/Y save/N tick open", nullptr},
    {"a_line_in_two_fresh_opens_completed_before_a_save", World::Beside, "split-fresh/9 tick edit/0 save/N tick open",
     nullptr},
    // Found by a sweep of a thousand seeds a world.
    {"seed_1392_beside", World::Beside,
     "fresh-append fresh-append @2:split-fresh/23 fresh-append held-append edit/27 pwrite-stall/5 split-fresh/38 "
     "held-append pwrite-stall/2 save/NNY",
     "mixed-read: the save takes in appended lines from one look at the file, made while an in-place rewrite was "
     "half done; its first half left the document's lines as they were, so the old second half read as lines added"},
    {"seed_1930_beside", World::Beside, "pwrite-stall/4 edit/32 split-fresh/28 kill-save/12/NNY split-fresh/27",
     "fragment: a file that ends inside a line is written over where the user agreed to write over it, and the "
     "platform's second half of the line lands alone in the file written"},
    {"seed_1916_beside", World::Beside, "@4:split-append/5 tick/CYY split-fresh/28 tick/CNN pwrite-stall/2 edit/25 save/NYN",
     nullptr},
    // The platform writes its file anew from its own lines just after a save wrote the edits into
    // it: they are in the copy kept of what the save wrote, which the next opening names. The
    // owner of a file the platform renamed over it while a killed save ran is the platform's user.
    {"a_rewrite_just_after_the_save_wrote_the_file", World::Beside, "edit/28 @5:rewrite save/CYY", nullptr},
    {"a_rename_over_just_after_the_save_wrote_the_file", World::Beside, "edit/44 @4:rename-over save/NYY", nullptr},
    {"a_rename_over_by_another_user_inside_a_killed_save", World::OtherUser, "edit/22 @1:rename-over kill-save/5/YNY",
     nullptr},
    {"seed_17345_beside", World::Beside,
     "hold-own edit/46 save/CNY held-append @5:held-append edit/26 open let-go edit/27 save/CNN",
     "edit-unnamed: a copy beside noted the bytes of the part of the file it was made from; once QVX wrote the "
     "file in its own layout the note matched no more, and the deletion of the file's last trade went unnamed"},
    {"seed_23012_other_user", World::OtherUser,
     "edit/13 save/NNY tick/NNN edit/9 save/NYY edit/1 save/CNY edit/20 save/CYN edit/0 pwrite-stall/4 tick/YYY "
     "edit/4 save/NYN",
     "edit-unnamed: only the five newest copies beside were looked at, and the sixth held the only deletion"},
    // The note of the part a copy was made from keeps its bytes as well as its records: a platform
    // that writes its file anew and then writes the old bytes back over it in place leaves the
    // bytes the same, where QVX could not count the records of the half-rewritten file.
    {"a_copy_made_while_the_platform_rewrites_and_then_writes_the_file_back", World::Beside,
     "edit/22 pwrite-stall/1 save/NYY pwrite-stall/2", nullptr},
    {"seed_36379_beside", World::Beside,
     "fresh-append split-fresh/6 fresh-append split-append/3 @5:held-append tick/NNN split-fresh/29 open edit/40 "
     "save/CYN",
     "edit-unnamed: the part a copy was made from ended inside a line the document had read as a trade; read again "
     "from a file of QVX's own just written, the line was taken for one still being written, and the deletion of "
     "its trade went unnamed"},
    {"seed_35706_second_name", World::SecondName,
     "held-append tick/CNN edit/52 save/NNY tick/CYN pwrite-stall/3 edit/8 save/YNY",
     "edit-unnamed: two copies made from the same part, the platform's file written anew since: the part's records, "
     "at the head of the copy the document reads, were looked for in the platform's file alone"},
    {"seed_36029_hidepid", World::HidePid,
     "pwrite-stall/5 edit/46 split-fresh/26 save/NYY tick/NNN @6:rename-over edit/3 save/YNN @1:pwrite-stall/5",
     "edit-unnamed: the document reads a copy of a version the platform wrote anew, which holds none of the records "
     "of the part the first copy deleted a trade of: the deletion was taken as held by the file read"},
    // A document that opened without its trades holds nothing of the file: its save goes beside it
    // (the file absent at the opening, empty, or begun with bytes that are no text).
    {"a_copy_read_while_the_file_it_was_copied_from_is_away_names_that_files_other_copies", World::SecondName,
     "edit/32 save/NNN tick/YYY edit/18 save/YYN open-unread/0",
     "edit-unnamed: the first copy's edit went unnamed while the file it was saved beside was away"},
    {"a_document_whose_file_is_emptied_and_written_anew_as_it_opens", World::Beside, "@2:held-append open-unread/1",
     "line-lost: the platform put back its file without the line it appended as the document opened"},
    {"a_document_opened_while_its_file_was_away_saves_beside_it", World::Beside, "open-unread/0 edit/2 save/N",
     "unread-overwrite: the save replaced the file with the one trade added, every line of the platform's gone"},
    {"a_document_opened_while_its_file_was_empty_saves_beside_it", World::Beside, "open-unread/1 edit/2 save/Y",
     "unread-overwrite: the save replaced the file with the one trade added, every line of the platform's gone"},
    {"a_document_opened_while_its_file_began_with_no_text_saves_beside_it", World::Beside,
     "open-unread/2 edit/2 save/N open",
     "unread-overwrite: the save replaced the file with the one trade added, every line of the platform's gone"},
    {"a_document_opened_without_its_trades_and_killed_in_its_save", World::Beside, "open-unread/2 edit/2 kill-save/4/N",
     "unread-overwrite: the save replaced the file before it was killed"},
    {"a_save_that_meets_appended_trades_puts_the_edits_beside", World::Beside, "edit/1 fresh-append save/N open",
     "changed-overwrite: the save joined the appended trade and wrote the document's list into the file under the "
     "lease"},
    {"a_save_that_meets_a_trade_appended_as_it_writes_puts_the_edits_beside", World::Beside,
     "edit/0 @1:fresh-append save/N open",
     "changed-overwrite: the swap found the line appended, joined it and wrote the file again"},
    {"a_platform_that_regenerates_its_file_after_a_save_under_the_lease", World::Beside,
     "edit/1 save/N rewrite edit/2 save/N open",
     "changed-overwrite: 'No' to reading the file again wrote the edits into the file the platform had written anew"},
    // Edits a save wrote into the platform's file under the lease, over which the platform then
    // writes its own version (its whole file anew from its own list, in place or renamed over it):
    // the opening that finds them undone names the copy kept of what was written.
    {"a_deletion_written_into_the_file_and_undone_by_the_platform", World::Beside, "edit/1 save/N rewrite open",
     "edit-lost: a save written into the file under the lease kept no copy, and the platform's rewrite put the "
     "deleted trade back without a word"},
    {"a_change_written_into_the_file_and_undone_by_a_rename_over", World::Beside, "edit/0 save/N rename-over open",
     "edit-lost: the changed trade stood as before in the file the platform renamed over it, and nothing said so"},
    {"two_saves_written_into_the_file_and_then_undone", World::Beside, "edit/1 save/N edit/3 save/N rewrite open",
     "edit-lost: neither save kept a copy of what it wrote"},
    {"a_save_of_another_session_written_into_the_file_and_undone", World::Beside,
     "edit/2 save/N quit open edit/4 save/N rewrite fresh-append open",
     "edit-lost: the trade added in the first session and the deletion of the second went with the rewrite"},
    {"a_deleted_last_trade_written_into_the_file_and_undone_without_extended_attributes",
     World::NoExtendedAttributes, "edit/22 save/N rewrite held-append open",
     "edit-lost: the deleted last trade came back with the rewrite, and no copy held its deletion"},
    // A busy machine: the steps take longer than a read's moments. The stall is still under way.
    {"a_read_a_while_after_a_stalled_pwrite_began", World::Beside, "pwrite-stall/4 wait tick",
     "mixed-read: the simulation judged the stall's change time by the machine's clock, so that on a busy machine "
     "the stall looked like a finished write"},
};

// Named with the rule but not held here as steps: a leftover whose rename to a back-up name fails
// (no seam makes a rename fail); a killed save offered as a copy to go on from, and a chain of
// copies on a file system QVX cannot watch (what the messages say, not where records are); a
// large file that cannot be opened beside a busy platform (a platform appending at every read).

void PrintTo(const Case& c, std::ostream* os) { *os << worldName(c.world) << ": " << c.steps; }

class FixedCases : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(FixedCases, KeepEveryInvariant) {
  const Case& c = GetParam();
  if (const std::optional<std::string> why = worldUnavailable(c.world)) GTEST_SKIP() << *why;
  const Outcome out = runSteps(c.world, parseSteps(c.steps));
  if (!out.violations.empty() && kindOf(out.violations.front()) == "setup")
    GTEST_SKIP() << worldName(c.world) << ": " << out.violations.front();
  EXPECT_TRUE(out.violations.empty()) << c.steps << "\n(once: " << (c.fault ? c.fault : "none") << ")\n" << out.log;
}

INSTANTIATE_TEST_SUITE_P(Named, FixedCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
