// The leased swap of a file another program writes: it replaces the file only while the kernel's
// write lease says nobody else has it open, and leaves it exactly as the other program has it
// everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/archive.h"
#include "platform/sharedfileswap.h"
#include "support/appendingprocess.h"

namespace {

namespace fs = std::filesystem;

class SharedFileSwapTest : public ::testing::Test {
 protected:
  SharedFileSwapTest() {
    std::random_device rd;
    m_dir = fs::temp_directory_path() / ("qvx-swap-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(m_dir);
  }
  ~SharedFileSwapTest() override {
    platform::useFileSystemFeatures(true, true);
    platform::setBeforeReplaceHook({});
    platform::setAfterLastLookHook({});
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

 public:
  std::string path(const std::string& name) const { return (m_dir / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  static std::string contents(const std::string& file) {
    const std::vector<std::uint8_t> b = platform::readFileBytes(file);
    return std::string(b.begin(), b.end());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(m_dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
 public:
  // The user agreed to write over the file as it now is, kept beside it.
  bool agreed = false;

 protected:
  static ino_t inodeOf(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  fs::path m_dir;
};

// What a swap ended in, as a word a table can hold.
std::string swapOutcome(const std::string& file, const std::string& text, const platform::SharedSwapCheck& check) {
  try {
    platform::swapSharedFile(file, [&](const platform::ByteSink& sink) { sink(text); }, check);
    return "replaced";
  } catch (const platform::LeaseNotHeld& e) {
    switch (e.answer()) {
      case platform::LeaseAnswer::OpenElsewhere: return "open elsewhere";
      case platform::LeaseAnswer::SecondName: return "second name";
      case platform::LeaseAnswer::NotOwner: return "not owner";
      case platform::LeaseAnswer::NoLeases: return "no leases";
      case platform::LeaseAnswer::Unwatched: return "unwatched";
      case platform::LeaseAnswer::NoFile: return "no file";
      case platform::LeaseAnswer::Granted: return "granted?";
    }
  } catch (const platform::TargetAppended&) {
    return "appended";
  } catch (const platform::TargetChanged&) {
    return "changed";
  } catch (const platform::TargetEndsInsideLine&) {
    return "ends inside a line";
  }
  return "?";
}

// Waits until the kernel shows a lease on the way to being broken: an open by another process
// waits on it.
bool leaseBreakShows() {
  for (int look = 0; look < 20000; ++look) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line))
      if (line.find("LEASE") != std::string::npos && line.find("BREAKING") != std::string::npos) return true;
    ::usleep(500);
  }
  return false;
}

}  // namespace

// Every way another program may have the file, or a name of it, and what the swap does. Where it
// does not replace, the file keeps its inode and every byte, and no temporary is left beside it.
TEST_F(SharedFileSwapTest, ReplacesOnlyUnderAGrantedLease) {
  const std::string read = "1\r\n2\r\n";
  struct Case {
    const char* what;
    std::function<void(SharedFileSwapTest&, const std::string& file)> setUp;
    std::string outcome;
    std::string afterwards;  // at the name; empty: as read
  };
  std::optional<testsupport::AppendingProcess> other;
  void* mapping = MAP_FAILED;
  const Case cases[] = {
      {"nobody else has it", {}, "replaced", "ours\r\n"},
      {"a platform appends through a handle it keeps",
       [&](SharedFileSwapTest&, const std::string& file) { ASSERT_TRUE(other.emplace(file, O_WRONLY | O_APPEND).isOpen()); },
       "open elsewhere", ""},
      {"a process only reads it (tail -f): the lease cannot say it is no writer",
       [&](SharedFileSwapTest&, const std::string& file) { ASSERT_TRUE(other.emplace(file, O_RDONLY).isOpen()); },
       "open elsewhere", ""},
      {"a platform writes through a shared mapping, its own handle closed",
       [&](SharedFileSwapTest&, const std::string& file) {
         const int fd = ::open(file.c_str(), O_RDWR);
         ASSERT_GE(fd, 0);
         mapping = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
         ::close(fd);
         ASSERT_NE(mapping, MAP_FAILED);
       },
       "open elsewhere", ""},
      {"it has a second name",
       [](SharedFileSwapTest& t, const std::string& file) { fs::create_hard_link(file, t.path("other name.csv")); },
       "second name", ""},
      {"a file system that grants no lease",
       [](SharedFileSwapTest&, const std::string&) { platform::useFileLookFeatures(false, false); }, "no leases", ""},
      {"a file system QVX cannot watch (FUSE, network)",
       [](SharedFileSwapTest&, const std::string&) { platform::useFileLookFeatures(true, true); }, "unwatched", ""},
      {"a whole line was appended before the swap",
       [](SharedFileSwapTest&, const std::string& file) {
         platform::setBeforeReplaceHook([file](const std::string&) { std::ofstream(file, std::ios::app) << "3\r\n"; });
       },
       "appended", "1\r\n2\r\n3\r\n"},
      {"part of a line was appended before the swap",
       [](SharedFileSwapTest&, const std::string& file) {
         platform::setBeforeReplaceHook([file](const std::string&) { std::ofstream(file, std::ios::app) << "3"; });
       },
       "ends inside a line", "1\r\n2\r\n3"},
      {"part of a line was appended before a swap the user agreed to, the file kept beside",
       [](SharedFileSwapTest& t, const std::string& file) {
         std::ofstream(file, std::ios::app) << "3";
         t.agreed = true;
       },
       "ends inside a line", "1\r\n2\r\n3"},
      {"another program renamed its own file over it after the look",
       [](SharedFileSwapTest& t, const std::string&) {
         platform::setAfterLastLookHook(
             [&t](const std::string& target) { fs::rename(t.write("platform.tmp", "1\r\n2\r\n3\r\n"), target); });
       },
       "changed", "1\r\n2\r\n3\r\n"},
      {"its bytes were written anew before the swap",
       [](SharedFileSwapTest&, const std::string& file) {
         platform::setBeforeReplaceHook([file](const std::string&) { std::ofstream(file, std::ios::binary) << "1\r\n9\r\n"; });
       },
       "changed", "1\r\n9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write("trades.csv", read);
    ::chmod(file.c_str(), 0640);
    platform::SharedSwapCheck check;
    check.expected = *platform::fingerprintFile(file);
    agreed = false;
    if (c.setUp) c.setUp(*this, file);
    if (agreed) {
      check.expected = *platform::fingerprintFile(file);
      check.keepAs = path("kept.csv");
    }
    // What is to stand before the new content takes the name is made while the new content stands
    // whole under its temporary's name; where it never takes the name, that goes while the
    // temporary still stands, so that no kill leaves it without the temporary that tells so.
    std::string temporary, madeFrom, stoodWhenNotSwapped;
    int notSwapped = 0;
    check.beforeSwap = [&](const std::string& t, const platform::FileFingerprint& written) {
      temporary = t;
      madeFrom = contents(t);
      EXPECT_EQ(written.size, madeFrom.size());
    };
    check.notSwapped = [&] {
      ++notSwapped;
      stoodWhenNotSwapped = contents(temporary);
    };
    const ino_t before = inodeOf(file);
    EXPECT_EQ(swapOutcome(file, "ours\r\n", check), c.outcome);
    EXPECT_EQ(madeFrom, "ours\r\n");
    EXPECT_EQ(notSwapped, c.outcome == "replaced" ? 0 : 1);
    if (notSwapped > 0) {
      EXPECT_EQ(stoodWhenNotSwapped, "ours\r\n");
    }
    platform::useFileLookFeatures(true, false);
    platform::setBeforeReplaceHook({});
    platform::setAfterLastLookHook({});
    EXPECT_EQ(contents(file), c.afterwards.empty() ? read : c.afterwards);
    if (c.outcome == "replaced") {
      EXPECT_NE(inodeOf(file), before);
      struct stat st {};
      ::stat(file.c_str(), &st);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    // The platform's next trade reaches the file at the name.
    if (other && other->append("4\r\n")) {
      EXPECT_EQ(contents(file), read + "4\r\n");
    }
    other.reset();
    if (mapping != MAP_FAILED) ::munmap(mapping, 4096);
    mapping = MAP_FAILED;
    for (const std::string& n : names())
      EXPECT_TRUE(n == "trades.csv" || n == "other name.csv") << "left beside it: " << n;
    for (const auto& e : fs::directory_iterator(m_dir)) fs::remove(e.path());
  }
}

// A platform that opens its file for each trade opens it while the lease is held: its open waits
// on the lease, the swap sees the lease breaking and leaves the file in place, and the platform's
// line lands in the file at the name.
TEST_F(SharedFileSwapTest, AnOpenWhileTheLeaseIsHeldKeepsTheFileInPlace) {
  const std::string file = write("trades.csv", "1\r\n2\r\n");
  platform::SharedSwapCheck check;
  check.expected = *platform::fingerprintFile(file);
  pid_t opener = -1;
  platform::setAfterLastLookHook([&](const std::string& target) {
    opener = ::fork();
    if (opener == 0) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      ::_exit(fd >= 0 && ::write(fd, "3\r\n", 3) == 3 ? 0 : 1);
    }
    ASSERT_TRUE(leaseBreakShows());
  });
  EXPECT_EQ(swapOutcome(file, "ours\r\n", check), "open elsewhere");
  platform::setAfterLastLookHook({});
  int status = 0;
  ASSERT_EQ(::waitpid(opener, &status, 0), opener);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(contents(file), "1\r\n2\r\n3\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"trades.csv"});
}

TEST_F(SharedFileSwapTest, AMissingFileIsMadeOnlyWhileItsNameIsFree) {
  platform::SharedSwapCheck check;
  EXPECT_EQ(swapOutcome(path("new.csv"), "ours\r\n", check), "replaced");
  EXPECT_EQ(contents(path("new.csv")), "ours\r\n");
  // The platform made the file in the meantime: its file stays.
  platform::setAfterLastLookHook([this](const std::string& target) { write(fs::path(target).filename().string(), "theirs\r\n"); });
  EXPECT_EQ(swapOutcome(path("late.csv"), "ours\r\n", check), "open elsewhere");
  EXPECT_EQ(contents(path("late.csv")), "theirs\r\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"late.csv", "new.csv"}));
}

TEST_F(SharedFileSwapTest, TheFileTheUserAgreedToWriteOverIsKeptUnderTheCopysName) {
  const std::string file = write("trades.csv", "theirs\r\n");
  platform::SharedSwapCheck check;
  check.expected = *platform::fingerprintFile(file);
  check.keepAs = path("trades_kept.csv");
  EXPECT_EQ(swapOutcome(file, "ours\r\n", check), "replaced");
  EXPECT_EQ(contents(file), "ours\r\n");
  EXPECT_EQ(contents(path("trades_kept.csv")), "theirs\r\n");
  // A copy that cannot be made leaves the file as it is.
  check.expected = *platform::fingerprintFile(file);
  check.keepAs = path("gone/trades_kept.csv");
  EXPECT_THROW(platform::swapSharedFile(file, [](const platform::ByteSink& sink) { sink("lost\r\n"); }, check),
               platform::CopyNotKept);
  EXPECT_EQ(contents(file), "ours\r\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"trades.csv", "trades_kept.csv"}));
}
