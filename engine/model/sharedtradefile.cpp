#include "engine/model/sharedtradefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/calc/marketsystem.h"
#include "engine/model/datasourcefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/forwardingui.h"
#include "platform/uiservices.h"

namespace fs = std::filesystem;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

// A file of the given bytes in the temporary folder, removed with this object; no path when
// it could not be made.
class TemporaryTradeFile {
 public:
  explicit TemporaryTradeFile(const std::uint8_t* bytes, std::size_t count) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    // ".txt": the reader takes it as delimited text, never as XML.
    std::string name = ((ec ? std::filesystem::path("/tmp") : folder) / "qvx-appended-XXXXXX.txt").string();
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) return;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < count) {
      const ssize_t n = ::write(fd, bytes + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    m_path = name;
    if (!ok) remove();
  }
  ~TemporaryTradeFile() { remove(); }
  TemporaryTradeFile(const TemporaryTradeFile&) = delete;
  TemporaryTradeFile& operator=(const TemporaryTradeFile&) = delete;
  const std::string& path() const { return m_path; }

 private:
  void remove() {
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
  }
  std::string m_path;
};

bool Knows(const MarketSystem& system) {
  return system.DataSource().seen.known() && platform::samePath(system.DataSource().seen.path, system.DataSource().path);
}

}  // namespace

int ReadDataSourceFile(MarketSystem& system, const std::string& path, const TradeFileFormat& format, int replace,
                       int quiet, const ReadProgress& progress) {
  platform::FileFingerprint readAs;
  const int read = ReadTradesFile(system, path, format, replace, quiet, &readAs, progress);
  if (read == 1) {
    system.DataSource().seen = readAs;
    // The trades now are the file's: nothing was agreed about writing over it.
    system.DataSource().overwrite = {};
    // Edits saved beside the file while another program was writing it are not in it.
    std::string& beside = system.DataSource().editsBeside;
    if (!beside.empty() && platform::samePath(path, system.DataSource().path)) {
      platform::ui().showMessage("The trades were read again from " + path + ", which does not hold the changes saved "
                                 "beside it while another program was writing it. They are in " + beside + ".",
                                 MessageButtons::Ok, MessageIcon::Information);
      beside.clear();
    }
  }
  return read;
}

bool SaveWritesDataSource(const MarketSystem& system) {
  return !system.m_info.isCombined && system.DataSource().tradesInFile == 1 && system.DataSource().dirty != 0 &&
         TradeFileExtension(system.DataSource().path) != "xml";
}

platform::FileChange DataSourceChange(const MarketSystem& system) {
  if (!Knows(system)) return platform::FileChange::Unchanged;
  const platform::FileChange change = platform::compareWithDisk(system.DataSource().seen);
  // A byte-order mark and blank lines hold no trade: writing over them loses nothing, as over an
  // empty file.
  if (change != platform::FileChange::Unchanged && change != platform::FileChange::Emptied &&
      TradeFileHoldsNoText(system.DataSource().path))
    return platform::FileChange::Emptied;
  return change;
}

bool AcceptDataSourceAsIs(MarketSystem& system) {
  std::optional<platform::FileFingerprint> now = platform::fingerprintFile(system.DataSource().path);
  if (!now) return false;
  system.DataSource().seen = *now;
  return true;
}

