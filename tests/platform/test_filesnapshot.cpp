// MappedFileBytes: a file's bytes as one look took them, and whether they are still the file's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/atomicfile.h"
#include "platform/filefingerprint.h"
#include "platform/filesnapshot.h"
#include "support/sharedwriter.h"

namespace {

using testsupport::SharedWriter;

}  // namespace

TEST(MappedFileBytes, HoldsTheFileThenZerosWhereverItEndsInItsPage) {
  // Sizes about the ends of a page: the zeros after the bytes lie in the file's last page, or
  // past it, or straddle both.
  const std::string path = ::testing::TempDir() + "qvx-mapped-file-bytes";
  constexpr std::size_t kZeros = 16;
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4079}, std::size_t{4080}, std::size_t{4081}, std::size_t{4095},
                            std::size_t{4096}, std::size_t{4097}, std::size_t{3 * 4096 - 1}}) {
    SCOPED_TRACE(bytes);
    std::string text(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(bytes));
    platform::MappedFileBytes mapped;
    ASSERT_EQ(mapped.Map(path.c_str(), 1 << 20, kZeros), platform::MappedFileBytes::Result::Mapped);
    ASSERT_EQ(mapped.size(), bytes);
    EXPECT_EQ(std::string(mapped.data(), bytes), text);
    EXPECT_EQ(std::string(mapped.data() + bytes, kZeros), std::string(kZeros, '\0'));
    platform::MappedFileBytes moved(std::move(mapped));
    EXPECT_EQ(mapped.data(), nullptr);
    EXPECT_EQ(moved.data()[bytes - 1], text.back());
  }
  // Refused for its size; an empty file is its zeros alone; no bytes for what is no regular file.
  EXPECT_EQ(platform::MappedFileBytes().Map(path.c_str(), 4096, kZeros), platform::MappedFileBytes::Result::TooLarge);
  std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
  platform::MappedFileBytes empty;
  ASSERT_EQ(empty.Map(path.c_str(), 4096, kZeros), platform::MappedFileBytes::Result::Mapped);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(std::string(empty.data(), kZeros), std::string(kZeros, '\0'));
  EXPECT_EQ(empty.Map(::testing::TempDir().c_str(), 4096, kZeros), platform::MappedFileBytes::Result::NotOpened);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.Map((path + "-missing").c_str(), 4096, kZeros), platform::MappedFileBytes::Result::NotOpened);
  std::remove(path.c_str());
}

// Another program appends to the file at each step of the look: what it appends never shows,
// and the zeros after the length taken stay zeros, wherever the file ends in its page.
TEST(MappedFileBytes, BytesAppendedDuringTheLookNeverShowAfterTheLengthTaken) {
  const std::string path = ::testing::TempDir() + "qvx-mapped-file-grows";
  constexpr std::size_t kZeros = 16;
  for (platform::FileReadStep step : {platform::FileReadStep::LengthTaken, platform::FileReadStep::BytesTaken}) {
    for (std::size_t bytes : {std::size_t{0}, std::size_t{100}, std::size_t{4090}, std::size_t{4096}, std::size_t{5000}}) {
      SCOPED_TRACE(bytes);
      const std::string text(bytes, 'a');
      std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(bytes));
      struct stat before {};
      ASSERT_EQ(stat(path.c_str(), &before), 0);
      platform::SetFileReadHook([&](platform::FileReadStep now, const char*) {
        if (now == step) std::ofstream(path, std::ios::binary | std::ios::app) << std::string(10000, 'b');
      });
      platform::MappedFileBytes mapped;
      const platform::MappedFileBytes::Result result = mapped.Map(path.c_str(), 1 << 20, kZeros);
      platform::SetFileReadHook({});
      ASSERT_EQ(result, platform::MappedFileBytes::Result::Mapped);
      ASSERT_EQ(mapped.size(), bytes);
      EXPECT_EQ(std::string(mapped.data(), bytes), text);
      EXPECT_EQ(std::string(mapped.data() + bytes, kZeros), std::string(kZeros, '\0'));
      EXPECT_EQ(mapped.modifiedNs(), before.st_mtim.tv_sec * 1'000'000'000LL + before.st_mtim.tv_nsec);
      EXPECT_FALSE(mapped.Cut());
    }
  }
  std::remove(path.c_str());
}

