#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/archive.h"
#include "platform/atomicfile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class AtomicFileTest : public ::testing::Test {
 protected:
  AtomicFileTest() {
    std::random_device rd;
    m_dir = fs::temp_directory_path() / ("qvx-atomic-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(m_dir);
  }
  ~AtomicFileTest() override {
    std::error_code ec;
    fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_dir, ec);
  }

  std::string path(const std::string& name) const { return (m_dir / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  static std::string contents(const std::string& file) {
    const Bytes b = platform::readFileBytes(file);
    return std::string(b.begin(), b.end());
  }
  static mode_t modeOf(const std::string& file) {
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return st.st_mode;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(m_dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // The reason the write was refused with; empty when it succeeded.
  static std::string refusal(const std::string& file, const std::string& text) {
    try {
      platform::writeFileAtomically(file, Bytes(text.begin(), text.end()));
    } catch (const platform::FileWriteError& e) {
      return e.reason();
    }
    return std::string();
  }

  fs::path m_dir;
};

}  // namespace

TEST_F(AtomicFileTest, ReplacesTheFileWholeAndKeepsItsMode) {
  const std::string doc = write("doc.qvx", "old");
  ::chmod(doc.c_str(), 0640);
  EXPECT_EQ(refusal(doc, "new contents"), "");
  EXPECT_EQ(contents(doc), "new contents");
  EXPECT_EQ(modeOf(doc) & 07777, 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"doc.qvx"});  // no temporary left behind

  // A new file gets the mode every new file of the user gets.
  const mode_t mask = ::umask(022);
  EXPECT_EQ(refusal(path("new.qvx"), "x"), "");
  ::umask(mask);
  EXPECT_EQ(modeOf(path("new.qvx")) & 07777, 0644u);
  EXPECT_THROW(platform::readFileBytes(path("none.qvx")), platform::ArchiveError);
}

TEST_F(AtomicFileTest, RefusedTargetsKeepWhatTheyHeld) {
  // As the administrator (as CI runs) the system would let every one of these be replaced;
  // the mode bits decide, as they do for any other user.
  const std::string readOnly = write("locked.qvx", "kept");
  ::chmod(readOnly.c_str(), 0444);
  fs::create_directories(m_dir / "folder.qvx");
  const struct {
    const char* what;
    std::string target;
    std::string reason;
  } cases[] = {
      {"read-only file", readOnly, "The file is read-only"},
      {"folder in its place", path("folder.qvx"), "Is a directory"},
      {"missing folder", path("gone/doc.qvx"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(refusal(c.target, "new"), c.reason);
  }
  EXPECT_EQ(contents(readOnly), "kept");
  EXPECT_EQ(modeOf(readOnly) & 07777, 0444u);
  EXPECT_EQ(names(), (std::vector<std::string>{"folder.qvx", "locked.qvx"}));
  // The message text carries the path and the reason.
  try {
    platform::writeFileAtomically(readOnly, {1});
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const platform::FileWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write " + readOnly + ": The file is read-only");
  }
}

TEST_F(AtomicFileTest, WritingThroughALinkReplacesTheFileItPointsTo) {
  fs::create_directories(m_dir / "real");
  const std::string target = write("real/doc.qvx", "old");
  fs::create_symlink("real/doc.qvx", m_dir / "link.qvx");
  fs::create_symlink(m_dir / "link.qvx", m_dir / "link2.qvx");  // a link to a link
  EXPECT_EQ(platform::resolveFileLinks(path("link2.qvx")), target);

  EXPECT_EQ(refusal(path("link2.qvx"), "through two links"), "");
  EXPECT_TRUE(fs::is_symlink(m_dir / "link.qvx"));
  EXPECT_TRUE(fs::is_symlink(m_dir / "link2.qvx"));
  EXPECT_EQ(contents(target), "through two links");

  // A link to a file not yet there makes that file; a read-only file behind a link is refused.
  fs::create_symlink("real/later.qvx", m_dir / "later.qvx");
  EXPECT_EQ(refusal(path("later.qvx"), "made"), "");
  EXPECT_EQ(contents(path("real/later.qvx")), "made");
  ::chmod(target.c_str(), 0444);
  EXPECT_EQ(refusal(path("link.qvx"), "again"), "The file is read-only");
  EXPECT_EQ(contents(target), "through two links");
}

// A file written for another (a copy beside a trade file reached through a link) takes the
// temporary name of the file the link leads to: the one a look for what stopped saves left finds.
TEST_F(AtomicFileTest, ATemporaryForAFileBehindALinkIsNamedAfterThatFile) {
  fs::create_directories(m_dir / "real");
  write("real/trades.csv", "1\n");
  fs::create_symlink("real/trades.csv", m_dir / "platform.csv");
  platform::ReplaceCheck check;
  check.temporaryFor = path("platform.csv");
  std::vector<std::string> seen;
  platform::writeFileAtomically(path("real/trades copy.csv"), [&](const platform::ByteSink& sink) {
    for (const auto& entry : fs::directory_iterator(m_dir / "real")) seen.push_back(entry.path().filename().string());
    sink("1\n2\n");
  }, check);
  const std::string prefix = platform::saveTemporaryPrefix("trades.csv");
  EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }), 1);
  EXPECT_EQ(contents(path("real/trades copy.csv")), "1\n2\n");
}

