#pragma once
// A process that keeps a file open from its start and writes to it through that one handle
// whenever the test hands it text, as a trading platform keeps its trade file open and appends
// each closed trade. It touches nothing of the test's (no threads, no Qt): after the fork it
// only reads its pipe and writes its file.
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class AppendingProcess {
 public:
  // `flags` as the process opens the file: O_WRONLY | O_APPEND for a platform, O_RDONLY for a
  // process that only reads it. `asUser`: the user it runs as (only the administrator can make
  // it another); none: the test's.
  AppendingProcess(const std::string& file, int flags, int asUser = -1) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      if (asUser >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                          ::setuid(static_cast<uid_t>(asUser)) != 0))
        ::_exit(1);
      // As a process its user started: one whose user changed is shown to nobody else in /proc.
      if (asUser >= 0) ::prctl(PR_SET_DUMPABLE, 1);
      const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
      char done = fd >= 0 ? 'y' : 'n';
      if (::write(fromChild[1], &done, 1) != 1 || fd < 0) ::_exit(1);
      char text[4096];
      for (;;) {
        const ssize_t n = ::read(toChild[0], text, sizeof text);
        if (n <= 0) ::_exit(0);
        done = ::write(fd, text, static_cast<std::size_t>(n)) == n ? 'y' : 'n';
        if (::write(fromChild[1], &done, 1) != 1) ::_exit(1);
      }
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_to = toChild[1];
    m_from = fromChild[0];
    m_open = m_pid > 0 && answered();
  }
  ~AppendingProcess() {
    if (m_to >= 0) ::close(m_to);
    if (m_from >= 0) ::close(m_from);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  AppendingProcess(const AppendingProcess&) = delete;
  AppendingProcess& operator=(const AppendingProcess&) = delete;

  // Whether the process has the file open.
  bool isOpen() const { return m_open; }
  pid_t pid() const { return m_pid; }
  // Writes `text` (at most 4096 bytes) through the process's handle; true once it was written.
  bool append(std::string_view text) {
    return m_open && ::write(m_to, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && answered();
  }

 private:
  bool answered() {
    char done = 'n';
    return ::read(m_from, &done, 1) == 1 && done == 'y';
  }

  pid_t m_pid = -1;
  int m_to = -1, m_from = -1;
  bool m_open = false;
};

}  // namespace testsupport
