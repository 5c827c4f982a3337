#pragma once
// The data-source file of a market system as its document last read or wrote it, and what has
// become of it since. A trading platform may keep appending closed trades to that file, and a
// second window or program may save it; a save writes the document's trades over it only once
// the user has settled such a change (app/savecheck.h).
#include <exception>
#include <string>

#include "engine/model/tradefilereader.h"
#include "platform/filefingerprint.h"

class MarketSystem;

// Reads the trades of the data-source file at `path` as ReadTradesFile does and, when they were
// read, remembers the file as it was read. Its fingerprint is taken before the read, so that a
// change during the read shows as a change at the next save. `progress` as for ReadTradesFile.
int ReadDataSourceFile(MarketSystem& system, const std::string& path, const TradeFileFormat& format, int replace,
                       int quiet, const ReadProgress& progress = {});

// The user stopped the read of a document's trades: the document is not opened, and nothing
// more is said.
class DocumentReadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "the read was cancelled"; }
};

// Whether the next save writes the trades over the linked data-source file in place (an XML
// source is never written over: its trades go to a back-up file).
bool SaveWritesDataSource(const MarketSystem& system);

// What became of the data-source file since the document read or wrote it; Unchanged when the
// document knows nothing of the file it now names.
platform::FileChange DataSourceChange(const MarketSystem& system);

// The file as it is now is taken to be the one the document read (the user chose to write
// over it, its old contents kept elsewhere). False when it cannot be read.
bool AcceptDataSourceAsIs(MarketSystem& system);

// Whether the data-source file still holds the document's trades: the bytes the document last
// read or wrote, as they still stand at the head of the file (or, where the file no longer
// begins with them, its whole lines as they are now), read as the document reads them, give the
// same records as the document's trades. Lines appended after those bytes are left out: they are
// no edit of the document's. Shows nothing.
bool DataSourceHoldsDocumentTrades(const MarketSystem& system);

// Adds the trades of the lines appended to the data-source file since the document read it to
// the document's trades, which are then to be written back (the data source is marked
// dirty); the file is taken to be read as it is now, up to its last whole line. 1 when they
// were added; 0 when the file no longer begins with what was read, only part of a line was
// added (another program is still writing it), or its new lines could not be read (shown by the
// reader).
int ReadAppendedTrades(MarketSystem& system);