TEST_F(AtomicFileTest, TemporariesOfAStoppedSaveGoAtTheNextSave) {
  const std::string doc = write("doc.qvx", "old");
  const std::string prefix = platform::saveTemporaryPrefix("doc.qvx");
  EXPECT_EQ(prefix, ".doc.qvx.qvx-save-");
  write(prefix + "Ab3dE9", std::string(4096, 'x'));  // a save that was stopped
  write(prefix + "Zz0000", "another one");
  write(prefix + "Locked", "a save still going on");
  const int held = ::open(path(prefix + "Locked").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Files that are no temporary of this document stay.
  write(".doc.qvx.backup", "the user's own");
  write(platform::saveTemporaryPrefix("other.qvx") + "Ab3dE9", "another document's save");
  write(prefix + "toolong1", "not a name a save makes");

  EXPECT_EQ(refusal(doc, "new"), "");
  ::close(held);
  EXPECT_EQ(contents(doc), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{".doc.qvx.backup", prefix + "Locked", prefix + "toolong1",
                                               ".other.qvx.qvx-save-Ab3dE9", "doc.qvx"}));

  // The leftovers of a trade file's saves may hold another program's lines: a write named for
  // that file leaves them to whoever looks at what they hold.
  const std::string trades = write("trades.csv", "1\n");
  const std::string leftover = write(platform::saveTemporaryPrefix("trades.csv") + "Ab3dE9", "1\n2\n");
  platform::ReplaceCheck forTrades;
  forTrades.temporaryFor = trades;
  platform::writeFileAtomically(path("trades_copy.csv"), std::string_view("1\n"), forTrades);
  EXPECT_EQ(contents(leftover), "1\n2\n");
}

TEST_F(AtomicFileTest, FilesWithTheLongestNamesAreSavedInPlace) {
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"short", "doc.qvx"},
      {"238 bytes, whose temporary just fits", std::string(234, 'a') + ".qvx"},
      {"239 bytes", std::string(235, 'b') + ".qvx"},
      {"255 bytes, the longest", std::string(251, 'c') + ".qvx"},
      {"characters of several bytes where the name is cut", std::string(1, 'd') + [&] {
         std::string s;
         while (s.size() < 246) s += euro;
         return s;
       }() + ".qvx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_LE(c.name.size(), 255u);
    const std::string file = write(c.name, "old");
    const std::string prefix = platform::saveTemporaryPrefix(c.name);
    EXPECT_LE(prefix.size() + 6, 255u);
    // Whole characters only: the cut never splits one.
    EXPECT_EQ(prefix.find("\xE2\x82~"), std::string::npos);
    EXPECT_EQ(prefix.find("\xE2~"), std::string::npos);
    EXPECT_EQ(platform::whyNotWritable(file), std::nullopt);
    EXPECT_EQ(refusal(file, "new"), "");
    EXPECT_EQ(contents(file), "new");
    EXPECT_EQ(names(), std::vector<std::string>{c.name});
    fs::remove(file);
  }
  // Long names that begin alike have temporaries of their own.
  EXPECT_NE(platform::saveTemporaryPrefix(std::string(251, 'e') + ".qvx"),
            platform::saveTemporaryPrefix(std::string(251, 'e') + ".zvt"));
}

