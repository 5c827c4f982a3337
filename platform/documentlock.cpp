#include "platform/documentlock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomicfile.h"
#include "platform/filefingerprint.h"
#include "platform/uiservices.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr const char* kFirstLine = "QVX document lock";
constexpr std::size_t kLockTextMax = 4096;

std::string readSmallFile(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string firstLine(std::string text) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

std::string hostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "localhost";
  return name;
}

std::string bootId() { return firstLine(readSmallFile("/proc/sys/kernel/random/boot_id", 64)); }

std::string userName(uid_t uid) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::vector<char> buffer(4096);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}

// Field `wanted` (3 the state, 22 the start time) of the process's stat line; nothing when no
// such process runs or it cannot be looked at.
std::optional<std::string> processStatField(std::int64_t pid, int wanted) {
  const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  // The command name in parentheses may hold spaces and parentheses itself.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int n = 3; n <= wanted; ++n)
    if (!(fields >> field)) return std::nullopt;
  return field;
}

// When the process started (clock ticks since the machine started).
std::optional<std::uint64_t> processStart(std::int64_t pid) {
  const std::optional<std::string> field = processStatField(pid, 22);
  if (!field) return std::nullopt;
  try {
    return std::stoull(*field);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool processRuns(std::int64_t pid) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == EPERM;  // it runs, as another user
  // A process that ended but was not yet waited for by its parent still has its pid: it holds
  // nothing any more.
  const std::optional<std::string> state = processStatField(pid, 3);
  return !state || (*state != "Z" && *state != "X");
}

// The lock file's name for a document name: cut so that the file system takes it, with a hash
// of the whole name when cut (every process cuts the same name the same way).
std::string lockFileName(const std::string& documentName) {
  const std::string prefix = ".~lock.";
  if (fitFileName(documentName, prefix.size() + 1).size() == documentName.size()) return prefix + documentName + "#";
  const std::string tag = nameHashTag(documentName);
  return prefix + fitFileName(documentName, prefix.size() + tag.size() + 1) + tag + "#";
}

std::function<bool(LockStep, const std::string&)>& lockFileHook() {
  static std::function<bool(LockStep, const std::string&)> hook;
  return hook;
}

bool runLockFileHook(LockStep step, const std::string& lockPath) {
  return !lockFileHook() || lockFileHook()(step, lockPath);
}

// One file, whatever its name is now.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> idOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// A lock file as one look found it: which file it was and what it said.
struct LockFileSeen {
  std::optional<FileId> file;  // none when there is no lock file
  std::optional<LockOwner> owner;
};

LockFileSeen lookAtLockFile(const std::string& lockPath) {
  LockFileSeen seen;
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    // Something there that cannot be opened still takes the name.
    if (errno != ENOENT) seen.file = idOf(lockPath);
    return seen;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0) seen.file = FileId{info.st_dev, info.st_ino};
  std::string text(kLockTextMax, '\0');
  const long long n = readFileAt(fd, text.data(), text.size(), 0);
  ::close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  seen.owner = parseLockFileText(text);
  return seen;
}

// A file beside `lockPath` under a name no other file has, open for writing; -1 when none can
// be made.
int createTemporaryBeside(const std::string& lockPath, std::string& name) {
  name = (fs::path(lockPath).parent_path() / ".~lock.qvx-XXXXXX").string();
  return ::mkstemp(name.data());
}

// Moves the lock judged to give way out of the lock's name, only while it is still that lock: of
// processes that take it over at once, one moves it; any other finds another lock there, or
// moves the winner's lock and puts it straight back. False when the lock is not moved.
bool moveAsideLockJudged(const std::string& lockPath, const FileId& judged) {
  if (idOf(lockPath) != judged) return false;
  if (!runLockFileHook(LockStep::TakingOver, lockPath)) return false;
  std::string aside;
  const int fd = createTemporaryBeside(lockPath, aside);
  if (fd < 0) return false;
  ::close(fd);
  if (::rename(lockPath.c_str(), aside.c_str()) != 0) {
    ::unlink(aside.c_str());
    return false;
  }
  const bool moved = idOf(aside) == judged;
  // Another process took the lock over between the look and the move: its lock goes back.
  if (!moved && ::link(aside.c_str(), lockPath.c_str()) != 0 && errno != EEXIST) ::rename(aside.c_str(), lockPath.c_str());
  ::unlink(aside.c_str());
  return moved;
}

enum class LockWrite { Made, Taken, Failed };

