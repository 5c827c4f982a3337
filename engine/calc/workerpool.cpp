/*
 * Runs work on several threads while the calling thread makes one user-interface step per
 * evaluation they report. Start launches the threads and must come before Drive, which takes its
 * worker count on entry, loops until that many have finished, then joins them and rethrows the
 * first recorded exception. The pending count and the finished count change only under m_mutex,
 * and both wake Drive.
 */
#include "engine/calc/workerpool.h"

#include <system_error>
#include <utility>

#include "platform/uiservices.h"

WorkerPool::WorkerPool(std::function<void()> stopWorkers) : m_stopWorkers(std::move(stopWorkers)) {}

WorkerPool::~WorkerPool() {
  bool running = false;
  for (const std::thread& w : m_workers) running = running || w.joinable();
  if (!running) return;
  StopAll();
  JoinAll();
}

int WorkerPool::Start(int threads, const std::function<void(int worker)>& work) {
  for (int t = 0; t < threads; ++t) {
    try {
      m_workers.emplace_back([this, work, t] {
        // An exception leaving a thread function would terminate the process, so it is kept for
        // Drive to rethrow.
        try {
          work(t);
        } catch (...) {
          Record(std::current_exception());
          m_stop = true;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_finished;
        m_wake.notify_one();
      });
    } catch (const std::system_error&) {
      break;  // the threads already started share the work
    }
  }
  return static_cast<int>(m_workers.size());
}

void WorkerPool::CountEvaluation() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_pendingEvaluations;
  m_wake.notify_one();
}

void WorkerPool::Drive(const std::function<bool()>& resultWaiting, const std::function<void()>& afterStep,
                       const std::function<void()>& afterBatch) {
  const int started = static_cast<int>(m_workers.size());
  try {
    for (;;) {
      long long steps = 0;
      bool allFinished = false;
      {
        // The lock covers only the snapshot. Workers can go on counting during the user-interface
        // steps below; three evaluations counted meanwhile become three steps in the next round.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] {
          return m_pendingEvaluations > 0 || m_finished == started || (resultWaiting && resultWaiting());
        });
        steps = m_pendingEvaluations;
        m_pendingEvaluations = 0;
        allFinished = m_finished == started;
      }
      for (long long i = 0; i < steps; ++i) {
        platform::ui().yield();
        if (afterStep) afterStep();
      }
      if (afterBatch) afterBatch();
      if (allFinished) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pendingEvaluations == 0) break;
      }
    }
  } catch (...) {
    Record(std::current_exception());
    StopAll();
  }
  JoinAll();
  if (m_error) std::rethrow_exception(m_error);
}

void WorkerPool::StopAll() {
  m_stop = true;
  if (m_stopWorkers) m_stopWorkers();
}

void WorkerPool::Record(std::exception_ptr error) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only the first error is kept; later ones are dropped.
  if (!m_error) m_error = std::move(error);
}

void WorkerPool::JoinAll() {
  for (std::thread& w : m_workers)
    if (w.joinable()) w.join();
}
