#include "app/tradecommands.h"

#include <algorithm>

#include "app/tradeimport.h"
#include "engine/model/datasourcefile.h"
#include "engine/model/tradefilereader.h"
#include "platform/uiservices.h"

bool CreateTradesFromValues(MarketSystem& system, const MakeTradesValues& values, const std::vector<double>& pl) {
  Sequence& seq = system.m_sequence;
  const bool heldNone = seq.m_tradeCount <= 0 && seq.m_riskCount <= 0;
  const bool append = values.applyIndex == 1;
  const int added = static_cast<int>(pl.size());
  const int held = std::clamp(seq.m_tradeCount, 0, seq.m_capacity);
  const int count = append ? held + added : added;
  if (append)
    system.ResizeKeepingTrades(count);
  else
    system.ClearTrades(count);
  for (const double v : pl)
    seq.SetNextTrade(v, 1, 0, values.unitsPerTrade, 0, 0, platform::OleDate::null(), 0, 0,
                     platform::OleDate::null(), 0, 0, 0, "", 0, 1.0, kTradeRegular);
  seq.m_hasDates = 0;
  seq.m_dateProblem = 0;
  AddColumnCode(system.m_fileFormat, TradeColumnCode::ProfitLoss);
  AddColumnCode(system.m_fileFormat, TradeColumnCode::Size);
  MarkTradesUnsaved(system);
  return heldNone;
}

void RecordRiskChange(MarketSystem& system) {
  system.m_dataSourceDirty = 1;
  AddColumnCode(system.m_fileFormat, TradeColumnCode::Risk);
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
  const int slots = std::min(seq.m_capacity, static_cast<int>(seq.m_trades.size()));
  return std::max(seq.m_tradeCount, seq.m_riskCount) > slots;
}

namespace {

// The data-source link as it was before "Data Source" applied the dialog's values.
struct DataSourceLink {
  std::int32_t linked = 0;
  std::string path;
  TradeFileFormat layout;
  std::uint32_t parseLcid = 0;
  static DataSourceLink Of(const MarketSystem& system) {
    return {system.m_tradesInDataSource, system.m_dataSourcePath, system.m_fileFormat, system.m_parseLcid};
  }
  void RestoreInto(MarketSystem& system) const {
    system.m_tradesInDataSource = linked;
    system.m_dataSourcePath = path;
    system.m_fileFormat = layout;
    system.m_parseLcid = parseLcid;
  }
};

}  // namespace

TradeCommandResult ApplyDataSource(MarketSystem& system, const SetupTradesValues& values, const AskReplace& askReplace) {
  const DataSourceLink before = DataSourceLink::Of(system);
  system.m_tradesInDataSource = values.dataSource;
  if (values.dataSource) {
    system.m_dataSourcePath = values.path;
    system.m_fileFormat = values.format;
  }
  system.m_parseLcid = values.parseLcid;
  if (!values.fileHasData) {
    // The trades go into the new, empty file at the next save.
    if (system.m_sequence.m_orderLength > 0) system.m_dataSourceDirty = 1;
    if (!values.formatEdited) return TradeCommandResult::Changed;
  }
  int replace = 1;
  if (HoldsTrades(system)) {
    const ReplaceChoice choice = askReplace();
    if (choice == ReplaceChoice::Ignore) return TradeCommandResult::Changed;
    replace = choice == ReplaceChoice::Replace ? 1 : 0;
  }
  if (!ReadDataSourceFile(system, system.m_dataSourcePath, system.m_fileFormat, replace, 0)) {
    const std::string path = system.m_dataSourcePath;
    before.RestoreInto(system);
    platform::ui().showMessage("Can't read trades from " + path + ". Please try another trades file.");
    return TradeCommandResult::Changed;
  }
  return TradeCommandResult::NewTrades;
}

TradeCommandResult ImportTrades(MarketSystem& system, const std::string& path, const TradeFileFormat& layout,
                                std::uint32_t parseLcid, bool heldTrades, const AskReplace& askReplace) {
  int replace = 1;
  if (heldTrades) {
    const ReplaceChoice choice = askReplace();
    if (choice == ReplaceChoice::Ignore) return TradeCommandResult::Nothing;
    replace = choice == ReplaceChoice::Replace ? 1 : 0;
  }
  // The file is read in its own locale, which then also writes the document's trades back.
  const std::uint32_t ownLcid = system.m_parseLcid;
  system.m_parseLcid = parseLcid;
  if (!ReadTradesFile(system, path, layout, replace, 1)) {
    system.m_parseLcid = ownLcid;
    platform::ui().showMessage("Can't import trades from " + path + ". Please try another file.");
    return TradeCommandResult::Nothing;
  }
  // The imported trades are not yet in the data-source file.
  MarkTradesUnsaved(system);
  return TradeCommandResult::NewTrades;
}

TradeCommandResult ReloadTrades(MarketSystem& system) {
  if (system.Control().busy.load() != 0 || !system.m_tradesInDataSource) return TradeCommandResult::Nothing;
  if (!ReadDataSourceFile(system, system.m_dataSourcePath, system.m_fileFormat, 1, 0)) {
    platform::ui().showMessage("Can't reload trades from trades file: " + system.m_dataSourcePath);
    return TradeCommandResult::Nothing;
  }
  system.m_dataSourceDirty = 0;  // the trades now equal the file
  return TradeCommandResult::NewTrades;
}
