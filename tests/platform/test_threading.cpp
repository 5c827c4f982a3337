/*
 * Checks how an event waits and resets, that two system figures are plausible, and that an index
 * range split into chunks is covered without gaps or overlaps. The chunk tests count in atomics,
 * so the counts hold even when chunks run at the same time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/chunks.h"
#include "platform/event.h"
#include "platform/sysinfo.h"

TEST(Event, AutomaticResetAndTimeout) {
  // The event starts set. The first successful wait uses the signal up, so the next one runs into
  // its timeout.
  platform::Event e(true);
  EXPECT_TRUE(e.wait(0));
  EXPECT_FALSE(e.isSet());
  EXPECT_FALSE(e.wait(10));
  std::thread t([&] { e.set(); });
  // The long limit only bounds a failure. The wait succeeds whether the other thread sets the
  // event before or after it begins.
  EXPECT_TRUE(e.wait(10000));
  t.join();
  e.set();
  e.reset();
  EXPECT_FALSE(e.wait(0));
}

TEST(SysInfo, ProcessorCountAndMemoryAreSane) {
  int n = platform::processorCount();
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 512);
  EXPECT_GT(platform::availableMemory(), 0u);
}

TEST(InChunks, EveryIndexOnceWhateverTheParts) {
  struct Case {
    std::size_t count;
    int parts;
  } cases[] = {{0, 4}, {1, 4}, {3, 8}, {10, 1}, {10, 0}, {10, 3}, {1000, 7}, {1001, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " in " << c.parts);
    std::vector<std::atomic<int>> seen(c.count);
    std::atomic<int> chunks{0};
    platform::InChunks(c.count, c.parts, [&](std::size_t first, std::size_t last) {
      EXPECT_LE(first, last);
      EXPECT_LE(last, c.count);
      ++chunks;
      for (std::size_t i = first; i < last; ++i) ++seen[i];
    });
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
    // Parts are an upper bound, and 0 parts count as one: {10, 0} may call back once at most.
    EXPECT_LE(chunks.load(), std::max(c.parts, 1));
  }
}

TEST(InChunks, AChunkThatThrowsFailsTheWholeOnceEveryChunkHasEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(platform::InChunks(100, 4,
                                  [&](std::size_t first, std::size_t) {
                                    // Only the chunk that starts at index 0 throws, and at once.
                                    // The other three sleep first, so a call that passed the
                                    // exception on early would leave the count below 3.
                                    if (first == 0) throw std::runtime_error("bad chunk");
                                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                    ++ended;
                                  }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 3);
}
