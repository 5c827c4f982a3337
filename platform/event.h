#pragma once
// An automatic-reset event: a successful wait consumes the signal.
#include <condition_variable>
#include <mutex>

namespace platform {

class Event {
 public:
  explicit Event(bool signalled = false) : m_signalled(signalled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  // Waits up to `timeoutMs` (negative: forever); true when the event was signalled.
  bool wait(int timeoutMs = -1);
  bool isSet() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_signalled;
};

}  // namespace platform
