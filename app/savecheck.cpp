#include "app/savecheck.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/calc/marketsystem.h"
#include "engine/model/datasourcefile.h"
#include "engine/model/tradefilewriter.h"
#include "platform/uiservices.h"

namespace fs = std::filesystem;
using platform::FileChange;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

namespace {

void ShowNoCopy(const std::string& path) {
  platform::ui().showMessage("Can't make a back-up copy of " + path + ". The document was not saved.",
                             MessageButtons::Ok, MessageIcon::Warning);
}

// Copies the file as it is now to `backup`; false (shown) when no copy could be made.
bool KeepCopy(const std::string& path, const std::string& backup) {
  std::error_code ec;
  if (fs::copy_file(path, backup, fs::copy_options::none, ec) && !ec) return true;
  ShowNoCopy(path);
  return false;
}

bool Changed(FileChange change) { return change == FileChange::Appended || change == FileChange::Replaced; }

}  // namespace

std::string BackupNameFor(const std::string& path) {
  // A file named without its folder is the one in the current folder, and its copy goes beside
  // it there, not into the folder where copies of nameless trade lists go.
  std::error_code absoluteError;
  const fs::path p = fs::absolute(fs::path(path), absoluteError);
  const std::string where = absoluteError ? path : p.string();
  const std::string extension = p.extension().string();
  for (int attempt = 0;; ++attempt) {
    // The trade files' back-up name, with this file's extension in place of theirs.
    fs::path candidate(MakeBackupFileName(where));
    if (!extension.empty()) candidate.replace_extension(extension);
    std::error_code ec;
    if (!fs::exists(candidate, ec) || attempt >= 100) return candidate.string();
  }
}

SaveCheck CheckDocumentFileBeforeSave(const platform::FileFingerprint& seen, const std::string& target) {
  if (!seen.known() || !platform::samePath(seen.path, target)) return SaveCheck::Save;
  if (!Changed(platform::compareWithDisk(seen))) return SaveCheck::Save;
  const std::string backup = BackupNameFor(target);
  // Reading the document again here would drop every change made in this window; the user
  // who wants the other program's version closes the window without saving and opens it.
  const MessageResult answer = platform::ui().showMessage(
      target + " was changed by another program after QVX read it. Write over it? The file as it is now will be "
               "kept in " + backup + ". Click 'No' to not save.",
      MessageButtons::YesNo, MessageIcon::Question);
  if (answer != MessageResult::Yes) return SaveCheck::Cancel;
  return KeepCopy(target, backup) ? SaveCheck::Save : SaveCheck::Cancel;
}

SaveCheck CheckTradeFileBeforeSave(MarketSystem& system) {
  if (!SaveWritesDataSource(system)) return SaveCheck::Save;
  const FileChange change = DataSourceChange(system);
  if (!Changed(change)) return SaveCheck::Save;
  const std::string path = system.DataSource().path;
  const std::string backup = BackupNameFor(path);
  const bool appended = change == FileChange::Appended;
  const std::string question =
      appended ? path + " was changed by another program after QVX read it: trades were added to it. Add them to "
                        "the document's trades before saving? Click 'No' to write over the file (it is kept as it is "
                        "now in " + backup + "), or 'Cancel' to not save."
               : path + " was changed by another program after QVX read it. Read it again before saving? The "
                        "unsaved changes to the trades are then dropped. Click 'No' to write over the file (it is "
                        "kept as it is now in " + backup + "), or 'Cancel' to not save.";
  switch (platform::ui().showMessage(question, MessageButtons::YesNoCancel, MessageIcon::Question)) {
    case MessageResult::Yes:
      if (appended) {
        if (ReadAppendedTrades(system) == 1) return SaveCheck::SaveNewTrades;
        platform::ui().showMessage("The trades added to " + path + " could not be read. The document was not saved.",
                                   MessageButtons::Ok, MessageIcon::Warning);
        return SaveCheck::Cancel;
      }
      if (ReadDataSourceFile(system, path, system.DataSource().format, 1, 0) != 1) {
        platform::ui().showMessage("Can't reload trades from trades file: " + path + ". The document was not saved.",
                                   MessageButtons::Ok, MessageIcon::Warning);
        return SaveCheck::Cancel;
      }
      // The trades now equal the file.
      system.DataSource().dirty = 0;
      return SaveCheck::SaveReloaded;
    case MessageResult::No: {
      // Settled before the copy is made: what another program writes after it still stops the
      // trades from being written over it.
      const platform::FileFingerprint before = system.DataSource().seen;
      const bool settled = AcceptDataSourceAsIs(system);
      if (settled && KeepCopy(path, backup)) return SaveCheck::Save;
      if (!settled) ShowNoCopy(path);
      system.DataSource().seen = before;
      return SaveCheck::Cancel;
    }
    default: return SaveCheck::Cancel;
  }
}
