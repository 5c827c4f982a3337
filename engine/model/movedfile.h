#pragma once
// Finding a file that a document names by a path that no longer exists, for example after
// the document and its trade file were copied to another machine.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct MovedFileSearch {
  using Clock = std::chrono::steady_clock;

  // Folder trees searched after the document's folder, in order.
  std::vector<std::string> folders;
  // One budget for the whole search; every folder entered after it has run out is left at once.
  Clock::duration timeBudget = std::chrono::seconds(30);
  // The clock that measures the budget (tests replace it).
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// Reads an environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvironmentLookup SystemEnvironment();

// The user's folders in search order: Desktop and Documents (XDG_DESKTOP_DIR and
// XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs), the data folder
// (XDG_DATA_HOME, ~/.local/share), the config folder (XDG_CONFIG_HOME, ~/.config) and home.
std::vector<std::string> StandardSearchFolders(const EnvironmentLookup& env = SystemEnvironment());

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents) when it exists, else home;
// empty when neither is known.
std::string UserDocumentsFolder(const EnvironmentLookup& env = SystemEnvironment());

// The file name of a stored path: the text after its last '\' or '/'.
std::string StoredPathFileName(const std::string& storedPath);

// When nothing exists at `path`, looks for an entry of the same name (without regard to case)
// in `documentFolder`, then in each tree of `search.folders`, depth first, without following
// symbolic links to folders. Returns 1 and rewrites `path` to the entry found, or 0 and leaves
// `path` unchanged. An absolute path that exists returns 1 at once; a relative one is looked for
// in `documentFolder` first (as given, then by its name) and only then taken as it stands.
int FindMovedFile(std::string& path, const std::string& documentFolder, const MovedFileSearch& search);
int FindMovedFile(std::string& path, const std::string& documentFolder);

// Searches the tree at `folder` for `fileName`. Returns 1 and sets `folder` to the folder
// holding it and `fileName` to the entry's name as the file system spells it, or 0 (not found,
// or the budget started at `start` has run out) and leaves both unchanged.
int SearchFolderForFile(std::string& fileName, std::string& folder, MovedFileSearch::Clock::time_point start,
                        const MovedFileSearch& search);

// The folder of the document file itself (a document opened through a symbolic link lives
// where the link points), up to and including its last separator; empty without one. The files
// a document names are looked for there.
std::string DocumentFolder(const std::string& documentPath);

// A stored path can name a file at all: not empty and without a NUL character, which the
// file system would take as the end of a different, shorter path.
bool UsablePath(const std::string& path);

// Joins a folder and a name with '/' unless the folder already ends with a separator.
std::string AppendPath(const std::string& folder, const std::string& name);

// Names equal without regard to case (ASCII and Latin-1 letters).
bool SameFileNameIgnoringCase(const std::string& a, const std::string& b);