TEST_F(AtomicFileTest, ASaveThatWouldFailIsRefusedBeforeAnythingIsWritten) {
  write("plain-file", "not a folder");
  const struct {
    const char* what;
    std::string file;
    std::string reason;
  } cases[] = {
      {"a missing folder", path("missing/doc.qvx"), "No such file or directory"},
      {"a file where the folder should be", path("plain-file/doc.qvx"), "Not a directory"},
      {"a name longer than the system takes", path(std::string(252, 'n') + ".qvx"), "File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(platform::whyNotWritable(c.file), c.reason);
  }
}

TEST_F(AtomicFileTest, TheFingerprintOfAWriteTellsWhatBecameOfTheFile) {
  const std::string file = path("trades.csv");
  const std::string text = "1\r\n2\r\n";
  const platform::FileFingerprint written = platform::writeFileAtomically(file, Bytes(text.begin(), text.end()));
  EXPECT_EQ(written, platform::fingerprintFile(file));
  const struct {
    const char* what;
    std::string now;  // empty: removed
    platform::FileChange change;
  } cases[] = {
      {"as written", text, platform::FileChange::Unchanged},
      {"lines added", text + "3\r\n", platform::FileChange::Appended},
      {"a line begun", text + "3", platform::FileChange::Appended},
      {"a line changed", "1\r\n4\r\n", platform::FileChange::Replaced},
      {"shorter", "1\r\n", platform::FileChange::Replaced},
      {"emptied", "", platform::FileChange::Emptied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("trades.csv", c.now);
    EXPECT_EQ(platform::compareWithDisk(written), c.change);
  }
  fs::remove(file);
  EXPECT_EQ(platform::compareWithDisk(written), platform::FileChange::Emptied);
  // A last line without its line break that is carried on changes that line.
  const platform::FileFingerprint open = *platform::fingerprintFile(write("open.csv", "1\r\n2"));
  write("open.csv", "1\r\n25\r\n");
  EXPECT_EQ(platform::compareWithDisk(open), platform::FileChange::Replaced);
}

// Another program writes to the file while the new content is made: the hook runs where the
// save has its content complete and is about to replace the file, so the race happens every run.
TEST_F(AtomicFileTest, WhatAnotherProgramWroteWhileTheSaveRanIsNeverLostUnseen) {
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "names swapped at once" : "a file system that cannot swap names");
    platform::useFileSystemFeatures(exchange, true);
    struct Case {
      const char* what;
      std::string outside;  // appended by the hook; empty: written anew with "rewritten"; "rm": removed
      bool kept;
      bool goneAtStart = false;  // removed before the save began, so there was nothing to replace then
    } cases[] = {
        {"appended, kept in a copy", "3\r\n", true},
        {"written anew, kept in a copy", "", true},
        {"nothing written meanwhile", "-", false},
        {"removed, then written anew while the save ran", "", true, true},
        {"removed while the save ran: nothing to keep", "rm", false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string file = write("trades.csv", "1\r\n2\r\n");
      platform::ReplaceCheck check = platform::ReplaceCheck();
      check.expected = *platform::fingerprintFile(file);
      check.nameCopy = [this] { return path("kept.csv"); };
      if (c.goneAtStart) fs::remove(file);
      std::string before;
      platform::setBeforeReplaceHook([&](const std::string& target) {
        EXPECT_EQ(target, file);
        if (c.outside == "-") return;
        if (c.outside == "rm") {
          fs::remove(target);
          return;
        }
        if (c.outside.empty())
          std::ofstream(target, std::ios::binary) << "rewritten";
        else
          std::ofstream(target, std::ios::binary | std::ios::app) << c.outside;
        before = contents(target);
      });
      const platform::ReplaceOutcome out = platform::writeFileAtomically(file, std::string_view("ours\r\n"), check);
      platform::setBeforeReplaceHook({});
      EXPECT_EQ(contents(file), "ours\r\n");
      EXPECT_EQ(out.changed, c.kept);
      EXPECT_EQ(out.keptAs, c.kept ? path("kept.csv") : std::string());
      if (c.kept) {
        EXPECT_EQ(contents(path("kept.csv")), before);
      }
      EXPECT_EQ(names(), c.kept ? (std::vector<std::string>{"kept.csv", "trades.csv"})
                                : std::vector<std::string>{"trades.csv"});
      for (const auto& e : fs::directory_iterator(m_dir)) fs::remove(e.path());
    }
  }
  platform::useFileSystemFeatures(true, true);
}

TEST_F(AtomicFileTest, ACopyAskedForIsMadeOnlyWhenTheFileIsReplaced) {
  const std::string file = write("doc.qvx", "theirs");
  platform::ReplaceCheck check = platform::ReplaceCheck();
  check.expected = *platform::fingerprintFile(file);
  check.keepAs = path("doc_copy.qvx");
  // Written to meanwhile: the copy holds that too.
  platform::setBeforeReplaceHook([&](const std::string& target) { std::ofstream(target, std::ios::app) << "+more"; });
  const platform::ReplaceOutcome out = platform::writeFileAtomically(file, std::string_view("ours"), check);
  platform::setBeforeReplaceHook({});
  EXPECT_EQ(out.keptAs, path("doc_copy.qvx"));
  EXPECT_EQ(contents(file), "ours");
  EXPECT_EQ(contents(path("doc_copy.qvx")), "theirs+more");
  // A copy that cannot be made leaves the file as it is, and says why.
  check.expected = *platform::fingerprintFile(file);
  check.keepAs = path("gone/doc_copy.qvx");
  try {
    platform::writeFileAtomically(file, std::string_view("lost"), check);
    ADD_FAILURE() << "replaced without its copy";
  } catch (const platform::CopyNotKept& e) {
    EXPECT_EQ(e.reason(), "No such file or directory");
    EXPECT_EQ(e.copy(), path("gone/doc_copy.qvx"));
  }
  EXPECT_EQ(contents(file), "ours");
  EXPECT_EQ(names(), (std::vector<std::string>{"doc.qvx", "doc_copy.qvx"}));
  // A save refused before the replace makes no copy.
  ::chmod(file.c_str(), 0444);
  check.expected = *platform::fingerprintFile(file);
  check.keepAs = path("second_copy.qvx");
  EXPECT_THROW(platform::writeFileAtomically(file, std::string_view("again"), check), platform::FileWriteError);
  EXPECT_EQ(names(), (std::vector<std::string>{"doc.qvx", "doc_copy.qvx"}));
}

TEST_F(AtomicFileTest, NamesAreCutToFitOnAWholeCharacter) {
  const std::string euro = "\xE2\x82\xAC";
  EXPECT_EQ(platform::fitFileName("short", 30), "short");
  EXPECT_EQ(platform::fitFileName(std::string(300, 'a'), 30), std::string(225, 'a'));
  std::string euros;
  while (euros.size() < 300) euros += euro;
  const std::string cut = platform::fitFileName(euros, 30);
  EXPECT_LE(cut.size(), 225u);
  EXPECT_EQ(cut.size() % 3, 0u);
}

// Another program puts a whole new file in place by a rename after the save's last look, in the
// instant before its own replace: the hook runs in that instant on every run.
TEST_F(AtomicFileTest, AFileRenamedIntoPlaceInTheInstantBeforeTheReplaceIsComparedToo) {
  const std::string read = "1\r\n2\r\n";
  struct Case {
    const char* what;
    std::string theirs;  // what the other program renames into place
    bool kept;           // else it is gone: it held nothing the save did not
  } cases[] = {
      {"the list with a line more", read + "3\r\n", true},
      {"another list", "1\r\n4\r\n", true},
      {"the same list", read, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = write("doc.qvx", read);
    platform::ReplaceCheck check;
    check.expected = *platform::fingerprintFile(file);
    check.nameCopy = [this] { return path("kept.qvx"); };
    platform::setAfterLastLookHook([&](const std::string& target) { fs::rename(write("other.tmp", c.theirs), target); });
    const platform::ReplaceOutcome out = platform::writeFileAtomically(file, std::string_view("ours\r\n"), check);
    platform::setAfterLastLookHook({});
    EXPECT_EQ(contents(file), "ours\r\n");
    EXPECT_EQ(out.changed, c.kept);
    if (c.kept) {
      EXPECT_EQ(contents(path("kept.qvx")), c.theirs);
    }
    EXPECT_EQ(names(), c.kept ? (std::vector<std::string>{"doc.qvx", "kept.qvx"}) : std::vector<std::string>{"doc.qvx"});
    for (const auto& e : fs::directory_iterator(m_dir)) fs::remove(e.path());
  }
}