int ReadAppendedTrades(MarketSystem& system) {
  if (!Knows(system)) return 0;
  const platform::FileFingerprint seen = system.DataSource().seen;
  // One look gives both the new lines and the fingerprint they are settled under, so that lines
  // added meanwhile come up at the next save rather than twice or never. A last line another
  // program is still writing is left for then too: only whole lines are taken.
  platform::FileSnapshot snapshot;
  if (platform::takeFileSnapshot(seen.path, kMaxTradeFileBytes, snapshot) != platform::SnapshotResult::Taken) return 0;
  std::vector<std::uint8_t>& bytes = snapshot.bytes;
  if (bytes.size() < seen.size ||
      platform::continueFingerprintHash(platform::kFingerprintHashStart, bytes.data(), seen.size) != seen.hash)
    return 0;
  const std::size_t whole = std::max<std::size_t>(
      seen.size, BytesBeforeLastLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  // Only part of a line added: the other program is still writing it, and writing over the file
  // now would cut it.
  if (whole == seen.size && bytes.size() > seen.size) return 0;
  bytes.resize(whole);
  const platform::FileFingerprint now =
      platform::fingerprintOfBytes(seen.path, bytes.data(), bytes.size(), snapshot.seen.modifiedNs);
  if (bytes.size() > seen.size) {
    TemporaryTradeFile added(bytes.data() + seen.size, bytes.size() - seen.size);
    if (added.path().empty()) return 0;
    // Header lines stand only at the head of the file.
    TradeFileFormat layout = system.DataSource().format;
    layout.m_skipLines = 0;
    layout.m_linesToSkip = 0;
    if (ReadTradesFile(system, added.path(), layout, 0, 1) != 1) return 0;
  }
  system.DataSource().seen = now;
  system.DataSource().overwrite = {};
  system.DataSource().dirty = 1;
  return 1;
}

bool DataSourceHoldsDocumentTrades(const MarketSystem& system) {
  if (!Knows(system)) return false;
  const platform::FileFingerprint& seen = system.DataSource().seen;
  platform::FileSnapshot snapshot;
  if (platform::takeFileSnapshot(seen.path, kMaxTradeFileBytes, snapshot) != platform::SnapshotResult::Taken)
    return false;
  std::vector<std::uint8_t>& bytes = snapshot.bytes;
  const bool asSeen = bytes.size() >= seen.size && platform::continueFingerprintHash(platform::kFingerprintHashStart,
                                                                                     bytes.data(), seen.size) == seen.hash;
  // A last line still being written is no record yet.
  bytes.resize(asSeen ? seen.size
                      : BytesBeforeLastLine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  TemporaryTradeFile held(bytes.data(), bytes.size());
  if (held.path().empty()) return false;
  MarketSystem file;
  file.m_info.parseLcid = system.m_info.parseLcid;
  const TradeFileFormat& layout = system.DataSource().format;
  {
    std::vector<platform::HeldNotice> notices;
    platform::HeldNotices quiet(notices);
    if (ReadTradesFile(file, held.path(), layout, 1, 1) != 1) return false;
  }
  // Records compare as the file holds them: what the layout cannot carry is no difference.
  return file.m_sequence.m_capacity == system.m_sequence.m_capacity &&
         BuildTradeFileText(file.m_sequence, layout, system.m_info.parseLcid) ==
             BuildTradeFileText(system.m_sequence, layout, system.m_info.parseLcid);
}

// ---------------------------------------------------------------------------------------------
// Whether QVX may write into a trade file, and saving it.

TradeFileLook LookAtTradeFile(const std::string& path) {
  const platform::FileOpeners o = platform::lookAtFileOpeners(path);
  TradeFileLook look;
  look.otherUser = o.regular && !o.ownedByUser;
  if (o.writer.held) {
    // An open that would wait on another program's lease tells that the file is held, not by whom.
    look.access = o.writer.pid > 0 ? TradeFileAccess::WriterSeen : TradeFileAccess::OpenUnseen;
    look.writer = o.writer;
  } else if (!o.regular) {
    look.access = TradeFileAccess::Alone;
  } else if (o.links > 1) {
    look.access = TradeFileAccess::SecondName;
  } else if (o.sharedWithMachines) {
    look.access = TradeFileAccess::OtherMachines;
  } else if (o.leaseGranted) {
    look.byLease = true;
  } else if (o.leaseRefused) {
    // Open somewhere: a reader QVX can see is no writer, and with every process seen nothing else
    // holds it.
    if (o.processesHidden && !o.readerSeen) look.access = TradeFileAccess::OpenUnseen;
  } else if (o.processesHidden) {
    look.access = TradeFileAccess::CannotTell;
  }
  return look;
}

std::string NotWrittenReasonText(const TradeFileLook& look) {
  switch (look.access) {
    case TradeFileAccess::WriterSeen:
      return look.writer.held ? "is " + platform::beingWrittenText(look.writer)
                              : "kept being written by another program while QVX saved it";
    case TradeFileAccess::OpenUnseen: return "is open in a program QVX cannot look at, which may be writing it";
    case TradeFileAccess::SecondName:
      return "has another name (a hard link), under which another program may be writing it";
    case TradeFileAccess::CannotTell:
      return look.otherUser ? "belongs to another user, whose programs QVX cannot see: one of them may be writing it"
                            : "may be open in a program QVX cannot look at, on a file system that cannot tell QVX "
                              "whether it is";
    case TradeFileAccess::OtherMachines:
      return "lies on a file system that other computers share, where QVX cannot tell whether a program is writing it";
    case TradeFileAccess::Alone: break;
  }
  return {};
}

namespace {

// The records of the trade file at `path` in the layout, each as QVX writes it; nothing when it
// cannot be read.
std::optional<std::vector<std::string>> recordLines(const MarketSystem& system, const std::string& path) {
  MarketSystem file;
  file.m_info.parseLcid = system.m_info.parseLcid;
  {
    std::vector<platform::HeldNotice> notices;
    platform::HeldNotices quiet(notices);
    if (ReadTradesFile(file, path, system.DataSource().format, 1, 1) != 1) return std::nullopt;
  }
  TradeFileFormat layout = system.DataSource().format;
  layout.m_skipLines = 0;
  const std::string text = BuildTradeFileText(file.m_sequence, layout, system.m_info.parseLcid);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Whether every record of the trade file at `part` is one of `inFile`'s, the data source's records
// (each as often as it stands there); false when `part` cannot be read.
bool recordsAllIn(const MarketSystem& system, const std::string& part, const std::vector<std::string>& inFile) {
  const std::optional<std::vector<std::string>> held = recordLines(system, part);
  if (!held) return false;
  std::multiset<std::string> have(inFile.begin(), inFile.end());
  return std::all_of(held->begin(), held->end(), [&have](const std::string& line) {
    const auto at = have.find(line);
    if (at == have.end()) return false;
    have.erase(at);
    return true;
  });
}

}  // namespace

// A file a stopped save left beside the data source (the file a replace took off the name, or the
// new content not yet in place) goes only where each of its records is in the file; otherwise it
// is kept under a copy's name, which the user is told.

void KeepWhatStoppedSavesLeft(const MarketSystem& system) {
  const std::string& path = system.DataSource().path;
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
    if (!inFile) inFile = recordLines(system, path);
    const bool allIn = *inFile && recordsAllIn(system, stale, **inFile);
    if (allIn) {
      ::unlink(stale.c_str());
      return;
    }
    const std::string copy = BackupNameFor(path);
    if (::rename(stale.c_str(), copy.c_str()) != 0) return;
    kept.insert({st.st_dev, st.st_ino});
    platform::ui().showMessage("A save of " + path + " was stopped before it ended, and left trades beside it that "
                               "the file does not hold. That file is kept in " + copy + ".",
                               MessageButtons::Ok, MessageIcon::Warning);
  });
}

void TellOfEditsBeside(const MarketSystem& system) {
  const std::string& path = system.DataSource().path;
  std::error_code ec;
  const fs::path file = fs::absolute(fs::path(platform::resolveFileLinks(path)), ec);
  if (ec || !fs::is_regular_file(file, ec)) return;
  const std::string stem = file.stem().string() + "_";
  // The newest copy saved beside the file, named as QVX names them.
  std::string newest;
  fs::file_time_type newestTime{};
  for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (name.compare(0, stem.size(), stem) != 0 || !it->is_regular_file(kind)) continue;
    if (!platform::samePath(CopiedTradeFileOf(it->path().string()), file.string())) continue;
    const fs::file_time_type time = it->last_write_time(kind);
    if (!kind && (newest.empty() || time > newestTime)) {
      newest = it->path().string();
      newestTime = time;
    }
  }
  if (newest.empty()) return;
  const std::optional<std::vector<std::string>> inFile = recordLines(system, path);
  if (!inFile || recordsAllIn(system, newest, *inFile)) return;
  platform::ui().showMessage("The trades are read from " + path + ", which does not hold every trade of " + newest +
                                 ", a copy QVX saved beside it (changes saved there while another program may have "
                                 "been writing the file). To go on from that copy, choose it in Data Source.",
                             MessageButtons::Ok, MessageIcon::Information);
}

