#pragma once
// A market system's trade file (its data source), which another program may write. A trading
// platform appends closed trades to its file at any moment, through a handle it keeps or a fresh
// open, as another user, on a file system QVX cannot watch, or under a second name of the file.
// QVX writes into such a file only while it holds a write lease the kernel granted on it
// (platform/sharedfileswap.h), and overwrites it only where the document holds everything the
// file holds. Everywhere else the save writes nothing into it: the edits go to a new file beside
// it, and the user is told what QVX knows and where the edits are.
//
// TradeFile is the one way to the file: its looks, reads, reloads, saves and the checks around
// them. It keeps what this document knows of the file in this session (what it last read or
// wrote, what the user agreed to write over, the copies QVX saved beside it) to itself: each of
// those facts is set by the read or write that makes it true, so no other code can make the
// document believe it read bytes it did not. It lives in the document's link to the file
// (engine/calc/datasourcelink.h) and goes with no copy of the link. A member that takes a market
// system takes the one whose link holds this trade file: its trades are read into it or written
// from it; a member that only looks at the file takes the data source's settings and the trades
// (TradeFileSource), which a system gives. The members are defined in tradefilelook.cpp (the
// looks and the texts made from them), tradefileread.cpp (reads, reloads and the checks before a
// save), tradefilesave.cpp (saves into the file or beside it), tradefileleftovers.cpp (what
// stopped saves left beside the file), copiesbeside.cpp (copies saved beside the file),
// savelook.cpp (one save's shared look) and tradefile.cpp (what the document knows, handed on or
// started afresh).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/filefingerprint.h"
#include "platform/filewriters.h"

class MarketSystem;
class Sequence;
namespace platform {
struct SharedSwapCheck;
}

// What the members that look at a trade file, and change nothing of the document, need of the
// document that reads it: where the file is and how its lines are laid out (the data source's
// settings), the locale its numbers and dates are written in, and the document's trades. A market
// system gives its own, so that its callers hand the system itself.
struct TradeFileSource {
  TradeFileSource(const MarketSystem& system);  // the system's own: implicit on purpose
  TradeFileSource(const std::string& path, const TradeFileFormat& layout, std::uint32_t lcid, const Sequence& trades)
      : path(path), layout(layout), lcid(lcid), trades(trades) {}
  const std::string& path;
  const TradeFileFormat& layout;
  std::uint32_t lcid;
  const Sequence& trades;
};

// What one look at a trade file tells of whether QVX may write it.
enum class TradeFileAccess {
  Alone,             // a write lease was granted: nobody else has it open (or there is no file)
  OpenElsewhere,     // a lease was refused: some other program has it open
  SecondName,        // the file has another name, under which a program may write it
  OtherUser,         // it belongs to another user: no lease can be asked for
  NoLeases,          // it lies on a file system that grants no leases
  Unwatched,         // it lies on a file system where QVX cannot see who writes (network, FUSE)
  ChangedSinceRead,  // it holds other bytes than the document read or wrote
  LineOpen,          // it ends inside a line, which another program may still be writing
  NotRead,           // the document never read it whole (it opened without its trades): it holds
                     // nothing of the file to write over it with
};

struct TradeFileLook {
  TradeFileAccess access = TradeFileAccess::Alone;
  // A process QVX saw holding the file, where a lease was refused and the look named it; it
  // names, it does not vouch: the one that refused the lease may be hidden from QVX.
  platform::FileWriter holder;
};

// Whether the look lets QVX replace the file.
inline bool MayReplace(const TradeFileLook& look) { return look.access == TradeFileAccess::Alone; }
// Whether another program may be writing the file as QVX looks: a last line without its line
// end is then a line still being written, and a reload that found nothing says nothing yet.
inline bool MayBeBeingWritten(const TradeFileLook& look) {
  return look.access != TradeFileAccess::Alone && look.access != TradeFileAccess::ChangedSinceRead &&
         look.access != TradeFileAccess::LineOpen;
}

// What QVX knows of why it did not write into the file, to follow its name: "is held open for
// writing by another program (name, process 1234)", "is open in another program", ...
std::string NotWrittenReasonText(const TradeFileLook& look);

// The question after a save left the data source at `path` to the program that may be writing
// it and put the trades in the new file `copy`: which of the two the document reads from now on,
// and what each answer means for the edits and for the trades the other program adds later.
// `joined` trades the other program had added joined the document's first.
std::string BesideWriterText(const std::string& path, const std::string& copy, const TradeFileLook& look, int joined);

// The user stopped the read of a document's trades: the document is not opened, and nothing
// more is said.
class DocumentReadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the read was cancelled"; }
};

class TradeFile {
 public:
  TradeFile() = default;
  // What this document knows of its file is no other document's: a copy of the link starts
  // knowing nothing (TakeSeenFrom hands on what a copy may know).
  TradeFile(const TradeFile&) = delete;
  TradeFile& operator=(const TradeFile&) = delete;

  // ---- Looking at a file (any file: also one the user chose to write the trades to) ----------

