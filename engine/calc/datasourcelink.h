#pragma once
// The link of a market system to its trade file (the data source), in three parts: the settings
// saved with the document (where the file is, how its lines are laid out, whether the document's
// trades live there and are yet to be written back, and how the file is reloaded); this
// session's trade file (engine/tradefile/tradefile.h), through which the file is read and saved
// and which alone keeps what the document knows of it; and the options and outcome of one load.
#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/model/tradefileformat.h"
#include "engine/tradefile/tradefile.h"
#include "platform/oledate.h"

// What the caller of one load of the document asks of it, and what the load found. Not saved,
// not copied.
struct DataSourceLoad {
  // Set before a load that only wants the document's records (settings, description, chart
  // format): the trades are not read again from the file and no work arrays are made.
  bool readRecordsOnly = false;
  // Set before a load that a timer makes: a trade file that cannot be read opens no file chooser
  // and shows nothing; the load leaves the system without trades and sets `tradesNotRead`.
  bool readWithoutAsking = false;
  bool tradesNotRead = false;
  // Of a load that read no trades without asking: the file changed each time it was read
  // (another program is writing it), which is nothing to tell of until it stands still.
  bool tradesBeingWritten = false;
  // Set before the load of a document the user opens: the trades are read under the progress
  // window, and its Cancel stops the load (DocumentReadCancelled).
  bool readStoppable = false;
  // Set before the load of a document read as one step of longer work that the user may stop (a
  // portfolio's member as the portfolio opens): the trades are read under that work's progress
  // window, reporting to `within`, and its Cancel stops the load (DocumentReadCancelled). What
  // saves left beside the file is not looked at then: `lookBesideDue` tells the work to look once
  // it is done, so that a Cancel leaves every file as it was.
  ReadProgress within;
  bool lookBesideDue = false;
  // The last load found the trades or the file changed (the document is modified at once).
  std::int32_t changedOnLoad = 0;
};

struct DataSourceLink {
  DataSourceLink() = default;
  DataSourceLink(const DataSourceLink& other) { operator=(other); }
  // Takes what is saved, and whether the trades still have to be written; what this session
  // knows of the file (its trade file, the unsaved copy, the load's options and outcome) stays
  // the target's.
  // Of the format's columns only the ones in use are taken.
  DataSourceLink& operator=(const DataSourceLink& other) {
    tradesInFile = other.tradesInFile;
    path = other.path;
    dirty = other.dirty;
    autoReload = other.autoReload;
    reloadInterval = other.reloadInterval;

    const TradeFileFormat& f = other.format;
    format.m_skipLines = f.m_skipLines;
    format.m_mergeLines = f.m_mergeLines;
    format.m_valuesInPercent = f.m_valuesInPercent;
    format.m_tabSeparated = f.m_tabSeparated;
    format.m_commaSeparated = f.m_commaSeparated;
    format.m_spaceSeparated = f.m_spaceSeparated;
    format.m_semicolonSeparated = f.m_semicolonSeparated;
    format.m_linesToSkip = f.m_linesToSkip;
    format.m_columnCount = f.m_columnCount;
    const int columns = std::clamp(f.m_columnCount, 0, TradeFileFormat::kMaxColumns);
    std::copy_n(f.m_columns.begin(), columns, format.m_columns.begin());
    return *this;
  }

  std::string path = "Undef";
  TradeFileFormat format;
  // The trades are read from the file (not stored in the document).
  std::int32_t tradesInFile = 0;
  // The file does not yet hold the trades as the document has them.
  std::int32_t dirty = 0;
  std::int32_t autoReload = 0;
  platform::OleSpan reloadInterval;

  // This session's trade file and what the document knows of it; not saved, not copied.
  TradeFile tradeFile;
  // The copy of the trades written for a new document made from a trade file, while that
  // document has never been saved: closed so, it takes the copy away with it. Not saved, not
  // copied.
  std::string unsavedCopy;

  // The options and outcome of the load under way or last made.
  DataSourceLoad load;
};