namespace {

// Why a trade file was not written, in the system's words, whether writing there was refused
// rather than failed on the way, and whether that was already shown.
struct WriteFailure {
  std::string reason;
  bool accessRefused = true;
  bool shown = false;
};

// The system's reason comes first: it says what a guess at an open or protected file cannot.
void showTradesNotWritten(const std::string& path, const WriteFailure& failure) {
  if (failure.accessRefused)
    platform::ui().showMessage(failure.reason + ". Can't open trades file for writing: " + path + ".");
  else
    platform::ui().showMessage(failure.reason + ". The trades were not written to " + path +
                               "; the file is as it was.");
}

// True when a field after the record's first `columns` holds text. Empty fields there hold
// nothing: the writer itself ends a record with one when its last column has no value.
bool holdsTextPast(const char* separators, const char* record, const char* end, int columns) {
  std::string text;
  for (int k = 0;; ++k) {
    const char* next = TakeFieldBefore(separators, record, end, text);
    if (k >= columns && text.find_first_not_of(" \t\r\n") != std::string::npos) return true;
    if (next == end || next == record) return false;
    record = next;
  }
}

// True when writing the trades over the file in this layout would drop something it holds:
// header lines, columns the program does not read, the second lines of merged records, or
// fields past the layout's columns. Bytes that are no text are kept too; a missing or empty
// file holds nothing.
bool rewriteDropsContent(const std::string& path, const TradeFileFormat& format) {
  platform::FileSnapshot snapshot;
  if (platform::takeFileSnapshot(path, kMaxTradeFileBytes, snapshot) != platform::SnapshotResult::Taken) return false;
  const std::vector<std::uint8_t>& bytes = snapshot.bytes;
  if (bytes.empty()) return false;
  if ((format.m_skipLines == 1 && format.m_linesToSkip > 0) || format.m_mergeLines == 1) return true;
  const int columns = std::clamp(format.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  for (int k = 0; k < columns; ++k) {
    const std::int32_t code = format.m_columns[static_cast<std::size_t>(k)];
    if (code == static_cast<std::int32_t>(TradeColumnCode::Skip) || code < 0 ||
        code > static_cast<std::int32_t>(TradeColumnCode::ExitTime))
      return true;
  }
  const std::optional<std::string> text =
      DecodeTradeFileText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!text) return true;
  char separators[5];
  format.Separators(separators);
  const char* record = PassBlankLines(text->c_str());
  const int records = CountDataLines(separators, record, 0);
  for (int r = 0; r < records; ++r) {
    const char* end = FindNextLine(record, 0);
    if (holdsTextPast(separators, record, end, columns)) return true;
    record = end;
  }
  return false;
}

// Before the data source is written over in place: when that would drop what the program
// does not read, the file as it was first goes to a back-up copy beside it, once while the
// document is open. False when no copy could be made, `why` then holding the system's reason.
bool keepOriginalDataSource(MarketSystem& system, std::string& why) {
  const std::string& path = system.DataSource().path;
  if (system.DataSource().backedUpPath == path || !rewriteDropsContent(path, system.DataSource().format)) return true;
  // The name carries the second and a random number; a clash with an existing file is tried again.
  std::error_code ec;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string backup = MakeBackupFileName(path);
    if (fs::copy_file(path, backup, fs::copy_options::none, ec) && !ec) {
      system.DataSource().backedUpPath = path;
      platform::ui().showMessage("Writing the trades to " + path +
                                 " leaves out lines or columns of it that QVX does not read. The file as it was is "
                                 "kept in " +
                                 backup + ".");
      return true;
    }
  }
  why = ec ? ec.message() : std::strerror(EEXIST);
  return false;
}

