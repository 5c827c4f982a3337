#pragma once
// The equity pass's own state, owned by a MarketSystem: what a pass works out from the trade
// records and keeps from one pass to the next (the compact rows of the positions, the
// date-sorted events, the equity and entry dates, the held table of every trade), the scratch
// its loops write, the state that sizing steps forward and the statistics' work area. The pass
// itself reads the system's trades and settings and is written as the system's member
// functions (engine/calc/equitypass.cpp); nothing else reads this state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/sequence.h"
#include "engine/model/statistics.h"
#include "engine/calc/passdate.h"
#include "engine/model/trade.h"
#include "platform/oledate.h"

struct PerfStatsWork;

// What the statistics of an equity pass leave out, for passes whose callers read only some
// figures (see MarketSystem::CalcPerfStats).
enum class StatsLeftOut : std::int32_t {
  kNothing = 0,
  // The long and short records and, in m_statsAll, the period tables and m_sharpe (they stay
  // reset): what no Monte Carlo or optimiser result reads.
  kDirectionsAndPeriods = 1,
  // In addition every figure of m_statsAll that is none of the 29 Monte Carlo results: the risk
  // of ruin, the risk, margin, leverage and R-multiple figures, and all trade and drawdown dates
  // and lengths. Of the EquityCurve only equity, sizes, netProfitLoss, streak and
  // positionMargin are then filled: netRisk stays 0, and paramUsed, marginInUse,
  // equityDates, drawdown and drawdownPct keep what they held. For Monte Carlo worker
  // copies and sizing-optimiser trials.
  kAllButMonteCarloResults = 2,
};

// The state that sizing steps forward: the fixed-ratio levels, the units added by dependency
// rule 9 and whether the size fixed until an equity level has given way to the method (once
// the level is reached at an entry it stays reached for the rest of the pass). A question
// about an upcoming trade puts it back afterwards, so that asking twice gives the same
// answer, both from the state the last pass left.
struct SizingState {
  std::int32_t addedUnits = 0;
  double ratioUpLevel = 0;
  double ratioDownLevel = 0;
  std::int32_t ratioSize = 0;
  std::int32_t levelReached = 0;
};

// The fixed-ratio size at an entry on `equity` (p1 the delta, p2 the initial size, p3 the
// fraction of a step that brings it down), stepping the levels in `state` forward; the size
// grows no further once it is above `limit`. The pass and the iterations side by side take it
// alike.
double FixedRatioStep(SizingState& state, double equity, double p1, double p2, double p3, std::int32_t limit);
// The fixed-ratio levels at the start of a pass.
void FixedRatioStart(SizingState& state, double startingEquity, double p1, double p2, double p3);

// An event of the sorted list: its position and whether it is the entry.
inline std::uint32_t EventCode(int position, int kind) {
  return static_cast<std::uint32_t>(position) << 1 | (kind == kEventEntry ? 0u : 1u);
}
inline int EventPosition(std::uint32_t code) { return static_cast<int>(code >> 1); }
inline bool IsEntryEvent(std::uint32_t code) { return (code & 1u) == 0; }

