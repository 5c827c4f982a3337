#pragma once
// A process that appends a line to a file through a fresh open each time the test asks (open,
// write, close), as a trading platform that opens its trade file anew for every trade. It never
// waits: an open that a write lease QVX holds would keep waiting is answered "held off", and
// the test asks again once QVX's step is over. It touches nothing of the test's after the fork.
#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class FreshAppender {
 public:
  enum class Answer { Done, HeldOff, Failed };

  explicit FreshAppender(const std::string& file) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      char text[4096];
      for (;;) {
        const ssize_t n = ::read(toChild[0], text, sizeof text);
        if (n <= 0) ::_exit(0);
        const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
        char answer = fd >= 0 ? 'y' : errno == EWOULDBLOCK ? 'b' : 'n';
        if (fd >= 0) {
          if (::write(fd, text, static_cast<std::size_t>(n)) != n) answer = 'n';
          ::close(fd);
        }
        if (::write(fromChild[1], &answer, 1) != 1) ::_exit(1);
      }
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_to = toChild[1];
    m_from = fromChild[0];
  }
  ~FreshAppender() {
    if (m_to >= 0) ::close(m_to);
    if (m_from >= 0) ::close(m_from);
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  }
  FreshAppender(const FreshAppender&) = delete;
  FreshAppender& operator=(const FreshAppender&) = delete;

  // Appends `text` (at most 4096 bytes) through a fresh open.
  Answer append(std::string_view text) {
    if (m_pid <= 0 || ::write(m_to, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return Answer::Failed;
    char answer = 'n';
    if (::read(m_from, &answer, 1) != 1) return Answer::Failed;
    return answer == 'y' ? Answer::Done : answer == 'b' ? Answer::HeldOff : Answer::Failed;
  }

 private:
  pid_t m_pid = -1;
  int m_to = -1, m_from = -1;
};

}  // namespace testsupport
