#include "platform/filewriters.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
  bool writer = false;  // a process holds the file open for writing
  int writerPid = 0;
  bool opener = false;  // some process other than this look holds it open at all
  bool hidden = false;  // a process's open files could not be looked at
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

// Every open file of every process whose open files this user may look at.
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
    while (const dirent* entry = ::readdir(fds)) {
      if (!isNumber(entry->d_name)) continue;
      if (self == process->d_name && ownLookName == entry->d_name) continue;
      struct stat st {};
      if (::stat((base + "/fd/" + entry->d_name).c_str(), &st) != 0) continue;
      if (st.st_dev != file.st_dev || st.st_ino != file.st_ino) continue;
      look.opener = true;
      if (openedForWriting(base + "/fdinfo/" + entry->d_name)) {
        look.writer = true;
        look.writerPid = std::atoi(process->d_name);
        break;
      }
    }
    ::closedir(fds);
    if (look.writer) break;
  }
  ::closedir(proc);
  return look;
}

// The command name the system shows for a process; empty when it is gone or hidden.
std::string commandName(int pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[64];
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  std::string name(text, static_cast<std::size_t>(n > 0 ? n : 0));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

}  // namespace

FileWriter findFileWriter(const std::string& path, WriterProbe probe) {
  FileWriter writer;
  // Not blocking: where another holds a lease on it (a file server, say), the open would wait
  // for that lease to be let go.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    writer.held = errno == EWOULDBLOCK;
    return writer;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return writer;
  }
  const LeaseAnswer lease = probe == WriterProbe::LeaseThenProcesses ? tryWriteLease(fd) : LeaseAnswer::CannotSay;
  if (lease == LeaseAnswer::NobodyElse) {
    ::close(fd);
    return writer;
  }
  const ProcessLook look = lookAtProcesses(st, fd);
  ::close(fd);
  if (look.writer) {
    writer.held = true;
    writer.pid = look.writerPid;
    writer.name = commandName(look.writerPid);
    return writer;
  }
  // The lease saw it open, and no process this user may look at holds it: one that is hidden does.
  writer.held = lease == LeaseAnswer::OpenElsewhere && !look.opener && look.hidden;
  return writer;
}

std::string beingWrittenText(const FileWriter& writer) {
  std::string text = "being written by another program";
  if (writer.pid <= 0) return text;
  const std::string process = "process " + std::to_string(writer.pid);
  return text + " (" + (writer.name.empty() ? process : writer.name + ", " + process) + ")";
}

}  // namespace platform
