#pragma once
// A child process a test talks to through two pipes, standing in for another program (a trading
// platform writing its file, a reader): after the fork it runs `serve(requests, answers)` and
// ends. It touches nothing of the test's after the fork (no threads, no Qt): it only reads its
// pipe, does its work and answers. The pipes close and the child is waited for with this object.
#include <string_view>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class PipedChild {
 public:
  template <class Serve>
  explicit PipedChild(Serve serve) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      serve(toChild[0], fromChild[1]);
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_to = toChild[1];
    m_from = fromChild[0];
  }
  ~PipedChild() {
    if (m_to >= 0) ::close(m_to);
    if (m_from >= 0) ::close(m_from);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  pid_t pid() const { return m_pid; }
  // The ends the test writes its requests to and reads the child's answers from.
  int requests() const { return m_to; }
  int answers() const { return m_from; }
  // Hands the child `text` whole; false when it could not.
  bool send(std::string_view text) const {
    return m_pid > 0 && ::write(m_to, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The child's one-byte answer; 0 when none came.
  char answer() const {
    char a = 0;
    return ::read(m_from, &a, 1) == 1 ? a : 0;
  }

 private:
  pid_t m_pid = -1;
  int m_to = -1, m_from = -1;
};

}  // namespace testsupport
