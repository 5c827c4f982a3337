/*
 * Finds where a file named in a document is now, starting from the stored path. The search tries
 * that path and the document's folder, then walks whole folder trees taken from the environment
 * and the user's desktop settings. One SearchContext goes through the recursion and carries the
 * time budget and the trees already done, so overlapping trees are not walked twice. Names are
 * compared by decoded characters, with an exact spelling preferred. The search functions change
 * their path, folder and name arguments only on success, so a caller can go on using them after a
 * 0.
 */
#include "engine/model/movedfile.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/atomicfile.h"

namespace fs = std::filesystem;

namespace {

// Decodes one UTF-8 code point, folding ASCII and Latin-1 capitals to small letters. Bytes
// that are not UTF-8 compare as themselves.
char32_t nextFolded(const std::string& s, std::size_t& i) {
  unsigned char b0 = static_cast<unsigned char>(s[i]);
  char32_t c = b0;
  int extra = 0;
  // Bytes 0x80 to 0xC1 and 0xF5 upward start no sequence here; extra stays 0 and they are marked
  // as stray bytes below.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    c = b0 & 0x07;
  }
  // A sequence cut off by the end of the string fails this test, and its lead byte is taken as a
  // stray byte.
  if (extra > 0 && i + extra < s.size()) {
    bool ok = true;
    char32_t cp = c;
    for (int k = 1; k <= extra; ++k) {
      unsigned char b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
    }
    if (ok) {
      i += extra + 1;
      c = cp;
    } else {
      ++i;
      c = 0x110000 + b0;  // a stray byte, kept apart from every character
    }
  } else {
    ++i;
    if (b0 >= 0x80) c = 0x110000 + b0;
  }
  if (c >= 'A' && c <= 'Z') return c + 32;
  // Capitals and small letters lie 32 apart here too: U+00C9 becomes U+00E9. U+00D7 is the
  // multiplication sign, and adding 32 would make it equal to the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Looks at the entry itself and not at a link's target, so a dangling link exists. An error counts
// as not existing.
bool entryExists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// State of one search. It holds a reference to the caller's settings, which must outlive it.
struct SearchContext {
  const MovedFileSearch& search;
  MovedFileSearch::Clock::time_point start;
  std::vector<std::string> completedTrees;  // trees already searched in full

  bool timeIsUp() const { return search.now() - start > search.timeBudget; }
  bool alreadySearched(const std::string& folder) const {
    for (const std::string& done : completedTrees) {
      if (folder == done) return true;
      // The character after the prefix must be a separator: "/home/a" covers "/home/a/b" but not
      // "/home/ab". The root "/" already ends with one.
      if (folder.size() > done.size() && folder.compare(0, done.size(), done) == 0 &&
          (done.back() == '/' || folder[done.size()] == '/'))
        return true;
    }
    return false;
  }
};

// The name of an entry of `folder` matching `fileName`: the exact spelling when present,
// else the first entry equal without regard to case.
std::optional<std::string> findNameInFolder(const std::string& folder, const std::string& fileName,
                                            std::vector<std::string>* subfolders) {
  std::optional<std::string> match;
  // Tested before the listing, so that an entry differing only in case cannot win by being listed
  // first.
  if (entryExists(fs::path(AppendPath(folder, fileName)))) match = fileName;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), fs::directory_options::skip_permission_denied, ec);
  if (ec) return match;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    std::string name = entry.path().filename().string();
    if (!match && SameFileNameIgnoringCase(name, fileName)) {
      match = name;
      // With subfolders wanted the loop has to run on, as the rest of the listing may hold more of
      // them.
      if (!subfolders) break;
    }
    if (subfolders) {
      std::error_code sec;
      // Symbolic links are not followed: a link to a folder could lead back into the tree.
      if (entry.is_directory(sec) && !entry.is_symlink(sec)) subfolders->push_back(entry.path().string());
    }
  }
  return match;
}

