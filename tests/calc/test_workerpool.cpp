// The worker pool both optimisers run their threads on: one user-interface step per evaluation,
// a stop reaching every worker, and an exception on either side coming back to the caller only
// after every worker has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "engine/calc/workerpool.h"
#include "support/recordinguiservices.h"

TEST(WorkerPool, TakesOneUserInterfaceStepPerEvaluationAndSeesEveryResult) {
  RecordingUiServices ui;
  constexpr int kItems = 40;
  std::vector<int> results(kItems, 0);
  std::atomic<int> next{0};
  int steps = 0;
  int batchesSeen = 0;
  {
    WorkerPool pool;
    const int started = pool.Start(4, [&](int) {
      for (int k = next.fetch_add(1); k < kItems; k = next.fetch_add(1)) {
        pool.CountEvaluation();
        pool.Publish([&] { results[static_cast<std::size_t>(k)] = k + 1; });
      }
    });
    ASSERT_GE(started, 1);
    pool.Drive({}, [&] { ++steps; }, [&] { ++batchesSeen; });
  }
  EXPECT_EQ(ui.yieldCount, kItems);
  EXPECT_EQ(steps, kItems);
  EXPECT_GE(batchesSeen, 1);
  for (int k = 0; k < kItems; ++k) EXPECT_EQ(results[static_cast<std::size_t>(k)], k + 1) << k;
}

TEST(WorkerPool, AWorkersExceptionStopsTheOthersAndReachesTheCaller) {
  RecordingUiServices ui;
  std::atomic<int> finishedAfterStop{0};
  WorkerPool pool;
  pool.Start(3, [&](int worker) {
    if (worker == 0) throw std::runtime_error("trial failed");
    while (!pool.Stopping()) {
    }
    ++finishedAfterStop;
  });
  EXPECT_THROW(pool.Drive({}, {}, {}), std::runtime_error);
  // Drive came back only after the workers that waited for the stop had ended.
  EXPECT_EQ(finishedAfterStop.load(), 2);
}

TEST(WorkerPool, AnExceptionOnTheCallingThreadStopsAndJoinsTheWorkersFirst) {
  RecordingUiServices ui;
  ui.onYield([](int) { throw std::logic_error("window closed"); });
  std::atomic<bool> told{false};
  std::atomic<int> ended{0};
  WorkerPool pool([&] { told = true; });
  pool.Start(2, [&](int) {
    pool.CountEvaluation();
    while (!pool.Stopping()) {
    }
    ++ended;
  });
  EXPECT_THROW(pool.Drive({}, {}, {}), std::logic_error);
  EXPECT_TRUE(told.load()) << "the stop is passed on to what the workers watch";
  EXPECT_EQ(ended.load(), 2);
}