  // Asks the kernel for a write lease on the trade file at `path` and lets it go at once. Where it
  // is refused and `nameHolder` is set, one pass through /proc names a holder for the message.
  // The reader, the reload timer, the save's question and the save itself ask this one look.
  static TradeFileLook Look(const std::string& path, bool nameHolder = true);
  // The look from a lease asked through a file already open (the reader's), unnamed.
  static TradeFileLook LookFor(platform::LeaseAnswer answer);

  // ---- Reading ------------------------------------------------------------------------------

  // Reads the trades of the data-source file at `path` as ReadTradesFile does and, when they were
  // read, remembers the file as it was read. Its fingerprint is taken before the read, so that a
  // change during the read shows as a change at the next save. `progress` and `unread` as for
  // ReadTradesFile.
  int Read(MarketSystem& system, const std::string& path, const TradeFileFormat& format, TradeReadMode mode,
           const ReadProgress& progress = {}, TradeFileUnread* unread = nullptr);

  // Adds the trades of the lines appended to the data-source file since the document read it
  // to the document's trades, which are then to be written back (the data source is marked
  // dirty); the file is taken to be read as it is now, up to its last whole line. 1 when they
  // were added; 0 when the file no longer begins with what was read, only part of a line was
  // added (another program is still writing it), or its new lines could not be read (shown by the
  // reader); -1 when QVX itself failed to read them (no memory: shown as QVX's failure). With
  // `undo`, taken just before, the document's trades can be put back as they were (a Cancel).
  int ReadAppended(MarketSystem& system, Sequence::BeforeAppend* undo = nullptr);
  // How many trades the lines ReadAppended would add now hold, read as it reads them; 0 where
  // it would add none. Changes nothing and shows nothing.
  int AppendedTradesCount(const TradeFileSource& source) const;

  // ---- Before a save ------------------------------------------------------------------------

  // Whether the next save writes the trades over the linked data-source file in place (an XML
  // source is never written over: its trades go to a back-up file).
  static bool SaveWrites(const MarketSystem& system);

  // What became of the data-source file since the document read or wrote it; Unchanged when the
  // document knows nothing of the file it now names.
  platform::FileChange Change(const TradeFileSource& source) const;

  // The file as it is now is taken to be the one the document read (the user chose to write
  // over it, its old contents kept elsewhere). False when it cannot be read.
  bool AcceptAsIs(const TradeFileSource& source);

  // Whether the data-source file still holds the document's trades: the bytes the document last
  // read or wrote, as they still stand at the head of the file (or, where the file no longer
  // begins with them, its whole lines as they are now), read as the document reads them, give the
  // same records as the document's trades. Lines appended after those bytes are left out: they are
  // no edit of the document's. Shows nothing.
  bool HoldsDocumentTrades(const TradeFileSource& source) const;

  // ---- Saving -------------------------------------------------------------------------------

  // Writes the trades into the data source (`inPlace`: the user's own file, which is looked at
  // first; otherwise a new file or one the user chose to replace) as SaveTradesFile describes;
  // `remembered` becomes the file the document reads from now on.
  int Save(MarketSystem& system, std::string& remembered, bool inPlace, const WriteProgress& progress);

  // The steps of one save of the trades share one look at the file: the question before it
  // (Change), the join of lines another program appended (ReadAppended), the compare with the
  // document's trades (HoldsDocumentTrades) and the note of a copy saved beside it read its bytes
  // once, at the first step that needs them, and parse each of its records once. The whole save
  // runs under one progress window (or reports through `progress`, where given), whose Cancel
  // leaves the file, any copy and the document as they were. Whoever starts a save holds one for
  // it; Save holds its own where none is held.
  // The look itself, which only the save's own steps use (engine/tradefile/savelook.h).
  struct SaveLook;
  // A document's save writes its trades first, and goes on in the same window (SaveGoesOn).
  enum class SaveOf { Trades, TradesThenDocument };
  class SaveScope {
   public:
    SaveScope(TradeFile& file, const TradeFileSource& source, const WriteProgress& progress = {},
              SaveOf what = SaveOf::Trades);
    ~SaveScope();
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

   private:
    TradeFile& m_file;
    bool m_holds = false;
    std::shared_ptr<SaveLook> m_outer;
  };
  // Whether the user cancelled the save under way.
  bool SaveStopped() const;
  // The report of the document's save that goes on after the trades' in its window: its share
  // from 0 to 1, false once the user cancelled. Up to the moment a file of the trades took its
  // name a Cancel leaves every file as it was; from then on the save goes on to its end, and the
  // report never stops it. Empty where no save of the trades is under way.
  WriteProgress SaveGoesOn() const;

  // ---- What saves left beside the file --------------------------------------------------------

