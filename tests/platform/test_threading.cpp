#include <gtest/gtest.h>

#include <thread>

#include "platform/event.h"
#include "platform/sysinfo.h"

TEST(Event, AutomaticResetAndTimeout) {
  platform::Event e(true);
  EXPECT_TRUE(e.wait(0));
  EXPECT_FALSE(e.isSet());
  EXPECT_FALSE(e.wait(10));
  std::thread t([&] { e.set(); });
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