TEST(MappedFileBytes, AFileCutShorterWhileMappedReadsAsZerosAndSaysSo) {
  const std::string path = ::testing::TempDir() + "qvx-mapped-file-cut";
  const std::string text(3 * 4096 + 100, 'x');
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  platform::MappedFileBytes mapped;
  ASSERT_EQ(mapped.Map(path.c_str(), 1 << 20, 16), platform::MappedFileBytes::Result::Mapped);
  EXPECT_FALSE(mapped.Cut());
  ASSERT_EQ(truncate(path.c_str(), 4096), 0);
  // What is left is still there; the lost pages read as zeros instead of ending the process.
  // The bytes of the last part page were taken into memory of the program's own at once.
  const volatile char* bytes = mapped.data();
  EXPECT_EQ(bytes[4095], 'x');
  EXPECT_EQ(bytes[2 * 4096 + 7], '\0');
  EXPECT_EQ(bytes[text.size() - 1], 'x');
  EXPECT_TRUE(mapped.Cut());
  // The next file mapped starts without the mark.
  platform::MappedFileBytes next;
  ASSERT_EQ(next.Map(path.c_str(), 1 << 20, 16), platform::MappedFileBytes::Result::Mapped);
  EXPECT_FALSE(next.Cut());
  std::remove(path.c_str());
}

namespace {

struct stat StatOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

}  // namespace

