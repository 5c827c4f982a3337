#include "platform/event.h"

#include <chrono>

namespace platform {

void Event::set() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled = true;
  }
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
