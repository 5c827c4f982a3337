#pragma once
// What the Trades menu's commands do to a market system, without widgets: the document's
// handlers run the dialogs and then these.
#include <functional>
#include <string>
#include <vector>

#include "dialogs/setuptradesmodel.h"
#include "dialogs/tradestatistics.h"
#include "engine/calc/marketsystem.h"

// After "Create Trades": the values become trades (replacing or appending), the sequence has no
// usable dates, the layout gains profit/loss and size and the data source is to be rewritten
// (the document's state voids the results: TradeEdit::Generated). Returns true when the market system held no trades nor risk values before.
bool CreateTradesFromValues(MarketSystem& system, const MakeTradesValues& values, const std::vector<double>& pl);

// After TradeRisksModel::ApplyRisks: the data source is to be rewritten, the layout gains the
// risk column (the document's state voids the results that read risks: TradeEdit::RisksChanged).
void RecordRiskChange(MarketSystem& system);

// Clear All: no trades, no risk values, the analysis settings kept (TradeEdit::Cleared voids the results).
void ClearAllTrades(MarketSystem& system);

// ---- Reading trades from files ------------------------------------------------------------------

// A market system holds trades when it has trades or trades with a risk value.
bool HoldsTrades(const MarketSystem& system);
// The stored counts name trades the market system holds no slots for: a document whose trades
// could not be read from their file. Anything that writes the trades back would drop them.
bool TradesNotRead(const MarketSystem& system);

// The answer of "Replace, Append, Ignore?".
enum class ReplaceChoice { Replace, Append, Ignore };
using AskReplace = std::function<ReplaceChoice()>;

// What a command did to the document.
enum class TradeCommandResult {
  Nothing,   // no change
  Changed,   // modified and the summary stale, no new trades
  NewTrades  // modified, new trades: the document recalculates
};

// "Data Source" after OK with the dialog's values: the link, layout and parse locale are stored
// and the file's trades read. A file that cannot be read puts the link back as it was (a saved
// document would otherwise name a file it cannot read, and lose its trades).
TradeCommandResult ApplyDataSource(MarketSystem& system, const SetupTradesValues& values, const AskReplace& askReplace);
// "Import" after a file was chosen with its own layout and parse locale: the document's link and
// layout stay as they were; the parse locale becomes the file's only when its trades came in.
TradeCommandResult ImportTrades(MarketSystem& system, const std::string& path, const TradeFileFormat& layout,
                                std::uint32_t parseLcid, bool heldTrades, const AskReplace& askReplace);
// "Reload From File" (also the automatic reload): nothing while busy or without a linked file.
TradeCommandResult ReloadTrades(MarketSystem& system);
