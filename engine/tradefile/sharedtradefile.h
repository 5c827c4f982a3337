#pragma once
// A trade file another program may write. A trading platform appends closed trades to its file
// at any moment, through a handle it keeps or a fresh open, as another user, on a file system
// QVX cannot watch, or under a second name of the file. QVX writes into such a file only while
// it holds a write lease the kernel granted on it (platform/sharedfileswap.h), and overwrites it
// only where the document holds everything the file holds. Everywhere else the save writes
// nothing into it: the edits go to a new file beside it, and the user is told what QVX knows
// and where the edits are. The reading, saving and reloading of a data source
// (engine/tradefile/datasourcefile.h) all go through here.
#include <functional>
#include <string>

#include "engine/model/tradefilewriter.h"

#include "platform/filewriters.h"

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
};

struct TradeFileLook {
  TradeFileAccess access = TradeFileAccess::Alone;
  // A process QVX saw holding the file, where a lease was refused and the look named it; it
  // names, it does not vouch: the one that refused the lease may be hidden from QVX.
  platform::FileWriter holder;
};

// Asks the kernel for a write lease on the trade file at `path` and lets it go at once. Where it
// is refused and `nameHolder` is set, one pass through /proc names a holder for the message.
// The reader, the reload timer, the save's question and the save itself ask this one look.
TradeFileLook LookAtTradeFile(const std::string& path, bool nameHolder = true);
// The look from a lease asked through a file already open (the reader's), unnamed.
TradeFileLook TradeFileLookFor(platform::LeaseAnswer answer);

// Whether the look lets QVX replace the file.
inline bool MayReplace(const TradeFileLook& look) { return look.access == TradeFileAccess::Alone; }
// Whether another program may be writing the file as QVX looks: a last line without its line
// end is then a line still being written, and a reload that found nothing says nothing yet.
inline bool MayBeBeingWritten(const TradeFileLook& look) {
  return look.access != TradeFileAccess::Alone && look.access != TradeFileAccess::ChangedSinceRead &&
         look.access != TradeFileAccess::LineOpen;
}

// What QVX knows of why it did not write into the file, to follow its name: "is being written by
// another program (name, process 1234)", "is open in another program", ...
std::string NotWrittenReasonText(const TradeFileLook& look);

// The question after a save left the data source at `path` to the program that may be writing
// it and put the trades in the new file `copy`: which of the two the document reads from now on,
// and what each answer means for the edits and for the trades the other program adds later.
// `joined` trades the other program had added joined the document's first.
std::string BesideWriterText(const std::string& path, const std::string& copy, const TradeFileLook& look, int joined);

// Writes the trades into the data source (`inPlace`: the user's own file, which is looked at
// first; otherwise a new file or one the user chose to replace) as SaveTradesFile describes;
// `remembered` becomes the file the document reads from now on.
int SaveIntoTradeFile(MarketSystem& system, std::string& remembered, bool inPlace, const WriteProgress& progress);

// Looks at what saves of the data source that were stopped (a crash, a kill) left beside it: a
// file whose every record is in the data source goes; any other is an unfinished save, kept
// under a name of its own (or, where it cannot be renamed, where it is), which a message names
// with how many records it holds against the file. Called as a document opens and before each
// save.
void KeepWhatStoppedSavesLeft(const MarketSystem& system);
// For tests: renames a leftover (0, or the system's error) in place of the system's rename, so
// that a full disk or a quota can be made to refuse it. Empty: the system's.
void SetLeftoverRenameForTests(std::function<int(const char* from, const char* to)> rename);

// As a document that reads its trades from the file opens: where a copy QVX saved beside the file
// holds edits the file lacks (trades added or changed there, or trades of the file deleted
// there), the user is told where they are, at every opening.
void TellOfEditsBeside(const MarketSystem& system);