// The file at `path` as the trades are to be written over it: as the document read or wrote it,
// or as the user agreed to write over it (its copy then made as it is replaced). Nothing is
// expected of a file the document knows nothing of.
platform::ReplaceCheck replaceCheckFor(const MarketSystem& system, const std::string& path) {
  platform::ReplaceCheck check;
  const DataSourceLink& link = system.DataSource();
  check.nameCopy = [path] { return BackupNameFor(path); };
  if (link.overwrite.file.known() && platform::samePath(link.overwrite.file.path, path)) {
    check.expected = link.overwrite.file;
    check.keepAs = link.overwrite.copy;
  } else if (link.seen.known() && platform::samePath(link.seen.path, path)) {
    if (DataSourceChange(system) == platform::FileChange::Emptied) {
      // Nothing in it to lose; what comes into it from now on is kept.
      if (std::optional<platform::FileFingerprint> now = platform::fingerprintFile(path)) check.expected = *now;
    } else {
      check.expected = link.seen;
      // Trades appended meanwhile join the document's, and the file is written with them.
      check.leaveAppended = true;
    }
  }
  return check;
}

// Trades another program appended joined the document's: while the file was saved (and were
// written with them), or since it was read (the file itself is left to that program).
enum class Joined { WhileSaved, SinceRead };
void showJoined(const std::string& path, int joined, Joined when) {
  if (joined <= 0) return;
  const bool one = joined == 1;
  const std::string text =
      when == Joined::WhileSaved
          ? std::string(" by another program while QVX saved it. ") +
                (one ? "It joined the document's trades and was saved with them."
                     : "They joined the document's trades and were saved with them.")
          : std::string(" by another program since QVX read it. ") +
                (one ? "It joined the document's trades." : "They joined the document's trades.");
  platform::ui().showMessage(std::to_string(joined) + (one ? " trade was" : " trades were") + " added to " + path + text);
}