// What the equity pass and its statistics read of one trade: the values GetTradeValues
// gives at equity 0, the converted entry price, the stated size, the type and the sign of
// the direction. 32 bytes, so that a pass over shuffled positions touches half a cache line
// per trade rather than a whole Trade. The converted ATR, which only one sizing method
// reads, is kept beside the rows for passes of that method.
enum TradeRowFlag : std::uint8_t {
  kRowFromPrices = 1,
  kRowPlUndefined = 2,
  kRowRiskMissing = 4,
  kRowPercentFlow = 8,  // unitProfitLoss holds the stated percent; the P/L follows the equity
};
// Types beyond the known ones: neither regular nor an addition or withdrawal.
inline constexpr std::int8_t kRowOtherType = 4;
struct TradeRow {
  double unitProfitLoss = 0;
  double unitRisk = 0;
  double entryPrice = 0;  // Sequence::GetConvertedEntryPrice
  std::int32_t size = 0;  // as stated
  std::int8_t type = kTradeRegular;  // the trade type, kRowOtherType for any other value
  std::int8_t direction = 0;         // -1, 0 or 1
  std::uint8_t flags = 0;
};
// The settings and sizes a table of trade rows was made under.
struct TradeTableKey {
  std::int32_t slots = -1;
  std::int32_t riskCount = 0;
  std::int32_t vehicle = 0;
  std::int32_t profitLossSource = 0;
  std::int32_t plRiskInPercent = 0;
  std::int32_t defaultSize = 0;
  double startingEquity = 0;
  double pointValue = 0;
  bool operator==(const TradeTableKey& other) const;
};
// What the last gather of the records was made from. A pass whose trade slots (by their
// revision), range, order and settings are all the same takes the rows and dates of that gather
// as they stand rather than read every record again: a user's recalculation after a change of
// settings reads no record. Only a gather whose pass has sorted its events by its dates is kept:
// every other pass, which writes those arrays its own way, drops it.
struct GatherKey {
  std::uint64_t slotsRevision = 0;
  std::int32_t tradeCount = -1, capacity = -1;
  std::int32_t firstTrade = -1, length = -1, hasDates = -1;
  bool atrs = false, divisors = false;
  TradeTableKey settings;  // also the slots and the count of stated risks
  bool operator==(const GatherKey&) const = default;
};
// The sizing parameters of every regular trade of the pass running, when they do not depend
// on the position.
struct PassSizingParams {
  int method = -1;
  double p1 = 0, p2 = 0, p3 = 0;
  int notSized = 0;
};
// The values of GetTradeValues that the pass reads at an entry.
struct EntryValues {
  double unitProfitLoss = 0;
  double unitRisk = 0;
  std::int32_t fromPrices = 0;
  bool plUndefined = false;
  bool riskMissing = false;
};
// The one-unit results after costs of the regular trades of a pass, summed for the risk of
// ruin: how many, how many won, the winners' sum and the sum of |result| over the others.
struct UnitResultSums {
  std::int32_t count = 0;
  std::int32_t wins = 0;
  double winSum = 0;
  double lossSum = 0;
};
// The settings a one-unit result after costs reads besides the rows, compared bit for bit.
struct UnitCostKey {
  std::int32_t vehicle = 0, plIncludesCosts = 0, pricesIncludeSlippage = 0, commissionPerTrade = 0,
               slippagePerTrade = 0;
  std::uint64_t stockCommission = 0, stockSlippage = 0, futuresCommission = 0, futuresSlippage = 0;
  bool operator==(const UnitCostKey&) const = default;
};
// While an equity pass runs its sizing loop in stretches behind the statistics walk: the walk
// asks it to have closed every position below `positions` before reading them.
class PassStretches {
 public:
  virtual void CloseThrough(int positions) = 0;

 protected:
  ~PassStretches() = default;
};

class EquityPass {
 public:
  EquityPass() = default;
  // Each system has its own: a copy of a system starts with a fresh one.
  EquityPass(const EquityPass&) = delete;
  EquityPass& operator=(const EquityPass&) = delete;

  // Drops what was kept on the promise that the trades stay as they are.
  void ForgetHeldTrades();

  // Bytes the pass keeps per trade slot (held) and per position for it, ATR aside.
  static constexpr std::size_t kTradeRowBytes = 32;

 private:
  friend class MarketSystem;
  friend class EquityPassRun;

  // The row of position `position` while a pass runs; nullptr outside the order or a pass.
  const TradeRow* Row(int position) const {
    if (!m_rowsReady || position < 0 || position >= static_cast<int>(m_rows.size()))
      return nullptr;
    return &m_rows[static_cast<std::size_t>(position)];
  }
  // The converted ATR of the trade at `position` while a pass of the volatility method runs;
  // nullptr otherwise.
  const double* Atr(int position) const {
    if (!m_atrsReady || position < 0 || position >= static_cast<int>(m_atrs.size()))
      return nullptr;
    return &m_atrs[static_cast<std::size_t>(position)];
  }