// Creates the lock file with the whole text at once, or not at all: a reader never sees a lock
// half written. With `judged`, the lock file there, judged to give way, is moved aside first.
// Taken when another lock is there (the caller looks again), Failed when none can be made.
LockWrite writeLockFile(const std::string& lockPath, const std::string& text, const std::optional<FileId>& judged) {
  if (!runLockFileHook(LockStep::Writing, lockPath)) return LockWrite::Failed;
  std::string temp;
  const int fd = createTemporaryBeside(lockPath, temp);
  if (fd < 0) return LockWrite::Failed;
  const bool written = writeAll(fd, text);
  ::fchmod(fd, 0644);
  ::close(fd);
  LockWrite result = LockWrite::Failed;
  if (!written) {
    result = LockWrite::Failed;
  } else if (judged && !moveAsideLockJudged(lockPath, *judged)) {
    result = idOf(lockPath) ? LockWrite::Taken : LockWrite::Failed;
  } else if (::link(temp.c_str(), lockPath.c_str()) == 0) {
    result = LockWrite::Made;
  } else if (errno == EEXIST) {
    result = LockWrite::Taken;
  } else {
    // A file system without hard links: create it exclusively and write it at once.
    const int lockFd = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (lockFd >= 0) {
      const bool made = writeAll(lockFd, text);
      ::close(lockFd);
      if (!made) ::unlink(lockPath.c_str());
      result = made ? LockWrite::Made : LockWrite::Failed;
    } else {
      result = errno == EEXIST ? LockWrite::Taken : LockWrite::Failed;
    }
  }
  ::unlink(temp.c_str());
  return result;
}

bool sameProcess(const LockOwner& a, const LockOwner& b) {
  return a.host == b.host && a.pid == b.pid && a.processStart == b.processStart && a.bootId == b.bootId;
}

// Lock files this process holds, with the number of holders of each.
std::mutex g_heldMutex;
std::map<std::string, int>& heldLocks() {
  static std::map<std::string, int> held;
  return held;
}

std::atomic<bool> g_locking{true};

std::string localTimeText(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return {};
  char text[32];
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) == 0) return {};
  return text;
}

}  // namespace

std::string lockFilePath(const std::string& documentPath) {
  std::error_code ec;
  fs::path target = fs::absolute(fs::path(resolveFileLinks(documentPath)), ec);
  if (ec) target = fs::path(documentPath);
  target = target.lexically_normal();
  return (target.parent_path() / lockFileName(target.filename().string())).string();
}

LockOwner thisProcessAsOwner() {
  LockOwner owner;
  owner.user = userName(::geteuid());
  owner.host = hostName();
  owner.pid = ::getpid();
  owner.processStart = processStart(owner.pid).value_or(0);
  owner.bootId = bootId();
  owner.since = static_cast<std::int64_t>(std::time(nullptr));
  return owner;
}

std::optional<LockOwner> localProcessAsOwner(std::int64_t pid) {
  const std::optional<std::uint64_t> start = processStart(pid);
  if (!start) return std::nullopt;
  LockOwner owner = thisProcessAsOwner();
  struct stat info {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0) owner.user = userName(info.st_uid);
  owner.pid = pid;
  owner.processStart = *start;
  return owner;
}

std::string lockFileText(const LockOwner& owner) {
  std::ostringstream text;
  text << kFirstLine << "\nuser=" << owner.user << "\nhost=" << owner.host << "\npid=" << owner.pid
       << "\nstart=" << owner.processStart << "\nboot=" << owner.bootId << "\nsince=" << owner.since << "\n";
  return text.str();
}

std::optional<LockOwner> parseLockFileText(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || firstLine(line) != kFirstLine) return std::nullopt;
  LockOwner owner;
  try {
    while (std::getline(lines, line)) {
      line = firstLine(line);
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "user") owner.user = value;
      else if (key == "host") owner.host = value;
      else if (key == "pid") owner.pid = std::stoll(value);
      else if (key == "start") owner.processStart = std::stoull(value);
      else if (key == "boot") owner.bootId = value;
      else if (key == "since") owner.since = std::stoll(value);
    }
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (owner.pid <= 0 || owner.host.empty()) return std::nullopt;
  return owner;
}

namespace {

LockInspection inspect(const std::optional<LockOwner>& owner) {
  LockInspection result;
  if (!owner) return result;
  result.owner = *owner;
  const LockOwner me = thisProcessAsOwner();
  if (owner->host != me.host) {
    // Another machine's processes cannot be looked at: the lock holds.
    result.holder = LockHolder::OtherProcess;
  } else if (!owner->bootId.empty() && !me.bootId.empty() && owner->bootId != me.bootId) {
    result.holder = LockHolder::EndedProcess;  // taken before the machine last started
  } else if (sameProcess(*owner, me)) {
    result.holder = LockHolder::ThisProcess;
  } else if (!processRuns(owner->pid)) {
    result.holder = LockHolder::EndedProcess;
  } else {
    // The pid runs; when it started after the lock's process did, the pid was given again.
    const std::optional<std::uint64_t> start = processStart(owner->pid);
    const bool reused = owner->processStart != 0 && start && *start != owner->processStart;
    result.holder = reused ? LockHolder::EndedProcess : LockHolder::OtherProcess;
  }
  return result;
}

}  // namespace

