#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "engine/model/movedfile.h"

namespace fs = std::filesystem;

namespace {

class MovedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    m_root = fs::temp_directory_path() / ("qvx-moved-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(m_root);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  std::string dir(const std::string& rel) {
    fs::create_directories(m_root / rel);
    return (m_root / rel).string();
  }
  std::string file(const std::string& rel) {
    fs::path p = m_root / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "ES,1\r\n";
    return p.string();
  }
  MovedFileSearch search(std::vector<std::string> folders) {
    MovedFileSearch s;
    s.folders = std::move(folders);
    return s;
  }

  fs::path m_root;
};

}  // namespace

TEST_F(MovedFileTest, ExistingPathIsKept) {
  std::string path = file("docs/trades.csv");
  const std::string stored = path;
  EXPECT_EQ(FindMovedFile(path, dir("elsewhere"), search({dir("other")})), 1);
  EXPECT_EQ(path, stored);
}

TEST_F(MovedFileTest, StoredWindowsPathFoundBesideDocumentWithoutRegardToCase) {
  const std::string doc = dir("moved");
  file("moved/Trades.CSV");
  file("standard/trades.csv");
  std::string path = "C:\\Users\\trader\\My Documents\\trades.csv";
  EXPECT_EQ(FindMovedFile(path, doc + "/", search({dir("standard")})), 1);
  EXPECT_EQ(path, doc + "/Trades.CSV");

  std::string mixed = "D:/data\\old/trades.csv";
  EXPECT_EQ(StoredPathFileName(mixed), "trades.csv");
  EXPECT_TRUE(SameFileNameIgnoringCase("\xC3\x84pfel.csv", "\xC3\xA4PFEL.CSV"));  // Latin-1 letters fold
  EXPECT_FALSE(SameFileNameIgnoringCase("trades.csv", "trades.csv2"));
}

// A document names its trade file without a folder so that it finds the file beside itself
// wherever the folder is copied; a file of the same name in the folder the program was started
// from holds another system's trades.
TEST_F(MovedFileTest, RelativeNameIsTheFileBesideTheDocumentNotTheWorkingFolders) {
  struct RestoreWorkingFolder {
    fs::path before = fs::current_path();
    ~RestoreWorkingFolder() { fs::current_path(before); }
  } restore;
  fs::current_path(dir("shell"));
  file("shell/trades.csv");
  file("shell/data/trades.csv");
  const std::string doc = dir("doc");
  file("doc/trades.csv");
  file("doc/data/trades.csv");

  struct Case {
    std::string stored, found;
  } cases[] = {
      {"trades.csv", doc + "/trades.csv"},
      {"data/trades.csv", doc + "/data/trades.csv"},
  };
  for (const Case& c : cases) {
    std::string path = c.stored;
    EXPECT_EQ(FindMovedFile(path, doc + "/", search({})), 1) << c.stored;
    EXPECT_EQ(path, c.found) << c.stored;
  }

  // Started in the document's own folder, the stored name is kept as it is.
  fs::current_path(doc);
  std::string path = "trades.csv";
  EXPECT_EQ(FindMovedFile(path, doc + "/", search({})), 1);
  EXPECT_EQ(path, "trades.csv");

  // Not beside the document, the working folder's file is still found, as before.
  fs::current_path(m_root / "shell");
  std::string onlyHere = "data/trades.csv";
  EXPECT_EQ(FindMovedFile(onlyHere, dir("empty") + "/", search({})), 1);
  EXPECT_EQ(onlyHere, "data/trades.csv");
}

TEST_F(MovedFileTest, StandardFoldersInOrderDepthFirst) {
  file("first/a/b/trades.csv");
  file("second/trades.csv");
  std::string path = "/gone/trades.csv";
  EXPECT_EQ(FindMovedFile(path, dir("doc"), search({dir("empty"), dir("first"), dir("second")})), 1);
  EXPECT_EQ(path, (m_root / "first/a/b/trades.csv").string());

  // A folder with the wanted name counts as found, as the existence test cannot tell them apart.
  dir("third/x/report.qvx");
  std::string folderNamed = "report.qvx";
  EXPECT_EQ(FindMovedFile(folderNamed, "", search({dir("third")})), 1);
  EXPECT_EQ(folderNamed, (m_root / "third/x/report.qvx").string());

  std::string missing = "/gone/none.csv";
  EXPECT_EQ(FindMovedFile(missing, dir("doc"), search({dir("first"), (m_root / "no-such").string()})), 0);
  EXPECT_EQ(missing, "/gone/none.csv");
}

TEST_F(MovedFileTest, SymlinkedFoldersAreNotFollowed) {
  file("outside/trades.csv");
  const std::string tree = dir("tree");
  fs::create_directory_symlink(m_root / "outside", m_root / "tree/link");
  fs::create_directory_symlink(m_root / "tree", m_root / "tree/loop");  // would cycle if followed
  std::string path = "trades.csv";
  EXPECT_EQ(FindMovedFile(path, "", search({tree})), 0);
  // A root given as a link is searched: it is where the user's folder is.
  fs::create_directory_symlink(m_root / "outside", m_root / "rootlink");
  EXPECT_EQ(FindMovedFile(path, "", search({(m_root / "rootlink").string()})), 1);
}

TEST_F(MovedFileTest, OneTimeBudgetForTheWholeSearch) {
  file("late/trades.csv");
  MovedFileSearch s = search({dir("early/a/b"), dir("late")});
  // A clock that moves 20 seconds each time it is read runs out of the 30-second budget
  // before the tree that holds the file is reached.
  auto t = MovedFileSearch::Clock::time_point{};
  s.now = [&t] { return t += std::chrono::seconds(20); };
  std::string path = "trades.csv";
  EXPECT_EQ(FindMovedFile(path, "", s), 0);
  EXPECT_EQ(path, "trades.csv");

  s.now = [] { return MovedFileSearch::Clock::time_point{}; };
  EXPECT_EQ(FindMovedFile(path, "", s), 1);
}

TEST_F(MovedFileTest, StandardFoldersFromEnvironment) {
  const std::string home = dir("home");
  std::map<std::string, std::string> vars = {{"HOME", home}};
  auto env = [&vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(StandardSearchFolders(env),
            (std::vector<std::string>{home + "/Desktop", home + "/Documents", home + "/.local/share",
                                      home + "/.config", home}));

  // user-dirs.dirs names the folders; a folder set to home itself means none.
  const std::string config = dir("cfg");
  std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                               "XDG_DESKTOP_DIR=\"$HOME/\"\n"
                                               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  vars["XDG_CONFIG_HOME"] = config;
  vars["XDG_DATA_HOME"] = "relative/ignored";
  EXPECT_EQ(StandardSearchFolders(env),
            (std::vector<std::string>{home + "/Dokumente", home + "/.local/share", config, home}));

  vars["XDG_DESKTOP_DIR"] = "/srv/desk";
  EXPECT_EQ(StandardSearchFolders(env).front(), "/srv/desk");
  vars.clear();
  EXPECT_TRUE(StandardSearchFolders(env).empty());
}

TEST_F(MovedFileTest, HomeIsSearchedAfterTheFoldersInsideIt) {
  const std::string home = dir("home");
  file("home/Documents/keep/notes.txt");
  file("home/projects/trades.csv");
  std::string path = "trades.csv";
  EXPECT_EQ(FindMovedFile(path, "", search({home + "/Documents", home})), 1);
  EXPECT_EQ(path, home + "/projects/trades.csv");
}