// Writes the trades into the data source, replacing the file only when the new content is
// complete, and remembers the file written. Nothing when they were written or when another
// program turned out to be writing the file (`busy` then tells what is known: nothing was
// written), else why not.
std::optional<WriteFailure> writeTrades(MarketSystem& system, const std::string& path, bool processesLooked,
                                        const WriteProgress& progress, std::optional<TradeFileLook>& busy) {
  const auto produce = [&system, &progress](const platform::ByteSink& sink) {
    ProduceTradeFileBytes(system, progress, sink);
  };
  platform::ReplaceCheck check = replaceCheckFor(system, path);
  // A process that opens the file in the instant of the replace is looked for again. Where the
  // first look had to go through every process, the one right before the replace is left out:
  // the one right after it catches such a process all the same.
  check.openElsewhere = [](const std::string& at) { return platform::findFileWriter(at); };
  check.lookBeforeReplace = !processesLooked;
  const int tradesBefore = system.m_sequence.m_tradeCount;
  // A platform that keeps appending may do so again while the joined trades are written.
  constexpr int kJoins = 3;
  for (int join = 0;; ++join) {
    try {
      const platform::ReplaceOutcome out = platform::writeFileAtomically(path, produce, check);
      system.DataSource().seen = out.written;
      system.DataSource().overwrite = {};
      // Lines another program appended in the instant of the replace follow the ones written.
      if (out.linesFollow) ReadAppendedTrades(system);
      const int joined = system.m_sequence.m_tradeCount - tradesBefore;
      system.DataSource().joinedOnSave += joined;
      showJoined(path, joined, Joined::WhileSaved);
      if (out.changed) platform::ui().showMessage(ChangedWhileSavedText(path, out.keptAs), MessageButtons::Ok,
                                                  MessageIcon::Warning);
      return std::nullopt;
    } catch (const platform::TargetAppended&) {
      // Lines that keep coming, or a line still being written, belong to a program that is
      // writing the file: it is left to that program, and the trades go beside it.
      if (join >= kJoins || ReadAppendedTrades(system) != 1) {
        busy = TradeFileLook{TradeFileAccess::WriterSeen, platform::FileWriter{}, false, false};
        return std::nullopt;
      }
      check.expected = system.DataSource().seen;
    } catch (const platform::TargetHeldOpen& e) {
      busy = TradeFileLook{e.writer().pid > 0 ? TradeFileAccess::WriterSeen : TradeFileAccess::OpenUnseen, e.writer(),
                           false, false};
      return std::nullopt;
    } catch (const platform::CopyNotKept& e) {
      platform::ui().showMessage(e.reason() + ". Can't make a back-up copy of " + path + " in " + e.copy() +
                                 ". The trades were not written to it.");
      return WriteFailure{e.reason(), false, true};
    } catch (const platform::FileWriteError& e) {
      return WriteFailure{e.reason(), e.accessRefused()};
    }
  }
}

