// The market system's part of a document stream and the re-reading of its trades from the
// data-source file. The stream holds settings and results, never the trades of the current
// forms: those stay in the data-source file and are read again on every load.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/tradefile/tradefile.h"
#include "engine/model/movedfile.h"
#include "engine/model/tradefilereader.h"
#include "engine/model/tradefilewriter.h"
#include "platform/localetable.h"
#include "platform/uiservices.h"

using platform::Archive;
using platform::ArchiveError;

namespace {

constexpr int kFirstCurrentForm = 30000;      // older forms carry the trades in the stream
constexpr int kLastFormWithoutLocales = 30000;
constexpr int kLastFormWithoutCurves = 32000;

// Locale given to a system whose stream has none.
std::uint32_t UserDefaultLcid() { return platform::LocaleTable::userDefault(); }

// ---- trade-file access ------------------------------------------------------------------------

// Reads the trades of `path` with the system's own layout, replacing its trades: 1 on success,
// else `unread` says why not. A document the user opens reads them under the progress window,
// and its Cancel stops the whole open (DocumentReadCancelled); a file another program is writing
// is waited for there until it stands still. A document read within longer work (a portfolio's
// member) reads them under that work's window, which names the file while it is read.
int ReadDataSource(MarketSystem& system, const std::string& path, TradeFileUnread* unread = nullptr) {
  DataSourceLoad& load = system.DataSource().load;
  const TradeFileFormat format = system.DataSource().format;
  const std::string reading = "Reading trades from " + StoredPathFileName(path) + "...";
  int read = 0;
  if (load.within && !load.readWithoutAsking) {
    platform::ui().retitleProgress(reading);
    read = system.DataSource().tradeFile.Read(system, path, format, TradeReadMode::Replace, load.within, unread);
  } else if (!load.readStoppable || load.readWithoutAsking) {
    read = system.DataSource().tradeFile.Read(system, path, format, TradeReadMode::Replace, {}, unread);
  } else {
    platform::ProgressScope progress(reading);
    read = system.DataSource().tradeFile.Read(
        system, path, format, TradeReadMode::Replace, [&progress](double done) { return progress.step(done); }, unread);
    if (read == 1 && !progress.step(1.0)) read = kReadCancelled;
  }
  if (read == kReadCancelled) throw DocumentReadCancelled();
  // What a save stopped beside the file left is looked at once as the document opens; a
  // timer's reads leave it to the next opening or save.
  if (read == 1 && !load.readWithoutAsking) {
    if (load.within) {
      load.lookBesideDue = true;
    } else {
      TradeFile::KeepWhatStoppedSavesLeft(system);
      TradeFile::TellOfEditsBeside(system);
    }
  }
  return read;
}

// Lets the user pick another trade file, starting from the system's layout; false when none was
// chosen.
bool ChooseOtherDataSource(MarketSystem& system, std::string& path) {
  int nonEmpty = 0;
  path.clear();
  return SelectTradesFile(system, path, system.DataSource().format, 1, 1, nonEmpty);
}

// ---- paths ------------------------------------------------------------------------------------

// The data-source file opens for reading and is a regular file with contents.
bool DataSourceHoldsTrades(const std::string& path) {
  if (!UsablePath(path)) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0) return false;
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

// ---- the pieces of the stream -----------------------------------------------------------------

void WriteFileFormat(Archive& ar, const TradeFileFormat& f) {
  ar.writeInt32(f.m_mergeLines);
  ar.writeInt32(f.m_linesToSkip);
  ar.writeInt32(f.m_skipLines);
  ar.writeInt32(f.m_commaSeparated);
  ar.writeInt32(f.m_valuesInPercent);
  ar.writeInt32(f.m_semicolonSeparated);
  ar.writeInt32(f.m_spaceSeparated);
  ar.writeInt32(f.m_tabSeparated);
  const int columns = std::clamp<int>(f.m_columnCount, 0, TradeFileFormat::kMaxColumns);
  ar.writeInt32(columns);
  for (int c = 0; c < columns; ++c) ar.writeInt32(f.m_columns[static_cast<std::size_t>(c)]);
}

void ReadFileFormat(Archive& ar, TradeFileFormat& f) {
  TradeFileFormat r = f;
  r.m_mergeLines = ar.readInt32();
  r.m_linesToSkip = ar.readInt32();
  r.m_skipLines = ar.readInt32();
  r.m_commaSeparated = ar.readInt32();
  r.m_valuesInPercent = ar.readInt32();
  r.m_semicolonSeparated = ar.readInt32();
  r.m_spaceSeparated = ar.readInt32();
  r.m_tabSeparated = ar.readInt32();
  const std::int32_t columns = ar.readInt32();
  if (columns < 0 || columns > TradeFileFormat::kMaxColumns)
    throw ArchiveError("column count of the trade-file layout out of range");
  ar.requireAvailable(columns, 4);
  r.m_columnCount = columns;
  for (int c = 0; c < columns; ++c) r.m_columns[static_cast<std::size_t>(c)] = ar.readInt32();
  f = r;
}

// The three Monte Carlo curves hold exactly one value per equity point.
bool CurvesFit(const MarketSystem& ms, std::int64_t points) {
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(points, 0));
  return ms.Curve().mcHighEquity.size() == n && ms.Curve().mcLowEquity.size() == n && ms.Curve().mcMedianEquity.size() == n;
}

