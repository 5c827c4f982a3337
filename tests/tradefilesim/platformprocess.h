// The platform's side of the file: a process of its own (another user's, or outside QVX's pid
// namespace, where the world asks) that does each write it is told to, synchronously, so that
// QVX's look at the processes sees it holding the file exactly when the simulation says.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/atomicfile.h"
#include "support/pipedchild.h"

namespace tradefilesim {

class PlatformProcess {
 public:
  enum Op : char { Open = 'o', Write = 'w', PWrite = 'p', Close = 'c', AppendFresh = 'a', RenameOver = 'r',
                   Rewrite = 't' };
  // Answers: done, blocked (a lease QVX holds keeps the open waiting), failed.
  enum Answer : char { Done = 'y', Blocked = 'b', Failed = 'n' };

  // `user`: the user and group it runs as (0: this process's own).
  explicit PlatformProcess(uid_t user)
      : m_child([user](int requests, int answers) {
          if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(1);
          serve(requests, answers);
        }) {}

  // Slot: one of three handles it may keep. `flags` for Open; `at` for PWrite; `path` for the
  // operations on a path; `bytes` to write.
  Answer ask(Op op, int slot, int flags, long at, const std::string& path, const std::string& bytes) {
    const long head[] = {flags, at, static_cast<long>(path.size()), static_cast<long>(bytes.size())};
    std::vector<char> message{static_cast<char>(op), static_cast<char>('0' + slot)};
    message.insert(message.end(), reinterpret_cast<const char*>(head), reinterpret_cast<const char*>(head) + sizeof head);
    message.insert(message.end(), path.begin(), path.end());
    message.insert(message.end(), bytes.begin(), bytes.end());
    const std::uint32_t length = static_cast<std::uint32_t>(message.size());
    if (!writeFully(m_child.requests(), &length, sizeof length) ||
        !writeFully(m_child.requests(), message.data(), message.size()))
      return Failed;
    char answer = Failed;
    return ::read(m_child.answers(), &answer, 1) == 1 ? static_cast<Answer>(answer) : Failed;
  }

 private:
  static bool writeFully(int fd, const void* data, std::size_t size) {
    return platform::writeAll(fd, std::string_view(static_cast<const char*>(data), size));
  }
  static bool readFully(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::read(fd, p, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  static char opened(int fd) { return fd >= 0 ? Done : errno == EWOULDBLOCK ? Blocked : Failed; }

  static void serve(int in, int out) {
    int slots[3] = {-1, -1, -1};
    for (;;) {
      std::uint32_t length = 0;
      if (!readFully(in, &length, sizeof length)) return;
      std::string message(length, '\0');
      if (!readFully(in, message.data(), length)) return;
      const char op = message[0];
      int& fd = slots[message[1] - '0'];
      long head[4];
      std::memcpy(head, message.data() + 2, sizeof head);
      const std::size_t from = 2 + sizeof head;
      const std::string path = message.substr(from, static_cast<std::size_t>(head[2]));
      const std::string bytes = message.substr(from + path.size(), static_cast<std::size_t>(head[3]));
      char answer = Done;
      switch (op) {
        case Open:
          // Never waiting: an open a lease holds off is tried again after QVX's step.
          fd = ::open(path.c_str(), static_cast<int>(head[0]) | O_NONBLOCK | O_CLOEXEC);
          answer = opened(fd);
          if (fd >= 0 && (head[0] & O_APPEND) == 0) ::lseek(fd, 0, SEEK_END);
          if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
          break;
        case Write: answer = fd >= 0 && writeFully(fd, bytes.data(), bytes.size()) ? Done : Failed; break;
        case PWrite:
          answer = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), head[1]) == static_cast<ssize_t>(bytes.size())
                       ? Done
                       : Failed;
          break;
        case Close:
          if (fd >= 0) ::close(fd);
          fd = -1;
          break;
        case AppendFresh:
        case Rewrite: {
          const int flags = op == AppendFresh ? O_WRONLY | O_APPEND : O_WRONLY | O_TRUNC;
          const int once = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
          answer = opened(once);
          if (once >= 0) {
            if (!writeFully(once, bytes.data(), bytes.size())) answer = Failed;
            ::close(once);
          }
          break;
        }
        case RenameOver: {
          const std::string fresh = path + ".new";
          const int once = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
          answer = opened(once);
          if (once >= 0) {
            if (!writeFully(once, bytes.data(), bytes.size())) answer = Failed;
            ::close(once);
            if (answer == Done && ::rename(fresh.c_str(), path.c_str()) != 0) answer = Failed;
          }
          break;
        }
        default: answer = Failed;
      }
      if (!writeFully(out, &answer, 1)) return;
    }
  }

  testsupport::PipedChild m_child;
};

}  // namespace tradefilesim