// The copy this document saved beside `path` before, while it is still as QVX wrote it: the next
// save beside writes into it rather than adding one more copy. Empty when there is none.
std::string ownCopyBeside(const MarketSystem& system) {
  const platform::FileFingerprint& own = system.DataSource().besideCopy;
  if (!own.known()) return {};
  struct stat st {};
  if (::stat(own.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1 ||
      platform::compareWithDisk(own) != platform::FileChange::Unchanged)
    return {};
  return own.path;
}

// Whether the data source is a file QVX wrote beside another program's file and nobody else has
// written since: QVX's own, which later saves write into even where no look can vouch for it.
bool IsOwnCopy(const MarketSystem& system, const std::string& path, const TradeFileLook& look) {
  const DataSourceLink& link = system.DataSource();
  return (look.access == TradeFileAccess::CannotTell || look.access == TradeFileAccess::OtherMachines) &&
         link.besideCopy.known() && platform::samePath(link.besideCopy.path, path) && link.seen == link.besideCopy &&
         platform::compareWithDisk(link.seen) == platform::FileChange::Unchanged;
}

// The data source may be written by another program (`look` tells what QVX knows), and QVX
// writes nothing into it. Trades appended to it join the document's; when the document's trades
// are then what the file holds, nothing is written at all. Otherwise they go to a file beside it
// (the one this document saved beside before, while nobody else has written it), and the user
// chooses which of the two the document reads from now on (`path` then names it). 1 when the
// trades are in a file, 0 when not (shown).
int saveBeside(MarketSystem& system, std::string& path, const TradeFileLook& look, const WriteProgress& progress) {
  const int tradesBefore = system.m_sequence.m_tradeCount;
  // Takes in nothing from a file that no longer begins with what the document read.
  ReadAppendedTrades(system);
  showJoined(path, system.m_sequence.m_tradeCount - tradesBefore, Joined::SinceRead);
  if (DataSourceHoldsDocumentTrades(system)) return 1;
  std::string copy = ownCopyBeside(system);
  const bool again = !copy.empty();
  if (!again) copy = BackupNameFor(path);
  platform::ReplaceCheck check;
  // A save stopped while it wrote the copy leaves its temporary where the next save of the data
  // source finds it.
  check.temporaryFor = path;
  platform::FileFingerprint written;
  try {
    written = platform::writeFileAtomically(
                  copy, [&system, &progress](const platform::ByteSink& sink) { ProduceTradeFileBytes(system, progress, sink); },
                  check)
                  .written;
  } catch (const platform::FileWriteError& e) {
    platform::ui().showMessage(e.reason() + ". " + path + " " + NotWrittenReasonText(look) +
                                   ", and the trades could not be saved beside it in " + copy + ". They were not saved.",
                               MessageButtons::Ok, MessageIcon::Warning);
    return 0;
  }
  system.DataSource().besideCopy = written;
  if (platform::ui().showMessage(BesideWriterText(path, copy, look, again), MessageButtons::YesNo,
                                 MessageIcon::Question) == MessageResult::Yes) {
    path = copy;
    system.DataSource().seen = written;
    system.DataSource().overwrite = {};
    system.DataSource().editsBeside.clear();
  } else {
    system.DataSource().editsBeside = copy;
  }
  return 1;
}

}  // namespace

std::string BesideWriterText(const std::string& path, const std::string& copy, const TradeFileLook& look, bool again) {
  const std::string name = fs::path(path).filename().string();
  return path + " " + NotWrittenReasonText(look) + ", so QVX did not write to it. The document's trades, with your "
         "changes, are saved in " + copy + ". " + (again ? "It is the copy of your last save, written again. " : "") +
         "Read the document's trades from that copy from now on? Click 'Yes' to read them from the copy: your "
         "changes stay, but trades added to " + name + " from now on are not read. Click 'No' to go on reading " +
         name + ": it does not hold your changes, and its trades replace them at the next read; they stay in the copy.";
}

int SaveIntoTradeFile(MarketSystem& system, std::string& remembered, bool inPlace, const WriteProgress& progress) {
  const std::string path = system.DataSource().path;
  int result = 0;
  try {
    std::optional<TradeFileLook> busy;
    TradeFileLook look;
    if (inPlace) {
      KeepWhatStoppedSavesLeft(system);
      look = LookAtTradeFile(path);
      if (!MayReplace(look) && !IsOwnCopy(system, path, look)) busy = look;
    }
    // A data source that will be refused gets no back-up copy first.
    const std::optional<platform::WriteRefusal> refused =
        inPlace && !busy ? platform::whyWriteRefused(path) : std::nullopt;
    std::string noCopy;
    if (busy) {
      result = saveBeside(system, remembered, *busy, progress);
    } else if (refused) {
      showTradesNotWritten(path, {refused->reason, refused->accessRefused});
    } else if (inPlace && !keepOriginalDataSource(system, noCopy)) {
      platform::ui().showMessage(noCopy + ". Can't make a back-up copy of " + path + ". Trades were not written to it.");
    } else {
      const std::optional<WriteFailure> failed =
          writeTrades(system, path, inPlace && !look.byLease, progress, busy);
      if (failed && !failed->shown) showTradesNotWritten(path, *failed);
      result = failed ? 0 : busy ? saveBeside(system, remembered, *busy, progress) : 1;
    }
  } catch (const TradeWriteStopped&) {
    result = kWriteCancelled;
  }
  return result;
}
