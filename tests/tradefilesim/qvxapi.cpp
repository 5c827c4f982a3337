/*
 * Carries out the simulation's document actions through QVX's own load, save, reload and close
 * code, and reports what a document then holds. The data source's dirty flag ties the steps
 * together: SetTrades raises it, SaveDocument succeeds only if it ends at 0, and CloseDocument
 * does nothing while it is set. A document has to be created or opened before the other calls mean
 * anything. OnSeams and the two TreatFileSystem functions take no document and set up the platform
 * layer instead.
 */
#include "tradefilesim/qvxapi.h"

#include <chrono>
#include <fstream>

#include "app/savecheck.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/atomicfile.h"
#include "platform/filesnapshot.h"
#include "platform/largebuffer.h"

namespace tradefilesim {

namespace qvxapi {

bool CreateDocument(Document& doc, const std::string& tradeFile, const TradeFileFormat& layout,
                    const std::string& documentFile) {
  doc.system.m_info.parseLcid = doc.system.m_info.displayLcid = 0x0409;
  doc.system.DataSource().tradesInFile = 1;
  doc.system.DataSource().path = tradeFile;
  doc.system.DataSource().format = layout;
  // Only a result of 1 counts as read; with any other the function returns before a document file
  // is written.
  if (doc.system.DataSource().tradeFile.Read(doc.system, tradeFile, layout,
                                             TradeReadMode::Replace | TradeReadMode::Quiet) != 1)
    return false;
  return SaveMarketSystemDocument(documentFile, doc.system, doc.format, doc.version) == DocumentSaveStatus::Saved;
}

bool OpenDocument(Document& doc, const std::string& documentFile) {
  return LoadMarketSystemDocument(documentFile, doc.system, doc.format, doc.version) == DocumentReadStatus::Read;
}

bool SaveDocument(Document& doc, const std::string& documentFile) {
  // Runs before anything is written, so a cancel here leaves the document file as it was.
  if (CheckTradeFileBeforeSave(doc.system) == SaveCheck::Cancel) return false;
  const bool saved =
      SaveMarketSystemDocument(documentFile, doc.system, doc.format, doc.version) == DocumentSaveStatus::Saved;
  // The flag is looked at after the save. While edits are still unsaved the reload keeps its
  // state, and the result is false even if the document file itself was written.
  if (doc.system.DataSource().dirty == 0) doc.reload.Forget();
  return saved && doc.system.DataSource().dirty == 0;
}

bool TradesModified(const Document& doc) { return doc.system.DataSource().dirty != 0; }

void ReloadTick(Document& doc) { doc.reload.Tick(doc.system); }

void CloseDocument(Document& doc) {
  if (!TradesModified(doc)) EnsureDataSourceOnClose(doc.system, doc.version);
}

std::string ReadsFrom(const Document& doc) { return doc.system.DataSource().path; }

bool CopyMadeBeforeItsSwap(const std::string& copy) {
  const std::optional<platform::MadeFrom> note = platform::madeFromNote(copy);
  // A file without a note gives false, the same as one whose note no longer says beforeSwap.
  return note && note->beforeSwap;
}

std::pair<std::uint64_t, std::uint64_t> LastReadBytes(const Document& doc) {
  // Size first, then hash: the checkers compare this pair with the size and hashOf of the bytes on
  // disk.
  return {doc.system.DataSource().tradeFile.Seen().size, doc.system.DataSource().tradeFile.Seen().hash};
}

std::vector<TradeLine> Trades(const Document& doc) {
  std::vector<TradeLine> trades;
  const Sequence& s = doc.system.m_sequence;
  for (int i = 0; i < s.m_tradeCount; ++i) trades.push_back({s.m_trades[i].GetSymbol(), s.m_trades[i].m_profitLoss});
  return trades;
}

bool SetTrades(Document& doc, const std::vector<TradeLine>& trades, const std::string& scratch) {
  std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
  for (const TradeLine& t : trades) out << t.symbol << ',' << t.profitLoss << "\r\n";
  // Closing flushes the buffered lines; without it the read below, which opens the file by its
  // path, could miss some of them.
  out.close();
  if (ReadTradesFile(doc.system, scratch, doc.system.DataSource().format,
                     TradeReadMode::Replace | TradeReadMode::Quiet) != 1)
    return false;
  // Set only after the scratch file was read, which marks the new trades as edits that the next
  // save has to write.
  doc.system.DataSource().dirty = 1;
  return true;
}

void TreatFileSystemAsShared() { platform::useFileLookFeatures(true, true); }

void TreatFileSystemAsKeepingNoExtendedAttributes() { platform::useExtendedAttributes(false); }

void OnSeams(std::function<void(const char* seam, const std::string& file)> seam,
             std::function<std::int64_t()> aheadNs) {
  // An empty seam takes out every hook and the test clock together, so no callback into a finished
  // run stays behind.
  if (!seam) {
    platform::setBeforeReplaceHook({});
    platform::setAfterLastLookHook({});
    platform::setAfterReplaceHook({});
    platform::SetFileReadHook({});
    platform::setReadClockForTests({}, {});
    return;
  }
  // Each hook keeps its own copy of seam, because the hooks are called long after this function
  // has returned.
  platform::setBeforeReplaceHook([seam](const std::string& file) { seam("before-replace", file); });
  platform::setAfterLastLookHook([seam](const std::string& file) { seam("after-last-look", file); });
  platform::setAfterReplaceHook([seam](const std::string& file) { seam("after-replace", file); });
  platform::SetFileReadHook([seam](platform::FileReadStep step, const char* path) {
    seam(step == platform::FileReadStep::LengthTaken  ? "read-length"
         : step == platform::FileReadStep::BytesTaken ? "read-bytes"
                                                      : "read-again",
         path ? path : "");
  });
  // The pause a read makes before it looks again at a file that changed just before it began.
  platform::setReadClockForTests(
      [aheadNs] {
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        // With aheadNs returning 2'000'000'000, a file changed just now looks two seconds old to a
        // read, without the run having to wait.
        return now + (aheadNs ? aheadNs() : 0);
      },
      [seam] { seam("pause", {}); });
}

}  // namespace qvxapi

}  // namespace tradefilesim
