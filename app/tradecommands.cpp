/*
 * Carries out the commands that change a market system's trades: filling them from computed
 * values, clearing them, and reading them from a linked or an imported file. All state lives in
 * the market system passed in: its sequence, its data-source record and its parse locale. Commands
 * that leave trades the linked file does not hold set the record's dirty flag, and a successful
 * reload clears it. Linking and importing let a callback choose between replacing and appending
 * when trades are held, and the file commands report through TradeCommandResult what the document
 * has to refresh.
 */
#include "app/tradecommands.h"

#include <algorithm>

#include "app/tradeimport.h"
#include "engine/model/tradefilereader.h"
#include "engine/tradefile/tradefile.h"
#include "platform/uiservices.h"

bool CreateTradesFromValues(MarketSystem& system, const MakeTradesValues& values, const std::vector<double>& pl) {
  Sequence& seq = system.m_sequence;
  // Taken before the resize or clear below, which changes what the sequence holds.
  const bool heldNone = seq.m_tradeCount <= 0 && seq.m_riskCount <= 0;
  const bool append = values.applyIndex == 1;
  const int added = static_cast<int>(pl.size());
  // The stored count can exceed the slots really held, so only trades with a slot are kept. With a
  // count of 500, a capacity of 0 and 20 new values, held is 0 and the append sizes for 20, not
  // 520.
  const int held = std::clamp(seq.m_tradeCount, 0, seq.m_capacity);
  const int count = append ? held + added : added;
  if (append)
    system.ResizeKeepingTrades(count);
  else
    system.ClearTrades(count);
  for (const double v : pl)
    seq.SetNextTrade({.profitLoss = v, .hasProfitLoss = true, .size = values.unitsPerTrade});
  // The new values carry no dates, so after an append even a sequence that had dates counts as
  // undated.
  seq.m_hasDates = 0;
  seq.m_dateProblem = 0;
  AddColumnCode(system.DataSource().format, TradeColumnCode::ProfitLoss);
  AddColumnCode(system.DataSource().format, TradeColumnCode::Size);
  MarkTradesUnsaved(system);
  return heldNone;
}

void RecordRiskChange(MarketSystem& system) {
  system.DataSource().dirty = 1;
  AddColumnCode(system.DataSource().format, TradeColumnCode::Risk);
}

void ClearAllTrades(MarketSystem& system) {
  system.ClearTrades();
  MarkTradesUnsaved(system);
}

bool HoldsTrades(const MarketSystem& system) {
  return system.m_sequence.m_tradeCount > 0 || system.m_sequence.m_riskCount > 0;
}

bool TradesNotRead(const MarketSystem& system) {
  const Sequence& seq = system.m_sequence;
  // The smaller of the two sizes is what can be indexed. A count of 120 with no slots gives true;
  // an empty system compares 0 with 0 and gives false.
  const int slots = std::min(seq.m_capacity, static_cast<int>(seq.m_trades.size()));
  return std::max(seq.m_tradeCount, seq.m_riskCount) > slots;
}

namespace {

// The data-source link as it was before "Data Source" applied the dialog's values.
struct LinkBefore {
  std::int32_t linked = 0;
  std::string path;
  TradeFileFormat layout;
  std::uint32_t parseLcid = 0;
  // The braces fill the fields in declaration order, so reordering the fields means reordering
  // this list too.
  static LinkBefore Of(const MarketSystem& system) {
    return {system.DataSource().tradesInFile, system.DataSource().path, system.DataSource().format, system.m_info.parseLcid};
  }
  void RestoreInto(MarketSystem& system) const {
    system.DataSource().tradesInFile = linked;
    system.DataSource().path = path;
    system.DataSource().format = layout;
    system.m_info.parseLcid = parseLcid;
  }
};

}  // namespace

TradeCommandResult ApplyDataSource(MarketSystem& system, const SetupTradesValues& values, const AskReplace& askReplace) {
  // Must come before the first assignment below, or a failed read would restore the new link.
  const LinkBefore before = LinkBefore::Of(system);
  system.DataSource().tradesInFile = values.dataSource;
  if (values.dataSource) {
    system.DataSource().path = values.path;
    system.DataSource().format = values.format;
  }
  system.m_info.parseLcid = values.parseLcid;
  if (!values.fileHasData) {
    // The trades go into the new, empty file at the next save.
    if (system.m_sequence.m_orderLength > 0) system.DataSource().dirty = 1;
    if (!values.formatEdited) return TradeCommandResult::Changed;
  }
  TradeReadMode mode = TradeReadMode::Replace;
  if (HoldsTrades(system)) {
    const ReplaceChoice choice = askReplace();
    // Ignore skips only the read: the new link, layout and locale stay, hence Changed. In
    // ImportTrades nothing has been touched at that point, so it returns Nothing.
    if (choice == ReplaceChoice::Ignore) return TradeCommandResult::Changed;
    if (choice != ReplaceChoice::Replace) mode = TradeReadMode::Append;
  }
  if (!system.DataSource().tradeFile.Read(system, system.DataSource().path, system.DataSource().format, mode)) {
    // Copied first because the restore overwrites the path, and the message has to name the file
    // that failed.
    const std::string path = system.DataSource().path;
    before.RestoreInto(system);
    platform::ui().showMessage("Can't read trades from " + path + ". Please try another trades file.");
    return TradeCommandResult::Changed;
  }
  // The file's trades took the place of the document's: edits saved beside it are not among them.
  if (Replaces(mode)) TradeFile::TellOfEditsBeside(system);
  return TradeCommandResult::NewTrades;
}

TradeCommandResult ImportTrades(MarketSystem& system, const std::string& path, const TradeFileFormat& layout,
                                std::uint32_t parseLcid, bool heldTrades, const AskReplace& askReplace) {
  TradeReadMode mode = TradeReadMode::Replace;
  if (heldTrades) {
    const ReplaceChoice choice = askReplace();
    if (choice == ReplaceChoice::Ignore) return TradeCommandResult::Nothing;
    if (choice != ReplaceChoice::Replace) mode = TradeReadMode::Append;
  }
  // The file is read in its own locale, which then also writes the document's trades back.
  const std::uint32_t ownLcid = system.m_info.parseLcid;
  system.m_info.parseLcid = parseLcid;
  if (!ReadTradesFile(system, path, layout, mode | TradeReadMode::Quiet)) {
    system.m_info.parseLcid = ownLcid;
    platform::ui().showMessage("Can't import trades from " + path + ". Please try another file.");
    return TradeCommandResult::Nothing;
  }
  // The imported trades are not yet in the data-source file.
  MarkTradesUnsaved(system);
  return TradeCommandResult::NewTrades;
}

TradeCommandResult ReloadTrades(MarketSystem& system) {
  if (system.Control().busy.load() != 0 || !system.DataSource().tradesInFile) return TradeCommandResult::Nothing;
  // Replaces without asking, so edits not yet saved give way to the file's trades.
  if (!system.DataSource().tradeFile.Read(system, system.DataSource().path, system.DataSource().format,
                                          TradeReadMode::Replace)) {
    platform::ui().showMessage("Can't reload trades from trades file: " + system.DataSource().path);
    return TradeCommandResult::Nothing;
  }
  system.DataSource().dirty = 0;  // the trades now equal the file
  return TradeCommandResult::NewTrades;
}
