#include "app/savecheck.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/calc/marketsystem.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/filewriters.h"
#include "platform/sharedfileswap.h"
#include "platform/uiservices.h"

using platform::FileChange;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

// The system's reason leads: it tells what can be done about it.
void ShowNoCopy(const std::string& reason, const std::string& path) {
  platform::ui().showMessage(reason + ". Can't make a back-up copy of " + path + ". The document was not saved.",
                             MessageButtons::Ok, MessageIcon::Warning);
}

// The file as it is now, which the user agreed to write over; nothing (shown) when it cannot be read.
std::optional<platform::FileFingerprint> AgreedFile(const std::string& path) {
  errno = 0;
  std::optional<platform::FileFingerprint> now = platform::fingerprintFile(path);
  if (!now) ShowNoCopy(std::strerror(errno != 0 ? errno : EIO), path);
  return now;
}

// How many trades the file at the data source holds now, read as the document reads it; -1 when
// it cannot be read.
int TradesInFileNow(const MarketSystem& system) {
  const TradeRecords now =
      ReadTradeFileRecords(system.DataSource().path, system.DataSource().format, TradeRecordsOptions(system.m_info.parseLcid));
  return now.result == 1 ? now.trades.m_tradeCount : -1;
}

}  // namespace

std::string RereadDropsText(const MarketSystem& system, const std::string& kept) {
  const int inFile = TradesInFileNow(system);
  const int inDocument = system.m_sequence.m_tradeCount;
  std::string text;
  if (inFile >= 0 && inFile < inDocument)
    text = " The file now holds " + std::to_string(inFile) + (inFile == 1 ? " trade" : " trades") +
           " and the document " + std::to_string(inDocument) + ": " + std::to_string(inDocument - inFile) +
           (inDocument - inFile == 1 ? " of the document's trades is" : " of the document's trades are") +
           " no longer in the file.";
  return text + " A copy of the document's trades is saved in " + kept + " first.";
}

bool KeepDocumentTrades(const MarketSystem& system, const std::string& kept, const std::string& notDone) {
  const std::optional<std::string> why = WriteTradesCopy(system, kept);
  if (!why) return true;
  platform::ui().showMessage(*why + ". Can't make a back-up copy of the document's trades in " + kept + ". " + notDone,
                             MessageButtons::Ok, MessageIcon::Warning);
  return false;
}

SaveCheck CheckDocumentFileBeforeSave(const platform::FileFingerprint& seen, const std::string& target,
                                      platform::ReplaceCheck& check) {
  check = {};
  check.nameCopy = [target] { return BackupNameFor(target); };
  if (!seen.known() || !platform::samePath(seen.path, target)) return SaveCheck::Save;
  check.expected = seen;
  if (!platform::changedByAnother(platform::compareWithDisk(seen))) return SaveCheck::Save;
  const std::string backup = BackupNameFor(target);
  // Reading the document again here would drop every change made in this window; the user
  // who wants the other program's version closes the window without saving and opens it.
  const MessageResult answer = platform::ui().showMessage(
      target + " was changed by another program after QVX read it. Write over it? The file as it is now will be "
               "kept in " + backup + ". Click 'No' to not save.",
      MessageButtons::YesNo, MessageIcon::Question);
  if (answer != MessageResult::Yes) return SaveCheck::Cancel;
  // The copy is made as the file is replaced: a save that then does not go ahead leaves none.
  const std::optional<platform::FileFingerprint> agreed = AgreedFile(target);
  if (!agreed) return SaveCheck::Cancel;
  check.expected = *agreed;
  check.keepAs = backup;
  return SaveCheck::Save;
}

SaveCheck CheckTradeFileBeforeSave(MarketSystem& system) {
  if (!TradeFile::SaveWrites(system)) return SaveCheck::Save;
  const FileChange change = system.DataSource().tradeFile.Change(system);
  // The user stopped the save as its look at the file began.
  if (system.DataSource().tradeFile.SaveStopped()) return SaveCheck::Cancel;
  if (!platform::changedByAnother(change)) return SaveCheck::Save;
  // Lines another program appended are its trades, not a version of the file to choose against
  // the document's: the save joins them and says so in its one message, which also says where the
  // document's trades went beside the file, as it does for lines appended while it writes. A
  // question here would be a second box about the same save.
  if (change == FileChange::Appended) return SaveCheck::Save;
  // A file another program may be writing is left to it whatever the answer would be: the save
  // takes in what it appended and puts edited trades beside it, and says so. So is a file that
  // ends inside a line, which is never written over.
  if (!MayReplace(TradeFile::Look(system.DataSource().path, false)) ||
      platform::endsInsideLine(system.DataSource().path))
    return SaveCheck::Save;
  const std::string path = system.DataSource().path;
  // Where "Yes" keeps the document's trades before it reads the file again.
  const std::string kept = BackupNameFor(path);
  const std::string question =
      path + " was changed by another program after QVX read it. Read it again before saving? The unsaved changes "
             "to the trades are then dropped." + RereadDropsText(system, kept) +
      " Click 'No' to save the document's trades beside it (the file is kept as it is), or 'Cancel' to not save.";
  switch (platform::ui().showMessage(question, MessageButtons::YesNoCancel, MessageIcon::Question)) {
    case MessageResult::Yes:
      // Reading the file again drops what only the document holds: it is kept first.
      if (!KeepDocumentTrades(system, kept, "The document was not saved.")) return SaveCheck::Cancel;
      if (system.DataSource().tradeFile.Read(system, path, system.DataSource().format, TradeReadMode::Replace) != 1) {
        platform::ui().showMessage("Can't reload trades from trades file: " + path + ". The document was not saved.",
                                   MessageButtons::Ok, MessageIcon::Warning);
        return SaveCheck::Cancel;
      }
      // The trades now equal the file.
      system.DataSource().dirty = 0;
      return SaveCheck::SaveReloaded;
    case MessageResult::No:
      // The program that changed the file owns it and may write its own version over anything
      // put there: the save leaves it as it is and puts the document's trades beside it.
      return SaveCheck::Save;
    default: return SaveCheck::Cancel;
  }
}