void DropCurves(MarketSystem& ms) {
  std::vector<double>().swap(ms.WritableCurve().mcHighEquity);
  std::vector<double>().swap(ms.WritableCurve().mcLowEquity);
  std::vector<double>().swap(ms.WritableCurve().mcMedianEquity);
}

// Before the data-source rows are written: the data-source file must exist and hold the trades;
// when it is missing, empty or marked dirty the trades are written to it.
void EnsureDataSource(MarketSystem& ms) {
  if (!ms.DataSource().dirty && ms.m_sequence.m_tradeCount > 0) {
    // Without a data source the stored path names no file of ours, whatever may exist there.
    if (!ms.DataSource().tradesInFile || !DataSourceHoldsTrades(ms.DataSource().path)) ms.DataSource().dirty = 1;
  }
  if (!ms.DataSource().dirty) return;
  const int saved = SaveTradesFile(ms);
  if (saved == 1) ms.DataSource().dirty = 0;
  // The user stopped it: the document is not written either.
  if (saved == kWriteCancelled) throw TradeWriteStopped{};
}

// What the stream said about the order before the trades were read again.
struct SavedOrder {
  std::int32_t randomized = 0;
  std::int32_t first = 0;
  std::int32_t last = -1;
  std::int32_t tradeCount = 0;
  std::vector<std::int32_t> order;
};

// Puts the saved order and range back over the n trades just read.
void RestoreOrder(MarketSystem& ms, const SavedOrder& saved) {
  Sequence& s = ms.m_sequence;
  const int n = s.m_tradeCount;
  s.SetOrder(static_cast<int>(saved.order.size()), saved.order.data(), saved.first, saved.last);
  int first = 0, last = n - 1;
  if (saved.last == saved.tradeCount - 1 && n > saved.tradeCount) {
    first = saved.first;  // the range reached the end: trades added since then join it
  } else if (saved.last <= n - 1) {
    first = saved.first;
    last = saved.last;
  }
  // A stored range that cannot lie within the trades gives all of them.
  if (first < 0 || first > last + 1) {
    first = 0;
    last = n - 1;
  }
  s.SetRange(first, last);
  s.m_randomized = saved.randomized;
}

