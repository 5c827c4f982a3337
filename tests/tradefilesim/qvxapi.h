// QVX as the simulation drives it. Every call into QVX's API is in these few functions, so that
// a change of that API changes them alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/autoreload.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/marketsystemdocument.h"
#include "engine/tradefile/tradefile.h"

namespace tradefilesim {

namespace qvxapi {

struct Document {
  MarketSystem system;
  QVX2ChartFormat format;
  std::int32_t version = 0;
  AutomaticReload reload;
};

// A new document whose trades are those of `tradeFile` in `layout`, saved as `documentFile`.
bool CreateDocument(Document& doc, const std::string& tradeFile, const TradeFileFormat& layout,
                    const std::string& documentFile);

// Opens the document as File Open does.
bool OpenDocument(Document& doc, const std::string& documentFile);

// File Save of a modified document: the trade file settled first, then the document written.
bool SaveDocument(Document& doc, const std::string& documentFile);

// Whether the trades hold changes not yet in the file they are read from.
bool TradesModified(const Document& doc);

// A tick of the automatic reload's timer.
void ReloadTick(Document& doc);

// Closing the window: an unmodified document makes sure its trade file holds its trades.
void CloseDocument(Document& doc);

// The file the document reads its trades from.
std::string ReadsFrom(const Document& doc);

// Whether `copy` is a copy of what a save was to write into the trade file, made before the save's
// swap and not yet noted as swapped in: where the save was killed before its swap, the opening
// after takes it away (its edits went into no file).
bool CopyMadeBeforeItsSwap(const std::string& copy);

// The bytes the document's trades were last read from or written as (size and hash).
std::pair<std::uint64_t, std::uint64_t> LastReadBytes(const Document& doc);

struct TradeLine {
  std::string symbol;
  double profitLoss = 0;
};

std::vector<TradeLine> Trades(const Document& doc);

// The user's edit of the trade list (as the trade editor hands it back): these trades, unsaved.
bool SetTrades(Document& doc, const std::vector<TradeLine>& trades, const std::string& scratch);

// Looks at files as on a file system other machines write too (NFS, SMB, FUSE).
void TreatFileSystemAsShared();

// Writes files as on a file system that keeps no user extended attributes (FAT, some network
// shares, tmpfs before Linux 6.6).
void TreatFileSystemAsKeepingNoExtendedAttributes();

// The moments inside QVX's work where another program's write may come, by the names `seam` is
// called with: the steps of the atomic replace, of every read of a file, and the pause a read
// makes before it looks again at a file that changed just before it began (OnSeams passes them).
constexpr const char* kSeamNames[] = {"before-replace", "after-last-look", "after-replace", "read-length",
                                      "read-bytes",     "read-again",      "pause"};

// `seam` is called with the name of the moment and the file replaced or read (empty for the
// pause). `aheadNs`:
// how far the clock a read judges a file's change time by runs ahead of the system's (how long
// the file has stood still beyond what the run took).
void OnSeams(std::function<void(const char* seam, const std::string& file)> seam,
             std::function<std::int64_t()> aheadNs = {});

}  // namespace qvxapi

}  // namespace tradefilesim