  // Looks at what saves of the data source that were stopped (a crash, a kill) left beside it: a
  // file whose every record is in the data source goes; any other is an unfinished save, kept
  // under a name of its own (or, where it cannot be renamed, where it is), which a message names
  // with how many records it holds against the file. Called as a document opens and before each
  // save.
  static void KeepWhatStoppedSavesLeft(const TradeFileSource& source);
  // For tests: renames a leftover (0, or the system's error) in place of the system's rename, so
  // that a full disk or a quota can be made to refuse it. Empty: the system's.
  static void SetLeftoverRenameForTests(std::function<int(const char* from, const char* to)> rename);

  // As a document that reads its trades from the file opens: where a copy QVX saved beside the file
  // holds edits the file lacks (trades added or changed there, or trades of the file deleted
  // there), the user is told where they are, at every opening.
  static void TellOfEditsBeside(const TradeFileSource& source);

  // ---- What this document knows of the file -------------------------------------------------

  // The file as this document last read or wrote it.
  const platform::FileFingerprint& Seen() const { return m_seen; }
  // The copy beside the trade file that holds edits this document saved while it went on
  // reading the trade file, which lacks them; empty when there is none.
  const std::string& EditsBeside() const { return m_editsBeside; }
  // A read about to replace the trades whose caller already told where those edits are (the
  // save's question did) takes the note, so that the read does not say it again; a read that
  // failed gives it back.
  std::string TakeEditsBeside() { return std::exchange(m_editsBeside, {}); }
  void GiveBackEditsBeside(std::string copy) { m_editsBeside = std::move(copy); }
  // The document's trades were copied from `other`'s, read from the same bytes: this one knows the
  // file as `other` last read or wrote it, its last line without a line end included.
  void TakeSeenFrom(const TradeFile& other);
  // The user was asked what becomes of the trades another program appended since the last read or
  // save: the next save joins them without telling of them again.
  void NoteAppendsAnswered() { m_appendsAnswered = true; }
  // A load of the document starts: it knows nothing yet of the file it reads, and a back-up copy
  // kept of the file is made again where a rewrite would drop what it holds.
  void BeginLoad();
  // For tests that run several cases on one document: forgets the copies beside the trade file
  // that the cases before saved.
  void ForgetCopiesBesideForTests();

 private:
  struct WriteFailure;

  bool Knows(const TradeFileSource& source) const;
  // The licence to write over the file at `path` in place: the document read that file whole or
  // wrote it (the swap then makes sure it is unchanged since). A document that opened without the
  // file's trades has none: its saves go beside, as do those of one whose file another program
  // changed since.
  bool MayWriteOver(const MarketSystem& system, const std::string& path) const;
  // Where the last line of the bytes the document read begins, when that line had no line end and
  // was read as a trade.
  std::optional<std::size_t> OpenLineStart() const;
  // Whether the bytes the document last read or wrote held trade text: an empty file, or one of a
  // byte-order mark and line breaks, gave the document nothing of the file's.
  bool SeenHeldText() const;
  static void showTradesNotWritten(const std::string& path, const WriteFailure& failure);
  bool keepOriginalDataSource(MarketSystem& system, std::string& why);
  platform::SharedSwapCheck swapCheckFor(const MarketSystem& system, const std::string& path) const;
  std::optional<WriteFailure> writeTrades(MarketSystem& system, const std::string& path, bool inPlace,
                                          const WriteProgress& progress,
                                          std::optional<TradeFileLook>& busy, int& joined);
  bool IsOwnCopy(const std::string& path) const;
  std::optional<WriteFailure> writeOwnCopy(MarketSystem& system, const std::string& path, const WriteProgress& progress);
  int saveBeside(MarketSystem& system, std::string& path, const TradeFileLook& look, int joined);
  // The save's look at the file, where one is held for a save of this file; else nothing.
  SaveLook* saveLookAt(const std::string& path) const;

  // The file as this document last read or wrote it.
  platform::FileFingerprint m_seen;
  // `m_seen`, where the read found no trade text in it (SeenHeldText).
  platform::FileFingerprint m_seenWithoutText;
  // The file already kept as it was in a back-up copy while this document is open (rewriting
  // it would have dropped what the program does not read).
  std::string m_backedUpPath;
  // The file this document last saved its trades to beside the trade file, as QVX wrote it: a
  // document that reads it from then on writes into it, also where no lease can be had. A copy
  // the document does not read is never written again.
  platform::FileFingerprint m_besideCopy;
  // The document went on reading the trade file after its edits were saved beside it: the next
  // read of the file, which lacks them, names the copy once.
  std::string m_editsBeside;
  // Since the document last read or saved the file, the user was asked what becomes of the trades
  // another program appends (they join now, or at the save): the save joins them without telling
  // of them again.
  bool m_appendsAnswered = false;
  // Where the last line of `m_seen` begins when that line has no line end and was read as a trade
  // (`of` is then `m_seen`): a platform that writes a record in two parts completes it later, and
  // the bytes it adds that go on with the line make that trade whole rather than a new one.
  struct OpenLine {
    platform::FileFingerprint of;
    std::uint64_t start = 0;
  } m_openLine;
  // The look the save under way shares (shared: the type is complete only where saves are made).
  std::shared_ptr<SaveLook> m_saveLook;
};