// Re-reads the trades from the data source. False when no file could be read and the market
// system was emptied. orderChanged tells whether the trades in the order now differ from the
// saved ones in number or range (the file gained or lost trades, or withdrawals were added).
bool ReloadTrades(MarketSystem& ms, const std::string& documentFolder, const SavedOrder& saved, bool& orderChanged) {
  bool read = false;
  TradeFileUnread unread = TradeFileUnread::Other;
  if (UsablePath(ms.DataSource().path)) {
    const bool timer = ms.DataSource().load.readWithoutAsking;
    std::string path = ms.DataSource().path;
    // A timer's read looks beside the document only: a file gone for now is tried again at its
    // next tick, not searched for over the disk.
    MovedFileSearch besideOnly;
    besideOnly.folders.clear();
    besideOnly.timeBudget = std::chrono::milliseconds(500);
    if (timer)
      FindMovedFile(path, documentFolder, besideOnly);
    else
      FindMovedFile(path, documentFolder);
    if (path != ms.DataSource().path) ms.DataSource().load.changedOnLoad = 1;
    ms.DataSource().path = path;
    // Nor does it read a file that is empty for now (a platform starting it anew), which the
    // reader would refuse with a message.
    std::error_code ec;
    if (!timer || (std::filesystem::is_regular_file(path, ec) && !TradeFileHoldsNoText(path)))
      read = ReadDataSource(ms, path, &unread) == 1;
  }
  if (!read && ms.DataSource().load.readWithoutAsking) {
    ms.DataSource().load.tradesNotRead = true;
    ms.DataSource().load.tradesBeingWritten = unread == TradeFileUnread::BeingWritten;
  } else if (!read && unread == TradeFileUnread::BeingWritten) {
    // Another program writing the file makes it no bad file: the reader said so, and the file
    // stays the document's, to be read again once it stands still.
    platform::ui().showMessage("Opening QVX file without trades.");
  } else if (!read) {
    const std::string why = TradeFileUnreadText(unread);
    platform::ui().showMessage("Problem reading file of trade data: " + ms.DataSource().path + ". " +
                               (why.empty() ? "" : why + " ") + "Please select another file.");
    std::string chosen;
    if (ChooseOtherDataSource(ms, chosen)) {
      ms.DataSource().path = chosen;
      if (UsablePath(chosen) && ReadDataSource(ms, chosen) == 1) {
        ms.DataSource().load.changedOnLoad = 1;
        read = true;
      } else {
        platform::ui().showMessage("Can't open selected file: " + ms.DataSource().path +
                                   ". Opening QVX file without trades.");
      }
    } else {
      platform::ui().showMessage("Opening QVX file without trades.");
    }
  }
  if (!read) {
    // No trades, results cleared; the settings, name and locales read from the stream stay.
    ms.ClearKeepingSettings();
    return false;
  }
  RestoreOrder(ms, saved);
  const Sequence& s = ms.m_sequence;
  orderChanged = s.m_firstTrade != saved.first || s.m_lastTrade != saved.last ||
                 s.m_orderLength != static_cast<std::int32_t>(saved.order.size());
  if (ms.AddPeriodicWithdrawals()) {
    ms.SizeWorkArrays(ms.m_sequence.m_capacity);
    ms.DataSource().load.changedOnLoad = 1;
    ms.DataSource().dirty = 1;
    orderChanged = true;
  }
  return true;
}

}  // namespace

void MarketSystem::PrepareToStore() {
  // The trade file is written first: trades another program appended to it join the
  // document's as it is written, and the stream records the trades as they then are.
  if (!m_info.isCombined) EnsureDataSource(*this);
  // Curves go into the stream only with one value per equity point; results without them
  // (after an old-version load, a failed run or a reload that changed the trade count) are
  // stored as not valid, so that the next recalculation runs Monte Carlo again.
  const std::int64_t points = static_cast<std::int64_t>(m_sequence.m_orderLength) + 1;
  if (m_analysis.m_mcValid == 1 && points >= 2 && !CurvesFit(*this, points)) m_analysis.m_mcValid = 0;
}

void MarketSystem::Store(Archive& ar) {
  platform::ArchiveVersionScope keepVersion(ar);
  ar.writeInt32(m_info.isCombined);
  ar.writeString(m_info.description);
  m_analysis.Serialize(ar);
  if (!m_info.isCombined) {
    m_sequence.Serialize(ar);
    ar.writeInt32(m_source.tradesInFile);
    ar.writeString(m_source.path);
    ar.writeInt32(m_source.autoReload);
    ar.writeDouble(m_source.reloadInterval.days());
    WriteFileFormat(ar, m_source.format);
  }
  ar.writeInt32(static_cast<std::int32_t>(m_info.displayLcid));
  if (!m_info.isCombined) ar.writeInt32(static_cast<std::int32_t>(m_info.parseLcid));
  if (m_analysis.m_mcValid == 1) {
    const std::int64_t points = static_cast<std::int64_t>(m_sequence.m_orderLength) + 1;
    ar.writeInt32(static_cast<std::int32_t>(points));
    if (points >= 2) {
      for (const auto* curve : {&m_curve.mcHighEquity, &m_curve.mcLowEquity, &m_curve.mcMedianEquity})
        ar.writeDoubles(curve->data(), curve->size());
    }
  }
}

