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

#include "support/pipedchild.h"

namespace testsupport {

class AppendingProcess {
 public:
  // `flags` as the process opens the file: O_WRONLY | O_APPEND for a platform, O_RDONLY for a
  // process that only reads it. `asUser`: the user it runs as (only the administrator can make
  // it another); none: the test's.
  AppendingProcess(const std::string& file, int flags, int asUser = -1)
      : m_child([&file, flags, asUser](int requests, int answers) {
          if (asUser >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                              ::setuid(static_cast<uid_t>(asUser)) != 0))
            ::_exit(1);
          // As a process its user started: one whose user changed is shown to nobody else in /proc.
          if (asUser >= 0) ::prctl(PR_SET_DUMPABLE, 1);
          const int fd = ::open(file.c_str(), flags | O_CLOEXEC);
          char done = fd >= 0 ? 'y' : 'n';
          if (::write(answers, &done, 1) != 1 || fd < 0) ::_exit(1);
          char text[4096];
          for (;;) {
            const ssize_t n = ::read(requests, text, sizeof text);
            if (n <= 0) return;
            done = ::write(fd, text, static_cast<std::size_t>(n)) == n ? 'y' : 'n';
            if (::write(answers, &done, 1) != 1) ::_exit(1);
          }
        }) {
    m_open = m_child.pid() > 0 && m_child.answer() == 'y';
  }

  // Whether the process has the file open.
  bool isOpen() const { return m_open; }
  pid_t pid() const { return m_child.pid(); }
  // Writes `text` (at most 4096 bytes) through the process's handle; true once it was written.
  bool append(std::string_view text) { return m_open && m_child.send(text) && m_child.answer() == 'y'; }

 private:
  PipedChild m_child;
  bool m_open = false;
};

}  // namespace testsupport
