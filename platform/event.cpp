#include "platform/event.h"

#include <chrono>

namespace platform {

void Event::set() {
  // Notified under the lock: a waiter that wakes may destroy the event at once (the owner of a
  // Monte Carlo completion event does), so set() must not touch it after releasing the lock.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = true;
  m_cv.notify_one();
}

void Event::reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_signalled = false;
}

bool Event::wait(int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (timeoutMs < 0) {
    m_cv.wait(lock, [this] { return m_signalled; });
  } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; })) {
    return false;
  }
  m_signalled = false;
  return true;
}

bool Event::isSet() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_signalled;
}

}  // namespace platform
