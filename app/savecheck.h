#pragma once
// Before a save writes over a file the document read: when another program has changed the
// document file or the data-source file since, the user settles it, so that neither side's
// work is lost unasked. Lines another program appended are no such change: the save joins them
// to the document's trades and tells of them in its one message. After any other change the
// trades can be read again (the file's trades replace them), the file can be written over with
// a back-up copy of it as it is, or the save can be left undone (the document stays modified).
// No Qt.
#include <string>

#include "platform/atomicfile.h"
#include "platform/filefingerprint.h"

class MarketSystem;

enum class SaveCheck {
  Save,           // nothing changed underneath, or the save goes on (into the file or beside it)
  SaveReloaded,   // the trades were read again, the unsaved changes to them dropped
  Cancel,         // the user chose not to save, or what was chosen could not be done (shown)
};

// The document file at `target` against the file the document last read or wrote (`seen`;
// nothing is asked when that was another file or none). Asks to write over it (keeping a
// back-up copy of it beside it) or not to save. `check` receives what the write is to find
// right before it replaces the file, with the copy agreed to, which is made only then.
SaveCheck CheckDocumentFileBeforeSave(const platform::FileFingerprint& seen, const std::string& target,
                                      platform::ReplaceCheck& check);

// The data-source file the save is about to write the trades over, against the file as the
// document read or wrote it. Nothing is asked when lines were only appended to it (the save
// joins them and puts the document's trades beside it). After any other change, asks to read it
// again (the document's trades kept in a copy first), to save the document's trades beside it
// (the file the other program wrote is its own) or not to save, and carries out the answer.
SaveCheck CheckTradeFileBeforeSave(MarketSystem& system);

// For a question that offers to read the trade file again: the trades only the document still
// holds, which that drops besides the unsaved changes, and `kept`, where the document's trades
// are kept first. Starts with a blank.
std::string RereadDropsText(const MarketSystem& system, const std::string& kept);
// Keeps the document's trades in `kept` before the file is read again over them; false, with the
// system's reason and `notDone` shown, when no copy could be made.
bool KeepDocumentTrades(const MarketSystem& system, const std::string& kept, const std::string& notDone);