LockInspection inspectDocumentLock(const std::string& documentPath) {
  return inspect(lookAtLockFile(lockFilePath(documentPath)).owner);
}

DocumentLock::DocumentLock(std::string lockPath) : m_lockPath(std::move(lockPath)) {}

std::unique_ptr<DocumentLock> DocumentLock::take(const std::string& documentPath, bool overOther) {
  const std::string lockPath = lockFilePath(documentPath);
  std::lock_guard<std::mutex> guard(g_heldMutex);
  auto& held = heldLocks();
  if (auto it = held.find(lockPath); it != held.end()) {
    ++it->second;
    return std::unique_ptr<DocumentLock>(new DocumentLock(lockPath));
  }
  const std::string text = lockFileText(thisProcessAsOwner());
  for (int attempt = 0; attempt < 4; ++attempt) {
    const LockFileSeen seen = lookAtLockFile(lockPath);
    const LockHolder holder = inspect(seen.owner).holder;
    if (holder == LockHolder::OtherProcess && !overOther) return nullptr;
    // A lock whose process ended, or one the user chose to open over, gives way. One that could
    // not be read is looked at once more first: it may have been put there since.
    if (seen.file && holder == LockHolder::None && attempt == 0) continue;
    switch (writeLockFile(lockPath, text, seen.file)) {
      case LockWrite::Made:
        held[lockPath] = 1;
        return std::unique_ptr<DocumentLock>(new DocumentLock(lockPath));
      case LockWrite::Failed: return nullptr;
      case LockWrite::Taken: break;
    }
  }
  return nullptr;
}

DocumentLock::~DocumentLock() {
  std::lock_guard<std::mutex> guard(g_heldMutex);
  auto& held = heldLocks();
  auto it = held.find(m_lockPath);
  if (it == held.end() || --it->second > 0) return;
  held.erase(it);
  // A lock another process took over (it opened the document anyway) is its own now.
  const std::optional<LockOwner> owner = lookAtLockFile(m_lockPath).owner;
  if (owner && sameProcess(*owner, thisProcessAsOwner())) ::unlink(m_lockPath.c_str());
}

std::string describeLockOwner(const LockOwner& owner) {
  std::string text = (owner.user.empty() ? std::string("an unknown user") : owner.user) + " on " + owner.host +
                     " (process " + std::to_string(owner.pid) + ")";
  const std::string since = owner.since > 0 ? localTimeText(owner.since) : std::string();
  if (!since.empty()) text += " since " + since;
  return text;
}

void setLockFileHook(std::function<bool(LockStep, const std::string& lockPath)> hook) {
  lockFileHook() = std::move(hook);
}

void setDocumentLocking(bool on) { g_locking = on; }
bool documentLocking() { return g_locking; }

LockedOpen lockDocumentToOpen(const std::string& documentPath) {
  LockedOpen result;
  if (!documentLocking()) return result;
  LockInspection found = inspectDocumentLock(documentPath);
  if (found.holder != LockHolder::OtherProcess) {
    result.lock = DocumentLock::take(documentPath);
    if (result.lock) return result;
    // Another process took it just now, or no lock can be written here.
    found = inspectDocumentLock(documentPath);
  }
  const bool held = found.holder == LockHolder::OtherProcess;
  const MessageResult answer = ui().showMessage(
      held ? documentPath + " is already open in QVX: " + describeLockOwner(found.owner) +
                 ". Open it read-only? Click 'No' to open it anyway (each of you can then save over the other's "
                 "changes), or 'Cancel' to not open it."
           : documentPath + " is in a folder where QVX cannot write: other QVX windows are not told that it is "
                            "open, and saving it there may fail. Open it read-only? Click 'No' to open it anyway, "
                            "or 'Cancel' to not open it.",
      MessageButtons::YesNoCancel, MessageIcon::Question);
  switch (answer) {
    case MessageResult::Yes: result.choice = OpenChoice::ReadOnly; break;
    case MessageResult::No:
      if (held) result.lock = DocumentLock::take(documentPath, true);
      break;
    default: result.choice = OpenChoice::Cancel; break;
  }
  return result;
}

bool lockDocumentToSave(const std::string& documentPath, std::unique_ptr<DocumentLock>& lock) {
  if (!documentLocking()) return true;
  const LockInspection found = inspectDocumentLock(documentPath);
  if (found.holder == LockHolder::OtherProcess) {
    const MessageResult answer = ui().showMessage(
        documentPath + " is open in QVX: " + describeLockOwner(found.owner) +
            ". Write over it anyway? Its changes there are then lost when this file is saved, or this one's when "
            "it is saved there.",
        MessageButtons::YesNo, MessageIcon::Warning);
    if (answer != MessageResult::Yes) return false;
  }
  lock = DocumentLock::take(documentPath, found.holder == LockHolder::OtherProcess);
  return true;
}

}  // namespace platform
