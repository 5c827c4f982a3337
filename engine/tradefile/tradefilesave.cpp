// Saving a trade file another program may write: into it while QVX alone holds it, else beside
// it, with the checks the swap makes and the copy kept of what was written: members of TradeFile
// (engine/tradefile/tradefile.h).
#include "engine/tradefile/tradefile.h"
#include "engine/tradefile/copiesbeside.h"
#include "engine/tradefile/savelook.h"
#include "engine/tradefile/tradefileparts.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/calc/marketsystem.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefiletokenizer.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/forwardingui.h"
#include "platform/largebuffer.h"
#include "platform/sharedfileswap.h"
#include "platform/uiservices.h"
#include "platform/filesnapshot.h"

namespace fs = std::filesystem;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;
using tradefileparts::accessFor;
using tradefileparts::joinedText;
using tradefileparts::refusedLook;

bool TradeFile::SaveWrites(const MarketSystem& system) {
  return !system.m_info.isCombined && system.DataSource().tradesInFile == 1 && system.DataSource().dirty != 0 &&
         TradeFileExtension(system.DataSource().path) != "xml";
}

// Why a trade file was not written, in the system's words, whether writing there was refused
// rather than failed on the way, and whether that was already shown.
struct TradeFile::WriteFailure {
  std::string reason;
  bool accessRefused = true;
  bool shown = false;
};

// The system's reason comes first: it says what a guess at an open or protected file cannot.
void TradeFile::showTradesNotWritten(const std::string& path, const WriteFailure& failure) {
  if (failure.accessRefused)
    platform::ui().showMessage(failure.reason + ". Can't open trades file for writing: " + path + ".");
  else
    platform::ui().showMessage(failure.reason + ". The trades were not written to " + path +
                               "; the file is as it was.");
}