  // Set by Monte Carlo worker copies and optimiser evaluations.
  StatsLeftOut m_statsLeftOut = StatsLeftOut::kNothing;
  // Tests: the reference pass that reads every value from the records as it goes.
  bool m_plainPass = false;
  SizingState m_sizing;
  // Per-pass scratch, sized once and reused so that repeated passes do not allocate.
  std::vector<double> m_unitProfitLoss;
  std::vector<std::int32_t> m_fromPrices;
  // The pass's dates: the equity start date, then the exit date of each position (see
  // MarketSystem::PassDates). A pass that writes the curve's equity dates gathers them there, and
  // this array stays empty: m_datesInCurve, with m_curveDates of them. Anything that may write
  // the curve from outside the pass forgets them.
  std::vector<platform::OleDate> m_dates;
  bool m_datesInCurve = false;
  std::size_t m_curveDates = 0;
  // Entry date of each position's natural trade, refreshed with m_dates; read by the
  // statistics of a pass instead of the trade records while m_datesReady. Empty when a date
  // has no packed form: the readers then go to the records.
  std::vector<PassDate> m_entryDates;
  bool m_datesReady = false;
  std::vector<std::uint32_t> m_eventCodes;  // EventCode of every event, in date order
  // True when m_eventCodes holds one entry for every position, each before its exit: every
  // exit of a pass then reads what its own entry wrote, and the pass's scratch needs no clearing.
  bool m_eventEntriesFirst = false;
  // True when, besides, the exits come in the order of their positions: every position before
  // the last one closed is closed too, so its streak is this pass's.
  bool m_eventExitsInOrder = false;
  // True when, besides, event k is position k / 2's entry (k even) or exit (k odd).
  bool m_eventsPaired = false;
  std::vector<double> m_eventKeyDates;  // entry and exit date of every position at the build
  // True when the events were sorted by the dates a gather of the records left in m_entryDates
  // and m_dates, which still hold them: those are the key dates, and m_eventKeyDates stays
  // empty. Anything else that writes those arrays clears it.
  bool m_keysInDates = false;
  std::int32_t m_eventFirstTrade = -1;
  std::int32_t m_eventOrderLength = -1;
  std::int32_t m_eventHasDates = -1;
  // What the equity-curve rule watches: the first pass's equity after each closed trade
  // (1-based, [0] the start), a cost or flow adding no point of its own, and for each point of
  // the first pass the last trade point at or before it (-1 before the first trade).
  std::vector<double> m_tradePointEquity;
  std::vector<std::int32_t> m_tradePointAt;
  MovingAverageCurve m_firstPassAverage;
  bool m_firstPassAverageReady = false;
  bool m_tradesHeld = false;
  std::vector<TradeRow> m_tradeRows;  // held trades: one per slot, then one for a missing trade
  std::vector<double> m_tradeAtrs;    // beside m_tradeRows, for the volatility method
  std::vector<std::int32_t> m_tradeUnitDivisors;  // beside m_tradeRows, for the risk of ruin
  TradeTableKey m_tradeTableKey;
  std::vector<TradeRow> m_rows;   // one per position of the pass running
  std::vector<double> m_atrs;     // beside m_rows, in passes of the volatility method
  std::vector<std::int32_t> m_unitDivisors;  // beside m_rows, when the risk of ruin is wanted
  bool m_rowsReady = false;
  bool m_divisorsReady = false;
  bool m_atrsReady = false;
  PassSizingParams m_params;
  bool m_paramsReady = false;
  // Held trades: the range m_dates was made for.
  std::int32_t m_datesFirstTrade = -1;
  std::int32_t m_datesOrderLength = -1;
  std::int32_t m_datesHasDates = -1;
  GatherKey m_gatherKey;
  std::vector<std::int32_t> m_gatherOrder;  // the order entries the gather read
  bool m_gatherValid = false;
  // Counts the gathers that read the records; a pass that takes the last gather's rows as they
  // stand sets m_rowsGathered (for that pass only), and its rows are those of gather
  // m_gatherSerial.
  std::uint64_t m_gatherSerial = 0;
  bool m_rowsGathered = false;
  // The risk of ruin's sums over the rows of gather m_unitSumsSerial under the costs of
  // m_unitSumsCosts: a pass on the same rows and costs (a change of sizing settings) takes them
  // as they are.
  bool m_unitSumsKept = false;
  std::uint64_t m_unitSumsSerial = 0;
  UnitCostKey m_unitSumsCosts;
  UnitResultSums m_unitSums;
  // Whether a row of gather m_percentFlowsSerial has a P/L that follows the equity at its entry.
  bool m_percentFlowsKept = false;
  bool m_percentFlows = false;
  std::uint64_t m_percentFlowsSerial = 0;
  // Scratch and calendar cache of the statistics pass; made on first use, never shared between
  // copies (each Monte Carlo worker has its own).
  std::shared_ptr<PerfStatsWork> m_statsWork;
  // The stretches of the pass running, when its statistics walk runs behind its loop; null
  // outside such a pass.
  PassStretches* m_stretches = nullptr;
};
