#pragma once
// What this session knows of a market system's trade file, beside what the document saves of
// its link to it (engine/calc/datasourcelink.h): the file as the document last read or wrote
// it, what the user agreed to write over, the copies QVX saved beside it and what the last save
// did. None of it is saved, and none of it goes with a copy of the link: it tells of this
// document's own reads and writes. The reading, saving and reloading of the trade file
// (engine/tradefile/datasourcefile.h and sharedtradefile.h) keep it.
#include <cstdint>
#include <string>

#include "platform/filefingerprint.h"

struct TradeFileSession {
  // The file as this document last read or wrote it.
  platform::FileFingerprint seen;
  // The user agreed to write over the file as it was then (`file`), keeping it in `copy`: the copy
  // is made only when the file is replaced.
  struct Overwrite {
    platform::FileFingerprint file;
    std::string copy;
  } overwrite;
  // The file already kept as it was in a back-up copy while this document is open (rewriting
  // it would have dropped what the program does not read).
  std::string backedUpPath;
  // The file this document last saved its trades to beside the trade file, as QVX wrote it: a
  // document that reads it from then on writes into it, also where no lease can be had. A copy
  // the document does not read is never written again.
  platform::FileFingerprint besideCopy;
  // The document went on reading the trade file after its edits were saved beside it: the next
  // read of the file, which lacks them, names the copy once.
  std::string editsBeside;
  // How many trades another program appended that joined the document's as the last save wrote
  // the file; the document takes note and sets it back to 0.
  int joinedOnSave = 0;
  // Since the document last read or saved the file, the user was asked what becomes of the trades
  // another program appends (they join now, or at the save): the save joins them without telling
  // of them again.
  bool appendsAnswered = false;
  // Where the last line of `seen` begins when that line has no line end and was read as a trade
  // (`of` is then `seen`): a platform that writes a record in two parts completes it later, and
  // the bytes it adds that go on with the line make that trade whole rather than a new one.
  struct OpenLine {
    platform::FileFingerprint of;
    std::uint64_t start = 0;
  } openLine;
};