namespace {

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
  if (platform::takeSettledFileSnapshot(path, kMaxTradeFileBytes, snapshot) != platform::SnapshotResult::Taken) return false;
  const std::vector<std::uint8_t>& bytes = snapshot.bytes;
  if (bytes.empty()) return false;
  if ((format.m_skipLines == 1 && format.m_linesToSkip > 0) || format.m_mergeLines == 1) return true;
  const int columns = std::clamp(format.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  for (int k = 0; k < columns; ++k) {
    const std::int32_t code = format.m_columns[static_cast<std::size_t>(k)];
    if (!WriterKeepsColumn(code)) return true;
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

}  // namespace

// Before the data source is written over in place: when that would drop what the program
// does not read, the file as it was first goes to a back-up copy beside it, once while the
// document is open. False when no copy could be made, `why` then holding the system's reason.
bool TradeFile::keepOriginalDataSource(MarketSystem& system, std::string& why) {
  const std::string& path = system.DataSource().path;
  if (m_backedUpPath == path || !rewriteDropsContent(path, system.DataSource().format)) return true;
  // The name carries the second and a random number; a clash with an existing file is tried again.
  std::error_code ec;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string backup = MakeBackupFileName(path);
    if (fs::copy_file(path, backup, fs::copy_options::none, ec) && !ec) {
      m_backedUpPath = path;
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

// The file at `path` as the trades are to be written over it: as the document read or wrote it.
// Nothing is expected of a file the document knows nothing of (one the user chose to write).
bool TradeFile::MayWriteOver(const MarketSystem& system, const std::string& path) const {
  return Knows(system) && platform::samePath(m_seen.path, path);
}

platform::SharedSwapCheck TradeFile::swapCheckFor(const MarketSystem& system, const std::string& path) const {
  platform::SharedSwapCheck check;
  const DataSourceLink& link = system.DataSource();
  check.temporaryFor = link.path;
  if (m_seen.known() && platform::samePath(m_seen.path, path)) {
    if (Change(system) == platform::FileChange::Emptied) {
      // Read without trade text, and still so (an emptied file the document read trades from goes
      // beside): nothing in it to lose; what comes into it from now on is kept.
      if (std::optional<platform::FileFingerprint> now = platform::fingerprintFile(path)) check.expected = *now;
    } else {
      check.expected = m_seen;
    }
  }
  return check;
}

namespace {

// Whether anything stands at the name (through symbolic links), or may: a name that cannot be
// looked at is not taken for a free one.
bool fileStandsAt(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// The bytes of `written` as they stand at `path` (the new content of a save, under its temporary's
// name), handed to `sink`; false where they are other bytes.
bool passWrittenBytes(const std::string& path, const platform::FileFingerprint& written, const platform::ByteSink& sink) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t hash = platform::kFingerprintHashStart;
  for (std::uint64_t left = written.size; left > 0;) {
    const auto want = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
    if (!in.read(buffer.data(), want)) return false;
    hash = platform::continueFingerprintHash(hash, buffer.data(), static_cast<std::size_t>(want));
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(want)));
    left -= static_cast<std::uint64_t>(want);
  }
  return hash == written.hash;
}

// The bytes of the file at `path` as `seen` names them, while it still holds them: a save that
// writes into it takes them before it replaces them, for the copy of what it wrote.
// Nothing where they cannot be had (memory short too: the save then keeps no copy).
std::optional<std::string> bytesOfPart(const std::string& path, const platform::FileFingerprint& seen) {
  try {
    std::string bytes(static_cast<std::size_t>(seen.size), '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
        platform::continueFingerprintHash(platform::kFingerprintHashStart, bytes.data(), bytes.size()) != seen.hash)
      return std::nullopt;
    return bytes;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// `copy`: the name the copy was to take; empty where it had none yet.
void tellNoCopyOfWrite(const std::string& path, const std::string& copy, const std::string& why) {
  platform::ui().showMessage(why + ". The trades were written to " + path + ", but no copy of them could be kept "
                                   "beside it" + (copy.empty() ? "" : " in " + copy) +
                                 ": should another program write its own version of the file over them, your "
                                 "changes would be in no file.",
                             MessageButtons::Ok, MessageIcon::Warning);
}

// A save writes the document's trades into the trade file at `path` over `part`, the bytes `before`,
// as `written`. The program that writes the file may later write its own version over them (one
// that makes its whole file anew from its own list puts a deleted trade back): where they hold
// edits, a copy of what is written stands beside the file, with the note of the part its edits are
// edits of, so that the look at copies as the document opens names them once the file lacks them.
// The copy takes its name before the swap, noted as made before it, so that no moment leaves the
// edits in the file alone; the swap done, the note says so (a kill between is told apart by what
// stands beside the file: SettleCopiesOfWrites). A copy kept so of an earlier save's write, whose
// edits the file held whole until now, is replaced: this copy holds them too, and is noted as made
// from the part that copy was. Another stays: the file lacks its edits.
class CopyOfWrite {
 public:
  CopyOfWrite(const MarketSystem& system, std::string path, std::string part, platform::FileFingerprint before)
      : m_system(system), m_path(std::move(path)), m_bytes(std::move(part)), m_before(std::move(before)) {}

  // The new content stands whole under `temporary`, not yet at the file's name.
  void beforeSwap(const std::string& temporary, const platform::FileFingerprint& written) {
    if (written.size == m_before.size && written.hash == m_before.hash) return;
    try {
      m_earlier = CopyOfWriteHolding(m_path, m_before);
      if (m_earlier) {
        // The file holds what an earlier save wrote, and the trades written the same way are other
        // bytes: they differ from its records, and are read no more to tell.
        m_part = m_earlier->second;
      } else {
        m_part = PartCopyIsMadeFrom(m_system, m_bytes, m_before);
        if (HoldsRecordsOfPart(m_system, m_part)) return;
      }
    } catch (const std::bad_alloc&) {
      m_failure = std::strerror(ENOMEM);
      return;
    }
    m_bytes = {};
    m_part.writtenInto = true;
    m_part.beforeSwap = true;
    m_part.replacesSize = m_before.size;
    m_part.replacesHash = m_before.hash;
    const std::string copy = BackupNameFor(m_path);
    platform::ReplaceCheck check;
    check.temporaryFor = m_path;
    const platform::MadeFrom part = m_part;
    check.beforeName = [copy, part](int fd) { platform::noteMadeFrom(fd, copy, part); };
    struct WrittenAnew {};
    const auto write = [&](const std::function<void(const platform::ByteSink&)>& produce) {
      platform::writeFileAtomically(copy, produce, check);
    };
    try {
      try {
        write([&](const platform::ByteSink& sink) {
          if (!passWrittenBytes(temporary, written, sink)) throw WrittenAnew{};
        });
      } catch (const WrittenAnew&) {
        write([this](const platform::ByteSink& sink) { ProduceTradeFileBytes(m_system, {}, sink); });
      }
      m_copy = copy;
    } catch (const platform::FileWriteError& e) {
      m_failure = e.reason();
      m_failedCopy = copy;
    } catch (const std::bad_alloc&) {
      m_failure = std::strerror(ENOMEM);
      m_failedCopy = copy;
    }
  }

  // The swap threw, and the new content is not at the file's name: the copy goes.
  void notSwapped() {
    if (m_copy.empty()) return;
    removeCopy(m_copy);
    m_copy.clear();
  }

  // The new content took the file's name.
  void swapped() {
    if (m_failure) return tellNoCopyOfWrite(m_path, m_failedCopy, *m_failure);
    if (m_copy.empty()) return;
    if (m_earlier) removeCopy(m_earlier->first);
    m_part.beforeSwap = false;
    platform::noteMadeFrom(m_copy, m_part);
  }

 private:
  static void removeCopy(const std::string& copy) {
    ::unlink(copy.c_str());
    ::unlink(platform::madeFromNoteBeside(copy).c_str());
  }

  const MarketSystem& m_system;
  std::string m_path, m_bytes;
  platform::FileFingerprint m_before;
  std::optional<std::pair<std::string, platform::MadeFrom>> m_earlier;
  platform::MadeFrom m_part;
  std::string m_copy, m_failedCopy;
  std::optional<std::string> m_failure;
};

}  // namespace

// Writes the trades into the data source while QVX holds a write lease on it and the file is as
// the document last read or wrote it, and remembers the file written. Lines another program
// appended since join the document's trades, and nothing is written into the file (`joined` tells
// how many). Nothing when they were written or when QVX may not write the file (`busy` then tells
// what is known: nothing was written), else why not.
std::optional<TradeFile::WriteFailure> TradeFile::writeTrades(MarketSystem& system, const std::string& path,
                                                              bool inPlace, const WriteProgress& progress,
                                                              std::optional<TradeFileLook>& busy, int& joined) {
  const auto produce = [&system, &progress](const platform::ByteSink& sink) {
    ProduceTradeFileBytes(system, progress, sink);
  };
  platform::SharedSwapCheck check = swapCheckFor(system, path);
  // The user's own data source, which the document holds nothing of, is written only where no
  // file stands yet (a file the user chose to write the trades to is written whatever it holds).
  check.onlyWhereNone = inPlace && !MayWriteOver(system, path);
  // The part of the file the save edits, while the file still holds it: where the trades differ
  // from its records, what is written is kept beside it too. A copy QVX made of another trade file
  // (an import's, a save's beside it) is QVX's alone, and no other program writes over it. The
  // save's look has the file's bytes already, where it took them.
  SaveLook* const saving = saveLookAt(path);
  std::optional<CopyOfWrite> copy;
  if (inPlace && !check.onlyWhereNone && CopiedTradeFileOf(path).empty()) {
    std::optional<std::string> part;
    if (saving && saving->beginsWith(m_seen.size, m_seen.hash))
      part.emplace(reinterpret_cast<const char*>(saving->bytes()->bytes.data()), static_cast<std::size_t>(m_seen.size));
    else
      part = bytesOfPart(path, m_seen);
    if (part) {
      copy.emplace(system, path, std::move(*part), m_seen);
      check.notSwapped = [&copy] { copy->notSwapped(); };
    }
  }
  // The user is looked at once more before anything stands beside the new content.
  check.beforeSwap = [&copy, saving](const std::string& temporary, const platform::FileFingerprint& written) {
    if (saving && !saving->lastStop()) throw TradeWriteStopped{};
    if (copy) copy->beforeSwap(temporary, written);
  };
  // Where the swap found the file moved on since the save's look took its bytes, the steps after
  // it look again.
  if (saving) saving->takeAgain();
  try {
    const platform::ReplaceOutcome out = platform::swapSharedFile(path, produce, check);
    if (saving) saving->tookName();
    m_seen = out.written;
    if (copy) copy->swapped();
    return std::nullopt;
  } catch (const platform::TargetAppended&) {
    // The program that writes the file owns it, appends and all: it may write its own version
    // over anything QVX puts there. Its trades join the document's, whose list goes beside the
    // file; a line still being written tells of a program at work.
    const int tradesBefore = system.m_sequence.m_tradeCount;
    // A failure of QVX's own (told as such) is no sign of a program at work.
    busy = ReadAppended(system) != 0 ? TradeFileLook{TradeFileAccess::ChangedSinceRead, {}}
                                     : refusedLook(path, TradeFileAccess::OpenElsewhere);
    joined = system.m_sequence.m_tradeCount - tradesBefore;
    return std::nullopt;
  } catch (const platform::TargetNotRead&) {
    busy = TradeFileLook{TradeFileAccess::NotRead, {}};
    return std::nullopt;
  } catch (const platform::TargetEndsInsideLine&) {
    busy = TradeFileLook{TradeFileAccess::LineOpen, {}};
    return std::nullopt;
  } catch (const platform::TargetChanged&) {
    // A last line the document read without its line end and completed since joins as appended
    // lines do, beside the file with the rest.
    busy = TradeFileLook{TradeFileAccess::ChangedSinceRead, {}};
    return std::nullopt;
  } catch (const platform::LeaseNotHeld& e) {
    busy = refusedLook(path, accessFor(e.answer()));
    return std::nullopt;
  } catch (const platform::FileWriteError& e) {
    return WriteFailure{e.reason(), e.accessRefused()};
  }
}

// Whether the data source is a file QVX saved beside another program's file, as QVX last wrote
// it: no other program knows of it, so QVX writes into it by the plain replace, also where no
// lease can be had (a file system QVX cannot watch).
bool TradeFile::IsOwnCopy(const std::string& path) const {
  return m_besideCopy.known() && platform::samePath(m_besideCopy.path, path) && m_seen == m_besideCopy &&
         platform::compareWithDisk(m_seen) == platform::FileChange::Unchanged;
}

// Writes the trades into the document's own copy; the copy stays the document's own after it.
std::optional<TradeFile::WriteFailure> TradeFile::writeOwnCopy(MarketSystem& system, const std::string& path,
                                                               const WriteProgress& progress) {
  platform::ReplaceCheck check;
  check.expected = m_seen;
  check.nameCopy = [path] { return BackupNameFor(path); };
  check.temporaryFor = path;
  check.beforeName = [saving = saveLookAt(path)](int) {
    if (saving && !saving->lastStop()) throw TradeWriteStopped{};
  };
  try {
    const platform::ReplaceOutcome out = platform::writeFileAtomically(
        path, [&system, &progress](const platform::ByteSink& sink) { ProduceTradeFileBytes(system, progress, sink); },
        check);
    if (SaveLook* const saving = saveLookAt(path)) saving->tookName();
    m_seen = out.written;
    m_besideCopy = out.written;
    if (out.changed)
      platform::ui().showMessage(ChangedWhileSavedText(path, out.keptAs), MessageButtons::Ok, MessageIcon::Warning);
    return std::nullopt;
  } catch (const platform::FileWriteError& e) {
    return WriteFailure{e.reason(), e.accessRefused()};
  }
}

// The data source may be written by another program (`look` tells what QVX knows), and QVX
// writes nothing into it. Trades appended to it join the document's; when the document's trades
// are then what the file holds, nothing is written at all. Otherwise they go to a new file beside
// it (a copy written before is never written again: the document may no longer read it, and
// edits the user was told are there stay there), and the user chooses, in the save's one
// message, which of the two the document reads from now on (`path` then names it). 1 when the
// trades are in a file, 0 when not (shown).
int TradeFile::saveBeside(MarketSystem& system, std::string& path, const TradeFileLook& look, int joined) {
  SaveLook& saving = *saveLookAt(system.DataSource().path);
  // A Cancel leaves the document as it was: the trades another program appended join it only
  // with the save, and are cut off again.
  const platform::FileFingerprint seenBefore = m_seen;
  const OpenLine openLineBefore = m_openLine;
  Sequence::BeforeAppend tradesBefore(system.m_sequence);
  // The file's bytes come first, under the progress window: a Cancel there stops the save before
  // anything joins (the file a document never read is not looked at).
  if (Knows(system)) static_cast<void>(saving.bytes());
  const auto cancelled = [&] {
    m_seen = seenBefore;
    m_openLine = openLineBefore;
    tradesBefore.PutBack(system.m_sequence);
    return kWriteCancelled;
  };
  if (saving.cancelled()) return cancelled();
  const int countBefore = system.m_sequence.m_tradeCount;
  // Takes in nothing from a file that no longer begins with what the document read.
  ReadAppended(system, &tradesBefore);
  joined += system.m_sequence.m_tradeCount - countBefore;
  // The part of the file the document's trades stand on is compared with them by its lines as the
  // copy's text is made, where its lines can tell; else it is read whole first.
  const platform::FileSnapshot* const bytes =
      Knows(system) && saving.beginsWith(m_seen.size, m_seen.hash) ? saving.bytes() : nullptr;
  const std::unique_ptr<PartLinesCompare> lines =
      bytes ? PartLinesCompare::Of(system,
                                   std::string_view(reinterpret_cast<const char*>(bytes->bytes.data()),
                                                    static_cast<std::size_t>(m_seen.size)),
                                   [&saving](std::size_t count) { return saving.headHash(count); })
            : nullptr;
  bool holds = !lines && HoldsDocumentTrades(system);
  if (saving.cancelled()) return cancelled();
  const auto heldAlready = [&] {
    if (joined > 0 && !m_appendsAnswered) platform::ui().showMessage(joinedText(path, joined));
    return 1;
  };
  if (holds) return heldAlready();
  const std::string copy = BackupNameFor(path);
  platform::ReplaceCheck check;
  // A save stopped while it wrote the copy leaves its temporary where the next save of the data
  // source finds it.
  check.temporaryFor = path;
  // The copy notes the part of the file its edits are edits of, so that the openings to come can
  // tell a deletion of the file's last trades from lines the platform adds later; noted before the
  // copy takes its name, so that no copy stands without it.
  std::optional<platform::MadeFrom> from;
  const auto noteReadWhole = [&] {
    const SaveLook::Part* part =
        saving.beginsWith(m_seen.size, m_seen.hash) ? saving.part(system, static_cast<std::size_t>(m_seen.size), true)
                                                    : nullptr;
    from = PartCopyIsMadeFrom(m_seen, part ? &part->lines : nullptr);
  };
  if (Knows(system)) {
    if (!lines) noteReadWhole();
    if (saving.cancelled()) return cancelled();
    check.beforeName = [&copy, &from](int fd) {
      if (from) platform::noteMadeFrom(fd, copy, *from);
    };
  }
  check.beforeName = [&saving, noteFrom = std::move(check.beforeName)](int fd) {
    if (!saving.lastStop()) throw TradeWriteStopped{};
    if (noteFrom) noteFrom(fd);
  };
  // Nothing more of the file is looked at: its bytes and records leave the memory the copy's
  // text is made in.
  if (!lines) saving.takeAgain();
  struct HeldAlready {};
  platform::FileFingerprint written;
  try {
    const WriteProgress progress = saving.within(lines ? SaveLook::kBytesRead : SaveLook::kRecordsWritten, 1);
    written = platform::writeFileAtomically(
                  copy,
                  [&](const platform::ByteSink& sink) {
                    if (!lines) return ProduceTradeFileBytes(system, progress, sink);
                    ProduceTradeFileBytes(system, progress, [&](std::string_view piece) {
                      lines->Take(piece);
                      sink(piece);
                    });
                    if (const std::optional<PartLinesCompare::Outcome> told = lines->Finish()) {
                      holds = told->holds;
                      from = platform::MadeFrom{m_seen.size, m_seen.hash, told->records, told->recordsHash, false};
                    } else if (!(holds = HoldsDocumentTrades(system))) {
                      noteReadWhole();
                    }
                    // Either drops the copy made.
                    if (saving.cancelled()) throw TradeWriteStopped{};
                    if (holds) throw HeldAlready{};
                  },
                  check)
                  .written;
    saving.tookName();
    saving.takeAgain();
  } catch (const HeldAlready&) {
    saving.takeAgain();
    return heldAlready();
  } catch (const TradeWriteStopped&) {
    return cancelled();
  } catch (const platform::FileWriteError& e) {
    platform::ui().showMessage(joinedText(path, joined) + (joined > 0 ? " " : "") + e.reason() + ". " + path + " " +
                                   NotWrittenReasonText(look) + ", and the trades could not be saved beside it in " +
                                   copy + ". They were not saved.",
                               MessageButtons::Ok, MessageIcon::Warning);
    return 0;
  }
  m_besideCopy = written;
  // A file the document did not read holds trades the document lacks: the document goes on
  // reading it, and is not offered a copy that holds none of them in its place.
  if (look.access == TradeFileAccess::NotRead) {
    platform::ui().showMessage(BesideWriterText(path, copy, look, joined), MessageButtons::Ok, MessageIcon::Information);
    m_editsBeside = copy;
  } else if (platform::ui().showMessage(BesideWriterText(path, copy, look, joined), MessageButtons::YesNo,
                                        MessageIcon::Question) == MessageResult::Yes) {
    path = copy;
    m_seen = written;
    m_editsBeside.clear();
  } else {
    m_editsBeside = copy;
  }
  return 1;
}

int TradeFile::Save(MarketSystem& system, std::string& remembered, bool inPlace, const WriteProgress& callerProgress) {
  const std::string path = system.DataSource().path;
  SaveScope scope(*this, system, callerProgress);
  SaveLook& saving = *saveLookAt(path);
  if (saving.cancelled()) return kWriteCancelled;
  // Where nothing was read for it, the write is the whole bar.
  const WriteProgress progress = saving.within(saving.reported(), 1);
  int result = 0;
  try {
    if (inPlace) KeepWhatStoppedSavesLeft(system);
    // The look asks for a lease only, and the save's one pass through /proc is left for when
    // a holder is to be named.
    std::optional<TradeFileLook> busy;
    const bool ownCopy = inPlace && IsOwnCopy(path);
    if (inPlace && !ownCopy && !MayWriteOver(system, path) && fileStandsAt(path)) {
      busy = TradeFileLook{TradeFileAccess::NotRead, {}};
    } else if (inPlace && !ownCopy) {
      const TradeFileLook look = Look(path, false);
      if (!MayReplace(look)) {
        busy = refusedLook(path, look.access);
      } else if (const platform::FileChange change = Change(system);
                 platform::changedByAnother(change) ||
                 (change == platform::FileChange::Emptied && SeenHeldText() && fileStandsAt(path))) {
        // Another program changed the file since QVX read or wrote it: that program owns it. One
        // that empties its file to start it again does too, also between its truncate and its
        // first write; only where no file stands, or the document held no trade of the file, is
        // nothing of that program's lost.
        busy = TradeFileLook{platform::endsInsideLine(path) ? TradeFileAccess::LineOpen
                                                            : TradeFileAccess::ChangedSinceRead,
                             {}};
      }
    }
    // A data source that will be refused gets no back-up copy first.
    const std::optional<platform::WriteRefusal> refused =
        inPlace && !busy ? platform::whyWriteRefused(path) : std::nullopt;
    std::string noCopy;
    int joined = 0;
    if (busy) {
      result = saveBeside(system, remembered, *busy, joined);
    } else if (refused) {
      showTradesNotWritten(path, {refused->reason, refused->accessRefused});
    } else if (inPlace && !keepOriginalDataSource(system, noCopy)) {
      platform::ui().showMessage(noCopy + ". Can't make a back-up copy of " + path + ". Trades were not written to it.");
    } else {
      const std::optional<WriteFailure> failed =
          ownCopy ? writeOwnCopy(system, path, progress) : writeTrades(system, path, inPlace, progress, busy, joined);
      if (failed && !failed->shown) showTradesNotWritten(path, *failed);
      result = failed ? 0 : 1;
      if (!failed && busy) result = saveBeside(system, remembered, *busy, joined);
    }
  } catch (const TradeWriteStopped&) {
    result = kWriteCancelled;
  }
  // Saved: trades appended from now on are a new question.
  if (result == 1) {
    m_appendsAnswered = false;
    // The caller that gave its own report ends its bar itself.
    if (saving.ownWindow()) saving.step(1);
  }
  return result;
}