// Looks at a folder's own entries before going down into its subfolders. The result 0 stands for
// both "not found" and "out of time"; callers tell them apart with timeIsUp. The budget is checked
// between folders, so listing a large one can overrun it.
int searchTree(std::string& fileName, std::string& folder, SearchContext& ctx) {
  if (ctx.timeIsUp()) return 0;
  std::vector<std::string> subfolders;
  if (std::optional<std::string> name = findNameInFolder(folder, fileName, &subfolders)) {
    fileName = *name;
    return 1;
  }
  for (const std::string& sub : subfolders) {
    if (ctx.alreadySearched(sub)) continue;
    std::string found = sub;
    std::string name = fileName;
    if (searchTree(name, found, ctx) == 1) {
      folder = found;
      fileName = name;
      return 1;
    }
    if (ctx.timeIsUp()) return 0;
  }
  return 0;
}

// Resolves links where it can, so that a root reached through a link has the same text as the real
// folder. alreadySearched compares text and relies on this, and on there being no trailing '/'.
std::string lexicallyClean(const std::string& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) p = fs::path(folder).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Reads a line such as XDG_DESKTOP_DIR="$HOME/Desktop"; with home "/home/u" the result is
// "/home/u/Desktop". The first line with the key decides. A missing file, a missing key or a value
// that is not absolute gives nullopt, and the caller falls back.
std::optional<std::string> userDirFromConfig(const std::string& configHome, const std::string& home,
                                             const std::string& key) {
  std::ifstream in(AppendPath(configHome, "user-dirs.dirs"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.compare(0, 5, "$HOME") == 0) {
      if (home.empty()) return std::nullopt;
      value = home + value.substr(5);
    }
    if (value.empty() || value.front() != '/') return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

EnvironmentLookup SystemEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    // Copied, because a later change to the environment may overwrite the text getenv points to.
    return std::string(v);
  };
}

namespace {

// Absolute paths; an empty string means the folder is not known.
struct UserFolders {
  std::string home, desktop, documents, data, config;
};

UserFolders userFolders(const EnvironmentLookup& env) {
  // An empty or relative value is treated as if the variable were not set.
  auto absoluteVar = [&](const std::string& name) -> std::optional<std::string> {
    std::optional<std::string> v = env(name);
    if (v && !v->empty() && v->front() == '/') return v;
    return std::nullopt;
  };
  const std::string home = absoluteVar("HOME").value_or("");
  std::string configHome = absoluteVar("XDG_CONFIG_HOME").value_or(home.empty() ? "" : home + "/.config");
  std::string dataHome = absoluteVar("XDG_DATA_HOME").value_or(home.empty() ? "" : home + "/.local/share");

  // The environment wins over user-dirs.dirs, which wins over the usual folder below home. It
  // reads configHome, so that must be settled first.
  auto userDir = [&](const std::string& key, const char* fallback) -> std::string {
    if (std::optional<std::string> v = absoluteVar(key)) return *v;
    if (!configHome.empty())
      if (std::optional<std::string> v = userDirFromConfig(configHome, home, key)) return *v;
    return home.empty() ? "" : home + "/" + fallback;
  };
  return {home, userDir("XDG_DESKTOP_DIR", "Desktop"), userDir("XDG_DOCUMENTS_DIR", "Documents"), dataHome,
          configHome};
}

}  // namespace

std::string UserDocumentsFolder(const EnvironmentLookup& env) {
  const UserFolders f = userFolders(env);
  std::error_code ec;
  if (!f.documents.empty() && fs::is_directory(f.documents, ec)) return f.documents;
  return f.home;
}

std::vector<std::string> StandardSearchFolders(const EnvironmentLookup& env) {
  const UserFolders f = userFolders(env);
  const std::string& home = f.home;

  std::vector<std::string> folders;
  auto add = [&](const std::string& f) {
    if (f.empty()) return;
    // Normalised as text only, so that two spellings of one folder are recognised as duplicates;
    // links are resolved later, in FindMovedFile.
    std::string clean = fs::path(f).lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    // A user folder set to home itself means "not configured"; home comes last anyway.
    if (!home.empty() && clean == fs::path(home).lexically_normal().string() && f != home) return;
    for (const std::string& existing : folders)
      if (existing == clean) return;
    folders.push_back(clean);
  };
  add(f.desktop);
  add(f.documents);
  add(f.data);
  add(f.config);
  // Added last because its tree usually contains the others: they are searched first and skipped
  // when home is walked.
  add(home);
  return folders;
}