// The stream is in the layout of the archive's version; storing always writes the newest.
// Storing first makes sure that the data-source file holds the trades (DataSource().dirty stays
// 1 when they could not be written); loading re-reads the trades from that file, asking the
// user for another one when it cannot be read.
void MarketSystem::Serialize(Archive& ar) {
  if (ar.isStoring()) {
    PrepareToStore();
    Store(ar);
    return;
  }
  platform::ArchiveVersionScope keepVersion(ar);
  const int version = ar.version();

  m_run.busy = 0;
  m_source.load.changedOnLoad = 0;
  m_source.load.lookBesideDue = false;
  m_source.load.tradesNotRead = m_source.load.tradesBeingWritten = false;
  m_source.tradeFile.BeginLoad();
  DropCurves(*this);

  if (version < kFirstCurrentForm) {
    // The legacy form: the sequence with its trades, then the analysis; no data source yet, so
    // the first store writes the trades to a file.
    m_sequence.Serialize(ar);
    m_analysis.Serialize(ar);
    m_info.description = "NA";
    m_source.tradesInFile = 0;
    m_source.path = "Undef";
    m_source.dirty = 1;
    m_source.autoReload = 0;
    m_source.reloadInterval = platform::OleSpan(0.0);
    m_source.format = TradeFileFormat();
    m_info.displayLcid = m_info.parseLcid = UserDefaultLcid();
    SizeWorkArrays(std::max(m_sequence.m_capacity, m_sequence.m_orderLength));
    m_curve.pointCount = m_sequence.m_orderLength + 1;
    return;
  }

  m_info.isCombined = ar.readInt32();
  m_info.description = ar.readString();
  m_analysis.Serialize(ar);
  // Decides whether the stream holds curves, also when an emptying reload clears the results.
  const std::int32_t storedMcValid = m_analysis.m_mcValid;

  bool reloaded = false, orderChanged = false;
  if (!m_info.isCombined) {
    m_sequence.Serialize(ar);
    SavedOrder saved;
    saved.randomized = m_sequence.m_randomized;
    saved.first = m_sequence.m_firstTrade;
    saved.last = m_sequence.m_lastTrade;
    saved.tradeCount = m_sequence.m_tradeCount;
    saved.order.assign(m_sequence.m_order.begin(),
                       m_sequence.m_order.begin() +
                           std::min<std::ptrdiff_t>(m_sequence.m_orderLength,
                                                    static_cast<std::ptrdiff_t>(m_sequence.m_order.size())));

    m_source.tradesInFile = ar.readInt32();
    m_source.path = ar.readString();
    m_source.autoReload = ar.readInt32();
    m_source.reloadInterval = platform::OleSpan(ar.readDouble());
    ReadFileFormat(ar, m_source.format);
    if (version > kLastFormWithoutLocales) {
      m_info.displayLcid = static_cast<std::uint32_t>(ar.readInt32());
      m_info.parseLcid = static_cast<std::uint32_t>(ar.readInt32());
    } else {
      m_info.displayLcid = m_info.parseLcid = UserDefaultLcid();
    }
    if (m_source.tradesInFile && !m_source.load.readRecordsOnly) reloaded = ReloadTrades(*this, DocumentFolder(ar.filePath()), saved, orderChanged);
  } else {
    m_info.parseLcid = 0;
    m_info.displayLcid = version > kLastFormWithoutLocales ? static_cast<std::uint32_t>(ar.readInt32()) : UserDefaultLcid();
  }

  if ((!m_source.tradesInFile || !reloaded) && !m_source.load.readRecordsOnly) {
    // Work arrays for the slots held and the positions stored, never for a count alone.
    const int n = std::max(m_sequence.m_capacity, m_sequence.m_orderLength);
    if (n > 0) SizeWorkArrays(n);
  }
  m_curve.pointCount = m_sequence.m_orderLength + 1;

  bool curvesRead = false;
  if (version > kLastFormWithoutCurves && storedMcValid == 1) {
    const std::int32_t k = ar.readInt32();
    if (k > 1) {
      ar.requireAvailable(3 * static_cast<std::int64_t>(k), 8);
      for (auto* curve : {&m_curve.mcHighEquity, &m_curve.mcLowEquity, &m_curve.mcMedianEquity}) {
        curve->resize(static_cast<std::size_t>(k));
        for (double& v : *curve) v = ar.readDouble();
      }
      curvesRead = true;
    }
  }
  // Results for other trades than the order now holds are stale, and curves of another length
  // than the order would be read past their end. A portfolio's combined order is rebuilt from
  // its members afterwards and checked there.
  if (!m_info.isCombined && (orderChanged || (curvesRead && !CurvesFit(*this, m_curve.pointCount)))) {
    DropCurves(*this);
    m_analysis.m_mcValid = 0;
  }
}
