#pragma once
// A process that appends a line to a file through a fresh open each time the test asks (open,
// write, close), as a trading platform that opens its trade file anew for every trade. It never
// waits: an open that a write lease QVX holds would keep waiting is answered "held off", and
// the test asks again once QVX's step is over. It touches nothing of the test's after the fork.
#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "support/pipedchild.h"

namespace testsupport {

class FreshAppender {
 public:
  enum class Answer { Done, HeldOff, Failed };

  explicit FreshAppender(const std::string& file)
      : m_child([&file](int requests, int answers) {
          char text[4096];
          for (;;) {
            const ssize_t n = ::read(requests, text, sizeof text);
            if (n <= 0) return;
            const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
            char answer = fd >= 0 ? 'y' : errno == EWOULDBLOCK ? 'b' : 'n';
            if (fd >= 0) {
              if (::write(fd, text, static_cast<std::size_t>(n)) != n) answer = 'n';
              ::close(fd);
            }
            if (::write(answers, &answer, 1) != 1) ::_exit(1);
          }
        }) {}

  // Appends `text` (at most 4096 bytes) through a fresh open.
  Answer append(std::string_view text) {
    if (!m_child.send(text)) return Answer::Failed;
    const char answer = m_child.answer();
    return answer == 'y' ? Answer::Done : answer == 'b' ? Answer::HeldOff : Answer::Failed;
  }

 private:
  PipedChild m_child;
};

}  // namespace testsupport
