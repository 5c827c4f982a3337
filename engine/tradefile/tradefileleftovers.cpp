// What stopped saves of a trade file left beside it, kept where it may hold a trade the file
// lacks: members of TradeFile (engine/tradefile/tradefile.h).
#include "engine/tradefile/tradefile.h"
#include "engine/tradefile/copiesbeside.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/forwardingui.h"
#include "platform/uiservices.h"

namespace fs = std::filesystem;
using platform::MessageButtons;
using platform::MessageIcon;

namespace {

// The records of the trade file at `path` in the layout, each as QVX writes it; nothing when it
// cannot be read, or when `progress` answered false.
std::optional<std::vector<std::string>> recordLines(const TradeFileSource& source, const std::string& path,
                                                    const ReadProgress& progress = {}) {
  TradeRecordsOptions options(source.lcid);
  options.progress = progress;
  const TradeRecords file = ReadTradeFileRecords(path, source.layout, options);
  if (file.result != 1) return std::nullopt;
  TradeFileFormat layout = source.layout;
  layout.m_skipLines = 0;
  const std::string text = BuildTradeFileText(file.trades, layout, source.lcid);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// `held`'s records that are not among `from`'s (each as often as it stands beyond `from`'s).
std::vector<std::string> recordsMissingFrom(const std::vector<std::string>& held, const std::vector<std::string>& from) {
  std::multiset<std::string> have(from.begin(), from.end());
  std::vector<std::string> missing;
  for (const std::string& line : held) {
    const auto at = have.find(line);
    if (at == have.end())
      missing.push_back(line);
    else
      have.erase(at);
  }
  return missing;
}

// How many of `held`'s records are not among `inFile`'s.
int recordsNotIn(const std::vector<std::string>& held, const std::vector<std::string>& inFile) {
  return static_cast<int>(recordsMissingFrom(held, inFile).size());
}

std::function<int(const char*, const char*)>& leftoverRename() {
  static std::function<int(const char*, const char*)> rename;
  return rename;
}

int renameLeftover(const std::string& from, const std::string& to) {
  if (leftoverRename()) return leftoverRename()(from.c_str(), to.c_str());
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Where a leftover stands, for a user to find it: its folder in full, and its name, which begins
// with a dot, as a file that file managers and `ls` hide until asked to show hidden files.
std::string leftoverPlaceText(const std::string& leftover) {
  std::error_code ec;
  fs::path at = fs::absolute(fs::path(leftover), ec);
  if (ec) at = fs::path(leftover);
  at = at.lexically_normal();
  const std::string name = at.filename().string();
  return std::string(!name.empty() && name[0] == '.' ? "the hidden file " : "the file ") + name + " in the folder " +
         at.parent_path().string();
}

std::string recordsText(int count) { return std::to_string(count) + (count == 1 ? " record" : " records"); }

// The name an unfinished save is kept under: the copies' name with ".unfinished" before the
// extension, so that it is never taken for a copy of the document's trades.
std::string UnfinishedSaveNameFor(const std::string& path) {
  fs::path name(BackupNameFor(path));
  const std::string extension = name.extension().string();
  name.replace_extension(".unfinished" + extension);
  return name.string();
}

}  // namespace

// A file a stopped save left beside the data source (the file a swap took off the name, or the
// new content not yet in place) goes only where each of its records is in the file; otherwise it
// is kept, under a name of its own or where it is, and the user is told.
void TradeFile::KeepWhatStoppedSavesLeft(const TradeFileSource& source) {
  const std::string& path = source.path;
  // A copy of a write whose save never swapped goes while its temporary still tells so.
  SettleCopiesOfWrites(path);
  // Two names of one file (a second name of the old file and the swapped-out temporary) are kept once.
  std::set<std::pair<dev_t, ino_t>> kept;
  std::optional<std::optional<std::vector<std::string>>> inFile;
  platform::forEachStaleTemporary(path, [&](const std::string& stale) {
    struct stat st {};
    if (::stat(stale.c_str(), &st) != 0) return;
    if (kept.count({st.st_dev, st.st_ino}) != 0 || TradeFileHoldsNoText(stale)) {
      ::unlink(stale.c_str());
      return;
    }
    // The data source is read once, for the first file left that holds anything.
    if (!inFile) inFile = recordLines(source, path);
    const std::optional<std::vector<std::string>> held = recordLines(source, stale);
    const int missing = *inFile && held ? recordsNotIn(*held, **inFile) : -1;
    if (missing == 0) {
      ::unlink(stale.c_str());
      return;
    }
    const std::string heldText = held ? "holds " + recordsText(static_cast<int>(held->size())) : "cannot be read";
    const std::string against = *inFile ? ", " + (missing > 0 ? std::to_string(missing) : std::string("some")) +
                                              " of them not in the file, which holds " +
                                              recordsText(static_cast<int>((*inFile)->size()))
                                        : "";
    const std::string copy = UnfinishedSaveNameFor(path);
    std::string where;
    if (const int err = renameLeftover(stale, copy); err == 0) {
      kept.insert({st.st_dev, st.st_ino});
      where = "It is kept in " + copy + ".";
    } else {
      // What cannot be renamed stays as it is: removing it could lose the only record of a trade.
      where = "It could not be renamed (" + std::string(std::strerror(err)) + ") and stays where it is: " +
              leftoverPlaceText(stale) + ".";
    }
    platform::ui().showMessage("A save of " + path + " was stopped before it ended. The unfinished save " + heldText +
                                   against + ". " + where +
                                   " It is not a copy of the document's trades to go on from: take from it what "
                                   "you need.",
                               MessageButtons::Ok, MessageIcon::Warning);
  });
}

void TradeFile::SetLeftoverRenameForTests(std::function<int(const char*, const char*)> rename) {
  leftoverRename() = std::move(rename);
}
