#include "engine/calc/documentsave.h"

#include <algorithm>
#include <utility>

DocumentSaveSteps::DocumentSaveSteps(std::function<bool(double)> report)
    : m_report(std::move(report)), m_window(std::this_thread::get_id()) {}

void DocumentSaveSteps::made() { m_done = kMade; }

void DocumentSaveSteps::wrote(std::size_t done, std::size_t total) {
  const double share = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  m_done = kMade + (kWritten - kMade) * share;
}

void DocumentSaveSteps::stopIfAsked() const {
  if (m_stop) throw DocumentSaveStopped();
}

void DocumentSaveSteps::lastStop() {
  if (std::this_thread::get_id() == m_window) {
    // Without a thread beside (no window to keep answering), the look is made here.
    m_atLastStop = true;
    look();
  } else {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_atLastStop = true;
    m_looked.wait(lock, [this] { return m_lookedAtLastStop; });
  }
  stopIfAsked();
}

bool DocumentSaveSteps::look() {
  // Read before the report: the look that answers the last stop begins after it was reached, and
  // a report of the whole always looks at the user's input, so no Cancel given before is missed.
  const bool answering = m_atLastStop;
  if (!m_report(answering ? 1.0 : m_done.load())) m_stop = true;
  if (answering) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lookedAtLastStop = true;
    m_looked.notify_all();
  }
  return !m_stop;
}
