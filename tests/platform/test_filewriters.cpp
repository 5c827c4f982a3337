// The pass through /proc that names a program holding a trade file open: it only names, and the
// save waits for it, so it is bounded. A folder laid out as /proc stands in for a machine with
// thousands of processes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "platform/filewriters.h"

namespace {

namespace fs = std::filesystem;

class ProcessPass : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::path(::testing::TempDir()) / ("qvx-proc-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    m_file = (m_root / "trades.csv").string();
    m_other = (m_root / "other.txt").string();
    std::ofstream(m_file) << "T1,1\n";
    std::ofstream(m_other) << "x\n";
  }
  void TearDown() override {
    platform::boundProcessPassForTests({}, 0, {});
    fs::remove_all(m_root);
  }

  // A process of this user holding `files` open files, of which the last is the trade file,
  // opened for writing, where `holds`.
  void addProcess(int pid, int files, bool holds) {
    const fs::path base = m_root / "proc" / std::to_string(pid);
    fs::create_directories(base / "fd");
    fs::create_directories(base / "fdinfo");
    std::ofstream(base / "comm") << "platform" << pid << "\n";
    for (int k = 0; k < files; ++k) {
      const bool trades = holds && k == files - 1;
      fs::create_symlink(trades ? m_file : m_other, base / "fd" / std::to_string(k));
      std::ofstream(base / "fdinfo" / std::to_string(k)) << "pos:\t0\nflags:\t" << (trades ? "0102001" : "0100000")
                                                         << "\n";
    }
  }
  std::string proc() const { return (m_root / "proc").string(); }

  fs::path m_root;
  std::string m_file, m_other;
};

TEST_F(ProcessPass, NamesAHolderWithinItsBoundsAndNoneBeyondThem) {
  // Many processes; the platform, writing the file (its one open file), the last one looked at.
  // Their ids lie above any the system gives (at most 2^22): the pass leaves out its own process,
  // and the test's own id among them would leave four files uncounted.
  constexpr int kProcesses = 300, kFiles = 4, kOpenFiles = (kProcesses - 1) * kFiles + 1;
  constexpr int kFirst = 5'000'000, kPlatform = kFirst + kProcesses - 1;
  for (int pid = kFirst; pid < kFirst + kProcesses; ++pid) {
    const bool platform = pid == kPlatform;
    addProcess(pid, platform ? 1 : kFiles, platform);
  }
  const auto ticking = [] {
    static auto t = std::chrono::steady_clock::time_point{};
    t += std::chrono::milliseconds(1);
    return t;
  };
  const struct {
    const char* what;
    std::size_t openFiles;
    bool clockRunsOut;
    bool named;
  } cases[] = {
      {"every open file within the bounds", kOpenFiles, false, true},
      {"more open files than the pass looks at", kOpenFiles - 1, false, false},
      {"more processes than the pass has time for", kOpenFiles, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    platform::boundProcessPassForTests(proc(), c.openFiles,
                                       c.clockRunsOut ? std::function<std::chrono::steady_clock::time_point()>(ticking)
                                                      : nullptr);
    const platform::FileWriter holder = platform::nameFileHolder(m_file);
    EXPECT_EQ(holder.held, c.named);
    if (!c.named) continue;
    EXPECT_TRUE(holder.writes);
    EXPECT_EQ(holder.pid, kPlatform);
    EXPECT_EQ(holder.name, "platform" + std::to_string(kPlatform));
  }
}

}  // namespace