std::string StoredPathFileName(const std::string& storedPath) {
  std::size_t slash = storedPath.find_last_of("\\/");
  return slash == std::string::npos ? storedPath : storedPath.substr(slash + 1);
}

std::string AppendPath(const std::string& folder, const std::string& name) {
  // A '/' put before the name here would turn a relative name into an absolute path.
  if (folder.empty()) return name;
  if (folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

bool SameFileNameIgnoringCase(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (nextFolded(a, i) != nextFolded(b, j)) return false;
  // Both must be used up, or "a.txt" would equal "a.txt.bak".
  return i == a.size() && j == b.size();
}

int SearchFolderForFile(std::string& fileName, std::string& folder, MovedFileSearch::Clock::time_point start,
                        const MovedFileSearch& search) {
  // The caller's start time lets several calls share one budget. Only the clock and the budget of
  // `search` are used, not its folders.
  SearchContext ctx{search, start, {}};
  std::string name = fileName;
  std::string found = folder;
  if (searchTree(name, found, ctx) != 1) return 0;
  fileName = name;
  folder = found;
  return 1;
}

int FindMovedFile(std::string& path, const std::string& documentFolder, const MovedFileSearch& search) {
  // Taken before any disk access, so that slow lookups in the document's folder count against the
  // budget too.
  const MovedFileSearch::Clock::time_point start = search.now();
  if (path.empty()) return 0;
  const fs::path stored(path);
  // A relative name is kept relative to the document, not to the folder the program was started
  // in: a same-named file there is another system's trades.
  const bool relative = stored.is_relative();
  const bool existsAsGiven = entryExists(stored);
  if (existsAsGiven && !relative) return 1;

  if (relative && !documentFolder.empty()) {
    const std::string besideDocument = AppendPath(documentFolder, path);
    if (entryExists(fs::path(besideDocument))) {
      std::error_code ec;
      // If both names reach the same file, the path keeps its stored spelling. An error in the
      // comparison counts as different files.
      if (!(existsAsGiven && fs::equivalent(stored, fs::path(besideDocument), ec))) path = besideDocument;
      return 1;
    }
  }

  const std::string fileName = StoredPathFileName(path);
  // A path ending in a separator, "." or ".." gives no name to search for, so only its existence
  // can answer.
  if (fileName.empty() || fileName == "." || fileName == "..") return existsAsGiven ? 1 : 0;

  if (!documentFolder.empty()) {
    // Without a subfolder list only the document's own folder is looked at. On a POSIX system
    // "C:\Trades\es.txt" counts as relative and is found here as "es.txt".
    if (std::optional<std::string> name = findNameInFolder(documentFolder, fileName, nullptr)) {
      path = AppendPath(documentFolder, *name);
      return 1;
    }
  }
  if (existsAsGiven) return 1;

  SearchContext ctx{search, start, {}};
  for (const std::string& root : search.folders) {
    if (ctx.timeIsUp()) return 0;
    std::string folder = lexicallyClean(root);
    // Skips a root lying inside a tree already walked.
    if (folder.empty() || ctx.alreadySearched(folder)) continue;
    std::string name = fileName;
    if (searchTree(name, folder, ctx) == 1) {
      path = AppendPath(folder, name);
      return 1;
    }
    // searchTree left `folder` at the root, as it found nothing. After a time-out the tree is not
    // complete, but the check at the top of the loop then ends the search.
    ctx.completedTrees.push_back(folder);
  }
  return 0;
}

int FindMovedFile(std::string& path, const std::string& documentFolder) {
  MovedFileSearch search;
  search.folders = StandardSearchFolders();
  return FindMovedFile(path, documentFolder, search);
}

std::string DocumentFolder(const std::string& documentPath) {
  const std::string real = platform::resolveFileLinks(documentPath);
  const auto cut = real.find_last_of("/\\");
  // Keeping the separator makes "/x" give "/" and not an empty string, which would mean that there
  // is no folder.
  return cut == std::string::npos ? std::string() : real.substr(0, cut + 1);
}

bool UsablePath(const std::string& path) { return !path.empty() && path.find('\0') == std::string::npos; }