// What another program may do to the file between the look that took its bytes and the look
// again once they are used; only a file left alone is still as taken.
TEST(MappedFileBytes, StillAsTakenOnlyWhileNothingMovedTheFile) {
  const std::string path = ::testing::TempDir() + "qvx-mapped-file-moved";
  const std::string text = std::string(2 * 4096 + 99, 'x') + "\n";
  std::unique_ptr<SharedWriter> writer;
  // A byte changed through a shared mapping written before the look: no time moves.
  const auto throughMapping = [&](std::size_t at) {
    return [&, at] {
      const struct stat before = StatOf(path);
      writer->write(at, "y");
      const struct stat after = StatOf(path);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    };
  };
  const struct {
    const char* what;
    std::function<void()> act;
    bool still;
    std::size_t bytes = 2 * 4096 + 100;
  } cases[] = {
      {"a byte of a whole page changed through a shared mapping", throughMapping(4096 + 3), false},
      // The bytes after the last whole page are read, not mapped: they are compared all the same.
      {"a byte of the last part page changed through a shared mapping", throughMapping(2 * 4096 + 50), false},
      {"a byte of a file of less than a page changed through a shared mapping", throughMapping(50), false, 100},
      {"written through a shared mapping with the same byte", [&] { writer->write(2 * 4096 + 50, "x"); }, true},
      {"left alone", [] {}, true},
      {"read by another", [&] { std::ifstream(path).get(); }, true},
      {"written anew in place", [&] { std::fstream(path, std::ios::in | std::ios::out) << std::string(text.size(), 'y'); },
       false},
      {"written anew, its modification time set back",
       [&] {
         struct stat before {};
         stat(path.c_str(), &before);
         std::fstream(path, std::ios::in | std::ios::out) << 'y';
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       false},
      {"cut inside a page", [&] { truncate(path.c_str(), 4096 + 7); }, false},
      {"cut at a page edge", [&] { truncate(path.c_str(), 4096); }, false},
      // Appended after the bytes held, which end at a line end: they are still one version of
      // what they hold. Appended to a line they end inside of: that line was being written.
      {"grown after a line end", [&] { std::ofstream(path, std::ios::app) << "z"; }, true},
      {"grown after part of a line", [&] { std::ofstream(path, std::ios::app) << "z"; }, false, 100},
      {"replaced by a rename",
       [&] {
         std::ofstream(path + ".new") << text;
         std::rename((path + ".new").c_str(), path.c_str());
       },
       false},
      {"renamed away", [&] { std::rename(path.c_str(), (path + ".away").c_str()); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << text.substr(0, c.bytes);
    writer = std::make_unique<SharedWriter>(path);
    ASSERT_TRUE(writer->ready());
    platform::MappedFileBytes mapped;
    ASSERT_EQ(mapped.Map(path.c_str(), 1 << 20, 16), platform::MappedFileBytes::Result::Mapped);
    c.act();
    EXPECT_EQ(mapped.StillAsTaken(), c.still);
    // The same answer the look after: a move is not forgotten.
    EXPECT_EQ(mapped.StillAsTaken(), c.still);
    writer.reset();
    std::remove((path + ".away").c_str());
  }
  EXPECT_FALSE(platform::MappedFileBytes().StillAsTaken());
  std::remove(path.c_str());
}

// The head of a longer file: its first bytes and zeros after them, and still as taken only while
// those bytes did not move.
TEST(MappedFileBytes, TheHeadOfALongerFileIsTakenAndCheckedAsAWholeFileIs) {
  const std::string path = ::testing::TempDir() + "qvx-mapped-file-head";
  std::string text(3 * 4096 + 10, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  constexpr std::size_t kHead = 4096 + 100;
  const struct {
    const char* what;
    std::function<void(SharedWriter&)> act;
    bool still;
  } cases[] = {
      {"left alone", [](SharedWriter&) {}, true},
      {"a byte after the head changed through a shared mapping", [](SharedWriter& w) { w.write(kHead + 5, "!"); }, true},
      {"a byte at the end of the head changed through a shared mapping",
       [](SharedWriter& w) { w.write(kHead - 1, "!"); }, false},
      {"grown", [&](SharedWriter&) { std::ofstream(path, std::ios::app) << "z"; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << text;
    SharedWriter writer(path);
    ASSERT_TRUE(writer.ready());
    platform::MappedFileBytes head;
    ASSERT_EQ(head.MapHead(path.c_str(), kHead, 16), platform::MappedFileBytes::Result::Mapped);
    ASSERT_EQ(head.size(), kHead);
    EXPECT_FALSE(head.Whole());
    EXPECT_EQ(std::string(head.data(), kHead), text.substr(0, kHead));
    EXPECT_EQ(std::string(head.data() + kHead, 16), std::string(16, '\0'));
    c.act(writer);
    EXPECT_EQ(head.StillAsTaken(), c.still);
  }
  // A file no longer than the head is taken whole.
  platform::MappedFileBytes whole;
  ASSERT_EQ(whole.MapHead(path.c_str(), 1 << 20, 16), platform::MappedFileBytes::Result::Mapped);
  EXPECT_TRUE(whole.Whole());
  EXPECT_EQ(whole.size(), text.size() + 1);
  std::remove(path.c_str());
}

// A snapshot of a file another program may be rewriting in place: bytes taken just after a change
// are looked at again after the pause in which a write under way lands, and only bytes the file
// still begins with stand; a file that stood still is taken as it is.
TEST(SettledFileSnapshot, BytesTakenDuringAnInPlaceWriteNeverStand) {
  const std::string path = ::testing::TempDir() + "qvx-settled-" + std::to_string(::getpid()) + ".csv";
  const std::string before = "A1,1\r\nA2,2\r\nA3,3\r\n";
  const std::string after = "B1,1\r\nB2,2\r\nB3,3\r\n";
  // The first half of the rewrite has landed as the read begins.
  const std::string half = after.substr(0, after.size() / 2) + before.substr(after.size() / 2);
  const auto write = [&path](const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    ::close(fd);
  };
  struct Case {
    const char* what;
    bool stoodStill;             // the file's last change lies long before the read
    bool heldForWriting = false;  // a program has the file open for writing
    std::function<void(int pause)> atPause;
    platform::SnapshotResult result;
    std::string bytes;
  } cases[] = {
      {"the rest of the rewrite lands in the pause", false, false, [&](int) { write(after); },
       platform::SnapshotResult::Taken, after},
      {"lines are appended in the pause: the bytes read stand", false, false,
       [&](int) { std::ofstream(path, std::ios::app | std::ios::binary) << "B4,4\r\n"; },
       platform::SnapshotResult::Taken, half},
      {"nothing moves in the pause", false, false, [](int) {}, platform::SnapshotResult::Taken, half},
      {"the file stood still: taken as it is, with no pause", true, false, [&](int) { write(after); },
       platform::SnapshotResult::Taken, half},
      // Its times long past, but open for writing: the write under way as it was read, whose
      // times were set as it began, lands in the pause.
      {"the file stood still, held open for writing: the rest of the rewrite lands in the pause", true, true,
       [&](int) { write(after); }, platform::SnapshotResult::Taken, after},
      {"rewritten again at every pause", false, false,
       [&](int pause) { write(pause % 2 == 0 ? after : before); }, platform::SnapshotResult::Unsettled, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(path.c_str());
    write(half);
    const int writer = c.heldForWriting ? ::open(path.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    int pauses = 0;
    platform::setReadClockForTests(
        [&c] {
          const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
          return c.stoodStill ? now + std::int64_t{3'600'000'000'000} : now;
        },
        [&] { c.atPause(pauses++); });
    platform::FileSnapshot snapshot;
    EXPECT_EQ(platform::takeSettledFileSnapshot(path, 1 << 20, snapshot), c.result);
    platform::setReadClockForTests({}, {});
    if (writer >= 0) ::close(writer);
    EXPECT_EQ(std::string(snapshot.bytes.begin(), snapshot.bytes.end()), c.bytes);
    EXPECT_EQ(pauses == 0, c.stoodStill && !c.heldForWriting);
  }
  std::remove(path.c_str());
}

TEST(MadeFromNote, KeepsBytesAndRecordsAndReadsTheEarlierNoteOfBytesAlone) {
  const std::string path = ::testing::TempDir() + "qvx-made-from-" + std::to_string(::getpid()) + ".csv";
  std::ofstream(path, std::ios::binary) << "1,2\n";
  const platform::MadeFrom from{1234, 0xfedcba9876543210ull, 17, 0x0123456789abcdefull};
  if (!platform::noteMadeFrom(path, from)) {
    std::remove(path.c_str());
    GTEST_SKIP() << "this file system keeps no user extended attributes";
  }
  std::optional<platform::MadeFrom> note = platform::madeFromNote(path);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->size, from.size);
  EXPECT_EQ(note->hash, from.hash);
  EXPECT_EQ(note->records, from.records);
  EXPECT_EQ(note->recordsHash, from.recordsHash);
  EXPECT_FALSE(note->writtenInto);
  // A copy of what was written into the file says so.
  platform::MadeFrom written = from;
  written.writtenInto = true;
  ASSERT_TRUE(platform::noteMadeFrom(path, written));
  note = platform::madeFromNote(path);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->records, from.records);
  EXPECT_TRUE(note->writtenInto);
  // One made before the swap of the save that writes it into the file says what that swap replaces.
  written.beforeSwap = true;
  written.replacesSize = 4321;
  written.replacesHash = 0x00000000deadbeefull;
  ASSERT_TRUE(platform::noteMadeFrom(path, written));
  note = platform::madeFromNote(path);
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->writtenInto && note->beforeSwap);
  EXPECT_EQ(note->replacesSize, 4321u);
  EXPECT_EQ(note->replacesHash, 0xdeadbeefu);
  EXPECT_EQ(note->recordsHash, from.recordsHash);
  // Copies saved by the earlier build noted the bytes alone; anything else is no note of ours.
  const struct {
    const char* text;
    bool isNote;
    bool writtenInto = false;
  } kTexts[] = {{"99 00000000000000ab", true},
                {"made from 3 00000000000000ab", false},
                {"99 00000000000000ab 3", false},
                {"99 00000000000000ab 3 00000000000000cd x", false},
                {"99 00000000000000ab 0 00000000000000cd written", true, true},
                {"99 00000000000000ab 0 00000000000000cd writtenx", false},
                {"99 00000000000000ab 0 00000000000000cd writing 5 00000000000000ef", true, true},
                {"99 00000000000000ab 0 00000000000000cd writing 5", false},
                {"99 00000000000000ab 0 00000000000000cd writing 5 00000000000000ef x", false},
                {"99 00000000000000ab written", false},
                {"99 00000000000000ab x", false},
                {"", false}};
  for (const auto& t : kTexts) {
    SCOPED_TRACE(t.text);
    ASSERT_EQ(::setxattr(path.c_str(), "user.qvx.made-from", t.text, std::strlen(t.text), 0), 0);
    note = platform::madeFromNote(path);
    ASSERT_EQ(note.has_value(), t.isNote);
    if (t.isNote) {
      EXPECT_EQ(note->size, 99u);
      EXPECT_EQ(note->hash, 0xabu);
      EXPECT_EQ(note->records, 0u);
      EXPECT_EQ(note->writtenInto, t.writtenInto);
    }
  }
  std::remove(path.c_str());
}

// A copy's note stands with it from the instant it takes its name: on a file system that keeps
// extended attributes, and beside it (a hidden file) on one that keeps none, whose bytes stay as
// the copy's own.
TEST(MadeFromNote, StandsWithTheFileFromTheInstantItTakesItsName) {
  const std::string path = ::testing::TempDir() + "qvx-noted-" + std::to_string(::getpid()) + ".csv";
  const platform::MadeFrom from{1234, 0xfedcba9876543210ull, 17, 0x0123456789abcdefull};
  for (const bool attributes : {true, false}) {
    SCOPED_TRACE(attributes ? "extended attributes" : "no extended attributes");
    platform::useExtendedAttributes(attributes);
    std::optional<platform::MadeFrom> atItsName;
    platform::setAfterReplaceHook([&](const std::string& replaced) { atItsName = platform::madeFromNote(replaced); });
    platform::ReplaceCheck check;
    check.beforeName = [&](int fd) { platform::noteMadeFrom(fd, path, from); };
    platform::writeFileAtomically(path, "T1,1\r\n", check);
    platform::setAfterReplaceHook({});
    platform::useExtendedAttributes(true);
    ASSERT_TRUE(atItsName);
    EXPECT_EQ(atItsName->size, from.size);
    EXPECT_EQ(atItsName->recordsHash, from.recordsHash);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "T1,1\r\n");
    std::remove(platform::madeFromNoteBeside(path).c_str());
    std::remove(path.c_str());
  }
}
