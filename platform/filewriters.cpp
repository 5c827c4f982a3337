#include "platform/filewriters.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {

namespace {

enum class LeaseAnswer { NobodyElse, OpenElsewhere, CannotSay };

// A write lease is granted only while no other open file leads to the file. It is let go at
// once. Another process that opens the file in that instant breaks it: the kernel then signals
// the lease holder, by default with SIGIO, which would end this program, so the signal is one
// the system ignores unless a handler asks for it.
LeaseAnswer tryWriteLease(int fd) {
  if (::fcntl(fd, F_SETSIG, SIGURG) != 0) return LeaseAnswer::CannotSay;
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return LeaseAnswer::NobodyElse;
  }
  // EACCES: not the file's owner; EINVAL: a file system that grants no leases.
  return errno == EAGAIN ? LeaseAnswer::OpenElsewhere : LeaseAnswer::CannotSay;
}

struct ProcessLook {
  std::vector<int> writers;  // the processes that hold the file open for writing
  bool reader = false;       // some process other than this look holds it open, only for reading
  bool hidden = false;       // a process's open files could not be looked at
};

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

// Every open file of every process whose open files this user may look at. Every process that
// writes the file is listed: a child that inherited the platform's handle is one of them.
ProcessLook lookAtProcesses(const struct stat& file, int ownLook) {
  ProcessLook look;
  DIR* proc = ::opendir("/proc");
  if (!proc) {
    look.hidden = true;
    return look;
  }
  const std::string self = std::to_string(::getpid());
  const std::string ownLookName = std::to_string(ownLook);
  while (const dirent* process = ::readdir(proc)) {
    if (!isNumber(process->d_name)) continue;
    const std::string base = std::string("/proc/") + process->d_name;
    DIR* fds = ::opendir((base + "/fd").c_str());
    if (!fds) {
      // A process that ended meanwhile hides nothing.
      if (errno != ENOENT) look.hidden = true;
      continue;
    }
    bool writes = false;
    while (const dirent* entry = ::readdir(fds)) {
      if (!isNumber(entry->d_name)) continue;
      if (self == process->d_name && ownLookName == entry->d_name) continue;
      struct stat st {};
      if (::stat((base + "/fd/" + entry->d_name).c_str(), &st) != 0) continue;
      if (st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
      if (openedForWriting(base + "/fdinfo/" + entry->d_name)) {
        writes = true;
        break;
      }
      look.reader = true;
    }
    ::closedir(fds);
    if (writes) look.writers.push_back(std::atoi(process->d_name));
  }
  ::closedir(proc);
  return look;
}

// A small file of /proc as text; empty when it is gone or hidden.
std::string procText(int pid, const char* what) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + what).c_str(), O_RDONLY | O_CLOEXEC);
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
  bool sharedWithMachines = false;
};
LookFeatures& lookFeatures() {
  static LookFeatures f;
  return f;
}

// File systems that other machines write too: no look of ours sees their processes, whatever a
// lease taken here says.
bool sharedWithOtherMachines(int fd) {
  if (lookFeatures().sharedWithMachines) return true;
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

void useFileLookFeatures(bool writeLease, bool sharedWithMachines) { lookFeatures() = {writeLease, sharedWithMachines}; }

bool writeLeaseInUse() { return lookFeatures().writeLease; }

FileOpeners lookAtFileOpeners(const std::string& path) {
  FileOpeners look;
  // Not blocking: where another holds a lease on it (a file server, say), the open would wait
  // for that lease to be let go. That wait itself says the file is held.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EWOULDBLOCK) {
      look.regular = true;
      look.writer.held = true;
      look.leaseRefused = true;
    }
    return look;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return look;
  }
  look.regular = true;
  look.links = static_cast<unsigned long>(st.st_nlink);
  look.ownedByUser = st.st_uid == ::geteuid();
  look.sharedWithMachines = sharedWithOtherMachines(fd);
  const LeaseAnswer lease = lookFeatures().writeLease ? tryWriteLease(fd) : LeaseAnswer::CannotSay;
  look.leaseGranted = lease == LeaseAnswer::NobodyElse;
  look.leaseRefused = lease == LeaseAnswer::OpenElsewhere;
  if (look.leaseGranted) {
    ::close(fd);
    return look;
  }
  const ProcessLook processes = lookAtProcesses(st, fd);
  ::close(fd);
  look.processesHidden = processes.hidden;
  look.readerSeen = processes.reader;
  if (!processes.writers.empty()) {
    look.writer.held = true;
    look.writer.pid = firstWriter(processes.writers);
    look.writer.name = commandName(look.writer.pid);
  }
  return look;
}

FileWriter findFileWriter(const std::string& path) {
  FileOpeners look = lookAtFileOpeners(path);
  // The lease saw it open, and no process this user may look at holds it: one that is hidden does.
  if (!look.writer.held)
    look.writer.held = look.leaseRefused && !look.readerSeen && look.processesHidden;
  return look.writer;
}

std::string beingWrittenText(const FileWriter& writer) {
  std::string text = "being written by another program";
  if (writer.pid <= 0) return text;
  const std::string process = "process " + std::to_string(writer.pid);
  return text + " (" + (writer.name.empty() ? process : writer.name + ", " + process) + ")";
}

}  // namespace platform
