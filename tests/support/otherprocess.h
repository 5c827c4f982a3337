#pragma once
// Processes other than the test's own, for the lock files that another process holds: one that
// runs until the object goes, and the id of one that has ended; and folders that take no lock.
#include <csignal>
#include <fstream>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/documentlock.h"

namespace testsupport {

// A child that only waits to be ended; it touches nothing of the test's (no threads, no Qt).
class OtherProcess {
 public:
  OtherProcess() : m_pid(::fork()) {
    if (m_pid == 0)
      for (;;) ::pause();
  }
  ~OtherProcess() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;
  pid_t pid() const { return m_pid; }
  // Ends the child and waits until it has ended, without taking its exit (so its pid stays
  // given, as a process's does until its parent waits for it).
  void endWithoutBeingWaitedFor() {
    ::kill(m_pid, SIGKILL);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT);
  }

 private:
  pid_t m_pid;
};

// The id of a child that has ended and been waited for.
inline pid_t EndedProcessId() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

// The lock file of `owner` beside the document, as that process would have written it.
inline void WriteLockOf(const std::string& documentPath, const platform::LockOwner& owner) {
  std::ofstream(platform::lockFilePath(documentPath), std::ios::binary) << platform::lockFileText(owner);
}

// The lock of a process that has ended: this machine, this start of it, a pid no longer in use.
inline platform::LockOwner EndedOwner() {
  platform::LockOwner owner = platform::thisProcessAsOwner();
  owner.pid = EndedProcessId();
  owner.processStart = 1;
  return owner;
}

// While it lives, no folder takes a lock file, as a read-only file system refuses one to whoever
// asks (the administrator too).
class NoLockCanBeWritten {
 public:
  NoLockCanBeWritten() {
    platform::setLockFileHook([](platform::LockStep step, const std::string&) { return step != platform::LockStep::Writing; });
  }
  ~NoLockCanBeWritten() { platform::setLockFileHook({}); }
  NoLockCanBeWritten(const NoLockCanBeWritten&) = delete;
  NoLockCanBeWritten& operator=(const NoLockCanBeWritten&) = delete;
};

}  // namespace testsupport
