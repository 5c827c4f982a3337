#include "platform/filewriters.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

struct ProcessLook {
  std::vector<int> writers;  // the processes that hold the file open for writing
  std::vector<int> readers;  // those that hold it open only for reading
};

// The pass only names a holder, and the save waits for it: it ends once it has looked at this many
// open files or for this long, whatever it has not yet seen (thousands of processes take seconds).
struct ProcessPass {
  std::string root = "/proc";
  std::size_t openFiles = 20'000;
  std::chrono::steady_clock::duration time = std::chrono::milliseconds(150);
  std::function<std::chrono::steady_clock::time_point()> now;
};
ProcessPass& processPass() {
  static ProcessPass pass;
  return pass;
}
std::chrono::steady_clock::time_point passClock() {
  return processPass().now ? processPass().now() : std::chrono::steady_clock::now();
}

bool isNumber(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c < '0' || c > '9') return false;
  return true;
}

// The access mode an open file was opened with, from its "flags:" line (octal).
bool openedForWriting(const std::string& fdinfo) {
  const int fd = ::open(fdinfo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* flags = std::strstr(text, "flags:");
  if (!flags) return false;
  const unsigned long mode = std::strtoul(flags + 6, nullptr, 8);
  return (mode & O_ACCMODE) != O_RDONLY;
}

// The open files of the processes other than this one whose open files this user may look at,
// this user's first, within the pass's bounds. Every process seen writing the file is listed: a
// child that inherited the platform's handle is one of them. What is hidden, or past the bounds,
// stays unseen: the pass names, it never vouches.
ProcessLook lookAtProcesses(const struct stat& file) {
  ProcessLook look;
  const ProcessPass& pass = processPass();
  DIR* proc = ::opendir(pass.root.c_str());
  if (!proc) return look;
  const int self = ::getpid();
  std::vector<std::pair<bool, int>> processes;  // (another user's, process id)
  while (const dirent* process = ::readdir(proc)) {
    if (!isNumber(process->d_name) || std::atoi(process->d_name) == self) continue;
    struct stat owner {};
    const bool others = ::stat((pass.root + "/" + process->d_name).c_str(), &owner) != 0 || owner.st_uid != ::geteuid();
    processes.emplace_back(others, std::atoi(process->d_name));
  }
  ::closedir(proc);
  std::sort(processes.begin(), processes.end());
  const auto until = passClock() + pass.time;
  std::size_t openFiles = 0;
  for (const auto& [others, pid] : processes) {
    if (openFiles >= pass.openFiles || passClock() >= until) break;
    const std::string base = pass.root + "/" + std::to_string(pid);
    DIR* fds = ::opendir((base + "/fd").c_str());
    if (!fds) continue;
    bool writes = false, reads = false;
    while (const dirent* entry = ::readdir(fds)) {
      if (!isNumber(entry->d_name)) continue;
      if (++openFiles > pass.openFiles) break;
      struct stat st {};
      if (::stat((base + "/fd/" + entry->d_name).c_str(), &st) != 0) continue;
      if (st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
      if (openedForWriting(base + "/fdinfo/" + entry->d_name)) {
        writes = true;
        break;
      }
      reads = true;
    }
    ::closedir(fds);
    if (writes) look.writers.push_back(pid);
    else if (reads) look.readers.push_back(pid);
  }
  return look;
}

// A small file of /proc as text; empty when it is gone or hidden.
std::string procText(int pid, const char* what) {
  const int fd = ::open((processPass().root + "/" + std::to_string(pid) + "/" + what).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[512];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  return std::string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}

// The command name the system shows for a process; empty when it is gone or hidden.
std::string commandName(int pid) {
  std::string name = procText(pid, "comm");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

int parentOf(int pid) {
  // "pid (comm) state ppid ...": the command name may itself hold spaces and parentheses.
  const std::string stat = procText(pid, "stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  return std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// Of the processes that write the file, the one the others inherited it from: a short-lived
// child that holds the platform's handle for a moment is not the program the user knows.
int firstWriter(const std::vector<int>& writers) {
  for (const int pid : writers)
    if (std::find(writers.begin(), writers.end(), parentOf(pid)) == writers.end()) return pid;
  return writers.empty() ? 0 : writers.front();
}

struct LookFeatures {
  bool writeLease = true;
  bool unwatched = false;
};
LookFeatures& lookFeatures() {
  static LookFeatures f;
  return f;
}

// File systems whose files other machines, or a program behind a user-space file system, write
// without the kernel here seeing the open: a lease granted here would vouch for nothing.
bool unwatchedFileSystem(int fd) {
  if (lookFeatures().unwatched) return true;
  struct statfs fsInfo {};
  if (::fstatfs(fd, &fsInfo) != 0) return false;
  switch (static_cast<unsigned long>(fsInfo.f_type)) {
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE
    case 0x00C36400:  // Ceph
    case 0x01021997:  // 9P
    case 0x5346414F:  // AFS
    case 0x73757245:  // Coda
    case 0x7461636F:  // OCFS2
    case 0x01161970:  // GFS2
    case 0x0BD00BD0:  // Lustre
      return true;
    default: return false;
  }
}

}  // namespace

void useFileLookFeatures(bool writeLease, bool unwatched) { lookFeatures() = {writeLease, unwatched}; }

void boundProcessPassForTests(const std::string& root, std::size_t openFiles,
                              std::function<std::chrono::steady_clock::time_point()> now) {
  ProcessPass& pass = processPass();
  pass = ProcessPass{};
  if (!root.empty()) pass.root = root;
  if (openFiles > 0) pass.openFiles = openFiles;
  pass.now = std::move(now);
}

bool writeLeaseInUse() { return lookFeatures().writeLease; }

LeaseAnswer takeWriteLease(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return LeaseAnswer::NoFile;
  if (st.st_nlink > 1) return LeaseAnswer::SecondName;
  if (unwatchedFileSystem(fd)) return LeaseAnswer::Unwatched;
  if (!lookFeatures().writeLease) return LeaseAnswer::NoLeases;
  // Another process that opens the file while the lease is held breaks it: the kernel then
  // signals the holder, by default with SIGIO, which would end this program, so the signal is one
  // the system ignores unless a handler asks for it. The break shows in leaseStillHeld.
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return LeaseAnswer::NoLeases;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) return LeaseAnswer::Granted;
  switch (errno) {
    case EAGAIN: return LeaseAnswer::OpenElsewhere;
    case EACCES:
    case EPERM: return st.st_uid != ::geteuid() ? LeaseAnswer::NotOwner : LeaseAnswer::NoLeases;
    default: return LeaseAnswer::NoLeases;
  }
}

bool leaseStillHeld(int fd) { return ::fcntl(fd, F_GETLEASE) == F_WRLCK; }

void letGoOfLease(int fd) { ::fcntl(fd, F_SETLEASE, F_UNLCK); }

bool mayBeWrittenNow(int fd) {
  if (unwatchedFileSystem(fd) || !lookFeatures().writeLease) return true;
  // A writer that opens the file in the instant the lease is held breaks it, and waits only until
  // it is let go of: the signal of the break is one the system ignores (see takeWriteLease).
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return true;
  ::fcntl(fd, F_SETLEASE, F_UNLCK);
  return false;
}

LeaseAnswer askWriteLease(const std::string& path) {
  // Not blocking: where another holds a lease on it, the open would wait for that lease to be
  // let go. That wait itself says the file is held.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EWOULDBLOCK ? LeaseAnswer::OpenElsewhere : LeaseAnswer::NoFile;
  const LeaseAnswer answer = takeWriteLease(fd);
  if (answer == LeaseAnswer::Granted) letGoOfLease(fd);
  ::close(fd);
  return answer;
}

FileWriter nameFileHolder(const std::string& path) {
  FileWriter holder;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return holder;
  const ProcessLook processes = lookAtProcesses(st);
  const std::vector<int>& seen = processes.writers.empty() ? processes.readers : processes.writers;
  if (seen.empty()) return holder;
  holder.held = true;
  holder.writes = !processes.writers.empty();
  holder.pid = firstWriter(seen);
  holder.name = commandName(holder.pid);
  return holder;
}

std::string heldForWritingText(const FileWriter& writer) {
  // What QVX saw is a handle open for writing, not a write: a program may hold one for hours
  // without writing a byte.
  std::string text = "held open for writing by another program";
  if (writer.pid <= 0) return text;
  const std::string process = "process " + std::to_string(writer.pid);
  return text + " (" + (writer.name.empty() ? process : writer.name + ", " + process) + ")";
}

}  // namespace platform
