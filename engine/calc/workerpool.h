#pragma once
// Worker threads that the calling (user-interface) thread keeps company while they evaluate:
// each evaluation a worker reports is matched by one user-interface step on the calling thread
// (platform::ui().yield()), so that the window stays alive and a cancel reaches the workers.
// The sizing optimiser's sliding windows and the portfolio optimiser's corners run on it.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  // stopWorkers, when given, is called on the calling thread whenever the run must end early
  // (an exception on the calling thread, or the pool going out of scope with workers running),
  // after the stop flag is set: it passes the stop on to what the workers watch besides it.
  explicit WorkerPool(std::function<void()> stopWorkers = {});
  // Only an exception leaves workers running here: they are stopped and joined before what they
  // work on goes.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts up to `threads` workers, worker t running work(t). A thread the system refuses ends
  // the starting: those already started share the work. Returns how many started. An exception
  // a worker throws stops the others and is thrown again by Drive.
  int Start(int threads, const std::function<void(int worker)>& work);

  // ---- From a worker ----
  // One evaluation made: the calling thread owes one user-interface step.
  void CountEvaluation();
  // Runs `publish` under the pool's lock (where the calling thread reads what workers publish)
  // and wakes the calling thread.
  template <class F>
  void Publish(F&& publish) {
    std::lock_guard<std::mutex> lock(m_mutex);
    publish();
    m_wake.notify_one();
  }
  // Workers take no further work once the pool is stopped.
  bool Stopping() const { return m_stop.load(); }
  void Stop() { m_stop = true; }

  // ---- On the calling thread ----
  // Until every worker has finished: one user-interface step per evaluation counted, each
  // followed by afterStep; then afterBatch, which also runs when published results wait
  // (resultWaiting, asked under the pool's lock). Then joins the workers and throws again the
  // first exception met on either side; an exception on the calling thread stops the workers
  // first. Empty functions are skipped.
  void Drive(const std::function<bool()>& resultWaiting, const std::function<void()>& afterStep,
             const std::function<void()>& afterBatch);
  // Runs `read` under the pool's lock.
  template <class F>
  auto Locked(F&& read) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return read();
  }

 private:
  void StopAll();
  void Record(std::exception_ptr error);
  void JoinAll();

  std::function<void()> m_stopWorkers;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  long long m_pendingEvaluations = 0;  // evaluations not yet matched by a user-interface step
  int m_finished = 0;
  std::exception_ptr m_error;
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_workers;
};
