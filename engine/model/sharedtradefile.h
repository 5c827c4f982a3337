#pragma once
// A trade file another program may write. A trading platform appends closed trades to its file
// at any moment, through a handle it keeps or a fresh open, as another user, on a file system
// shared with other machines, or under a second name of the file. QVX replaces such a file only
// where it can vouch that no other program has it open and that the name is the file's only
// one: a write lease granted says so for every process of every user; where no lease can be had,
// a full view of the processes on a local file system says so. Everywhere else the file is
// treated as being written: the save writes nothing into it, the edits go to a file beside it,
// and the user is told what QVX knows. The reading, saving and reloading of a data source
// (engine/model/datasourcefile.h) all go through here.
#include <string>

#include "engine/model/tradefilewriter.h"

#include "platform/filewriters.h"

// What one look at a trade file tells of the other programs that may write it.
enum class TradeFileAccess {
  Alone,          // no other program has it open (or only readers QVX can see): QVX may replace it
  WriterSeen,     // a process QVX can see holds it open for writing
  OpenUnseen,     // it is open in a program QVX cannot look at
  SecondName,     // the file has another name, under which a program may write it
  CannotTell,     // no lease can be had (another user's file, a file system without leases), and
                  // not every process can be seen
  OtherMachines,  // it lies on a file system other machines write too
};

struct TradeFileLook {
  TradeFileAccess access = TradeFileAccess::Alone;
  platform::FileWriter writer;  // where access is WriterSeen
  // Whether the lease answered: later looks in the same save then need no look at the processes.
  bool byLease = false;
  // The file belongs to another user.
  bool otherUser = false;
};

// Looks at the trade file at `path` once (a missing file is Alone: there is nothing to lose).
TradeFileLook LookAtTradeFile(const std::string& path);

// Whether the look lets QVX replace the file.
inline bool MayReplace(const TradeFileLook& look) { return look.access == TradeFileAccess::Alone; }

// What QVX knows of why it did not write into the file, to follow its name: "is being written by
// another program (name, process 1234)", "is open in a program QVX cannot look at", ...
std::string NotWrittenReasonText(const TradeFileLook& look);

// The question after a save left the data source at `path` to the program that may be writing
// it and put the trades in `copy` (`again`: the copy saved there before): which of the two the
// document reads from now on, and what each answer means for the edits and for the trades the
// other program adds later.
std::string BesideWriterText(const std::string& path, const std::string& copy, const TradeFileLook& look, bool again);

// Writes the trades into the data source (`inPlace`: the user's own file, which is looked at
// first; otherwise a new file or one the user chose to replace) as SaveTradesFile describes;
// `remembered` becomes the file the document reads from now on.
int SaveIntoTradeFile(MarketSystem& system, std::string& remembered, bool inPlace, const WriteProgress& progress);

// Looks at what saves of the data source that were stopped (a crash, a kill) left beside it: a
// file whose every record is in the data source goes; any other is kept under a back-up name,
// which a message names. Called as a document opens and before each save.
void KeepWhatStoppedSavesLeft(const MarketSystem& system);

// As a document that reads its trades from the file opens: where a copy QVX saved beside the file
// newer than it holds trades the file lacks (edits saved there while another program may have
// been writing the file, the document going on reading the file), the user is told once.
void TellOfEditsBeside(const MarketSystem& system);
