#pragma once
// The steps of the equity pass (MarketSystem::CalcEquity) that work on a system's trades,
// settings, pass state and curve: the sorted events, the rows of the positions and the sizing
// loops. Private to the engine's pass: only equitypass.cpp, tradevalues.cpp and montecarlopass.cpp
// include it.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "engine/model/rulesettings.h"

struct MonteCarloPassTable;

class EquityPassRun {
 public:
  // The date-sorted entry/exit events of the active range; rebuilt only when the range or a
  // date of a trade in it has changed. keyDatesHold, when given, says whether the dates of the
  // last build still hold, as a walk of the pass has already found (the range is checked here).
  static const std::vector<std::uint32_t>& SortedEvents(MarketSystem& ms,
                                                        const bool* keyDatesHold = nullptr);
  // The same events made afresh from the dates of the range's records, into `codes`, whatever
  // the pass keeps: true when each position's entry comes before its exit, and exitsInOrder
  // then tells whether the exits come in the order of their positions. On up to `threads`
  // threads at once.
  static bool EventCodesByDate(const MarketSystem& ms, std::vector<std::uint32_t>& codes, bool& exitsInOrder,
                               int threads = 1);

  // Fills the pass rows with the row of every position of the order (from the held table or
  // straight from the trade records) and switches the helpers below to them.
  static void PreparePassRows(MarketSystem& ms, int length);
  // For a pass whose rows are made from the records, over a range without dates or within the
  // slots: one walk that gathers the equity and entry dates, compares them with the events'
  // key dates and makes every position's row, each record read once. False, with nothing
  // done, for any other pass, which takes those steps one by one.
  static bool GatherPassRecords(MarketSystem& ms, int length, bool& keyDatesHold);

  // MakeTradeRow for the trade record t at tradeIndex when it is a regular trade with a
  // stated result and size (most trades), under the settings in terms: false, with nothing
  // written, for any other.
  struct RowTerms;
  static bool MakeCommonTradeRow(const RowTerms& terms, const Trade& t, int tradeIndex,
                                 TradeRow& row, std::int32_t& unitDivisor);

  static EntryValues PassEntryValues(const MarketSystem& ms, int position, double equity) {
    const TradeRow* row = ms.m_pass.Row(position);
    if (!row) return EntryValuesInRecords(ms, position, equity);
    EntryValues e;
    e.unitProfitLoss = row->flags & kRowPercentFlow ? row->unitProfitLoss * 0.01 * equity
                                                    : row->unitProfitLoss;
    e.unitRisk = row->unitRisk;
    e.fromPrices = row->flags & kRowFromPrices ? 1 : 0;
    e.plUndefined = (row->flags & kRowPlUndefined) != 0;
    e.riskMissing = (row->flags & kRowRiskMissing) != 0;
    return e;
  }
  static EntryValues EntryValuesInRecords(const MarketSystem& ms, int position, double equity);
  // Both passes at an entry: the values of the position, kept for its exit, and whether its P/L
  // is undefined (which stops the pass after this entry).
  static EntryValues OpenPosition(MarketSystem& ms, int position, double equity,
                                  bool& plUndefined) {
    const EntryValues v = PassEntryValues(ms, position, equity);
    const std::size_t ps = static_cast<std::size_t>(position);
    ms.m_pass.m_unitProfitLoss[ps] = v.unitProfitLoss;
    ms.m_pass.m_fromPrices[ps] = v.fromPrices;
    if (v.plUndefined) plUndefined = true;
    return v;
  }

  static void RunFirstPass(MarketSystem& ms, const std::vector<std::uint32_t>& events,
                           int method, bool& plUndefinedSeen);
  // The sizing loop of the equity pass over the sorted events, made for one method; gives the
  // index of the event it stopped at (all of them unless the equity fell below zero or a P/L
  // was undefined).
  struct PassLoop;
  template <int Method>
  static std::size_t RunPassLoop(MarketSystem& ms, const std::vector<std::uint32_t>& events,
                                 PassLoop& loop);
  // RunPassLoop for a pass whose rows cover every position: the same values, read from the
  // rows and from settings taken once, with no per-entry checks the rows answer. With First,
  // RunFirstPass's loop instead (the caller books the equity of the events it did not reach).
  // It starts at the loop's next event and stops after the exit of position stopAfterExitOf,
  // if it comes to it: a pass may run it in stretches. Same: made for a pass whose regular
  // trades all take one size with the pass's parameters and whose exits all follow their
  // entries (the loop chooses it for itself).
  template <int Method, bool First = false, bool Same = false>
  static std::size_t RunRowPassLoop(MarketSystem& ms, const std::vector<std::uint32_t>& events,
                                    PassLoop& loop,
                                    std::size_t stopAfterExitOf = static_cast<std::size_t>(-1));

  // The pass of a Monte Carlo worker copy (engine/calc/montecarlopass.cpp): the sizing loop and
  // the statistics the run reads in one loop over the events, for a copy whose events and held
  // table an earlier general pass has made. False when the copy needs the general pass (rules,
  // positions that are not plain regular trades, an equity that falls below zero, exits out of
  // the order of their positions...); CalcEquity then writes everything this pass wrote.
  static bool RunMonteCarloPass(MarketSystem& ms, MonteCarloPassTable& table, double* equityAfter,
                                std::size_t afterStride);
  // RunMonteCarloPass's checks of the copy before its loop, with the sizing parameters that
  // every regular trade shares: false where the general pass runs instead.
  static bool MonteCarloPassReady(MarketSystem& ms, PassSizingParams& shared);
  // Its checks that read only the settings and the range, which the iterations side by side
  // make of the master too: false where the general pass runs instead (the reference pass,
  // rules that read the curve or the streaks, an order short of the range, an equity below zero
  // from the start, parameters that differ by position).
  // With `rulesTaken`, the rules that read the curve or the streaks are left to the caller.
  static bool SettingsAllowOwnPass(const MarketSystem& ms, PassSizingParams& shared, bool rulesTaken = false);
  // The figures of one iteration's pass that its record (reset, the least size at its
  // largest) is finished from, in the order the statistics pass takes them.
  struct MonteCarloFigures {
    std::int32_t count = 0;  // sized positions
    std::int64_t sizeSum = 0;
    std::int32_t maxSize = 0, minSize = 0;
    std::int32_t wins = 0, losses = 0, longestWins = 0, longestLosses = 0;
    double tradeSum = 0, tradePctSum = 0;
    double winSum = 0, winPctSum = 0, lossSum = 0, lossPctSum = 0;
    double largestWin = 0, largestWinPct = 0, largestLoss = 0, largestLossPct = 0;
    double deviation = 0, deviationPct = 0;  // with at least two results
    // The drawdown episodes: how many, the deepest drawdown and percent among them, and the
    // sums of their deepest drawdowns and percents.
    std::int32_t episodes = 0;
    double worst = 0, worstPct = 0, sumDeepest = 0, sumDeepestPct = 0;
    double finalEquity = 0;
    // The sums of every result but the flows' by its sign: the sized results', and the costs'.
    double grossProfit = 0, grossLoss = 0;
  };
  static void FinishMonteCarloRecord(PerfStats& all, const MonteCarloFigures& f, int length, double start);
  // How the iterations side by side size a position: each lane's size is the method's formula
  // (RegularPositionSizeOf with plain settings) at the lane's equity, within the maximum size,
  // from its trade's figure in the table (a row the loop does not book has none: NaN).
  enum class LaneSizing : int {
    kFraction,           // fixed fraction: the product with the risk's inverse, the figure
    kPerRow,             // the figure is the size, whatever the equity
    kQuotient,           // ((equity - sub) * m1 + add) * m2 over the divisor (in tableRisks; the figure its
                         // inverse), the maximum size over a divisor of 0
    kFixedRatio,         // the fixed-ratio levels each lane steps forward
    kGeneralizedRatio,   // the generalized ratio of the equity's profit
    kLessFigure,         // (equity - the figure) over a divisor that every row shares
  };
  // Which costs a stock trade's result takes from its size (NetOfCostsWith), past the result of
  // one unit times the size: none, the commission, or the commission and the slippage.
  enum class LaneCosts : int { kNone, kCommission, kCommissionAndSlippage };
  // A row of the lanes' table for a record they do not size (a cost, a flow, a trade without a
  // result) holds a NaN in the place of its figure, whose bits say how a lane books it; in the
  // place of the net result, its amount (a percent flow's percent times 0.01, which the equity
  // at its entry then multiplies, as the general pass groups it).
  enum LaneRecord : std::uint64_t {
    kLaneNoResult = 0x7ff8'0000'0000'0001,  // the general pass books every event after its entry flat
    kLaneCost = 0x7ff8'0000'0000'0002,      // a cost or fee, or a record of another type
    kLaneFlow = 0x7ff8'0000'0000'0003,      // an addition or withdrawal of an amount
    kLanePercentFlow = 0x7ff8'0000'0000'0004,
  };
  // The rules as the lanes take them (MarketSystem::ApplyEquityCurveRule and
  // ApplyDependencyRule, each lane keeping what they read of its own pass).
  struct MonteCarloLaneRules {
    // The equity-curve rule, where an average exists before the last exit: the average of the
    // curve of a first pass without the rules, and what it does where that curve lies above or
    // below it.
    bool curve = false;
    std::int32_t maType = 0, maLength = 0;
    bool stop = false, stopBelow = false;
    bool increase = false, increaseBelow = false, decrease = false, decreaseAbove = false;
    double increasePct = 0, decreasePct = 0;
    // The streak rules: the first slot's and the second's (none where it takes no loss rule).
    std::int32_t winRule = 0, lossRule = 0;
    DependencyRuleSettings dependency;
    double units = 1;          // the units of trading a rule's units count in
    bool nonNegative = false;  // the method's formula gives no size below 0 before the rules
    // Per row of the table: 1 where the trade's result of one unit is above 0, -1 where it is
    // not, 0 where it is not a number (the streaks count from it).
    const std::int8_t* outcomes = nullptr;
  };
  // What the iterations side by side (engine/calc/montecarlolanes.cpp) read: the events, the
  // table's rows, and the settings of the sizing that the loop of a worker copy's own pass
  // reads from its table.
  struct MonteCarloLaneTerms {
    LaneSizing sizing = LaneSizing::kFraction;
    double maxQ = 0;  // the maximum size the formulas take the least of (it may be below 0)
    double sub = 0, m1 = 1, add = 0, m2 = 1;  // kQuotient's numerator
    double divisor = 1, inverse = 1;          // kLessFigure's divisor, and its inverse
    SizingState ratioStart;                   // kFixedRatio: the levels at the first entry
    std::int32_t ratioLimit = 0;
    const std::uint32_t* codes = nullptr;
    std::size_t eventCount = 0;
    std::size_t positions = 0;
    const double* tableRows = nullptr;  // MonteCarloPassTable::rows and risks
    const double* tableRisks = nullptr;
    // The table's rows are those of the trades firstSlot to firstSlot + slots - 1, the only
    // ones the order holds, then one that stands for any index outside them.
    std::uint32_t firstSlot = 0;
    std::uint32_t slots = 0;
    // Margined: each row also holds the margin of one unit (0 for a row without one) and its
    // inverse (MonteCarloPassTable::kMarginedStride values a row).
    bool margined = false;
    // Records the lanes do not size (LaneRecord) lie in the range.
    bool records = false;
    // The stock costs every trade that the loop books takes, with the settings they read.
    LaneCosts costs = LaneCosts::kNone;
    bool commissionPerTrade = false, slippagePerTrade = false;
    double stockCommission = 0, stockSlippage = 0;
    PassSizingParams shared;
    double p1Hundredth = 0;
    std::int32_t sizeCap = 0;      // the maximum size, not below 0
    double start = 0;
    // The steps after the method's size where the settings take them (units of trading, a size
    // fixed until an equity, a minimum size), each a step that changes nothing where it is off.
    bool steps = false;
    double scale = 1;  // the method's size in units of trading, for the formulas that take it so
    double unit = 1;   // sizes in whole units of this
    double fixedUntilEquity = -std::numeric_limits<double>::infinity();
    double fixedUntilSize = 0;
    double minSize = -std::numeric_limits<double>::infinity();
    // The rules that resize or skip a trade (the equity-curve average, the streaks), which the
    // lanes take on the method's exact size: `ruled` where either acts.
    bool ruled = false;
    MonteCarloLaneRules rules;
  };
  // The terms of the iterations side by side, made from the master itself without a copy or a
  // pass: its events sorted afresh into `codes`, its table from its trades' rows. False unless a
  // worker copy's own pass would run a loop of plain settings whose sizing the lanes know, with
  // every trade's net result a figure of its own times its size (the records that are not
  // trades, which that loop leaves to the general pass, the lanes book as the general pass does).
  static bool PrepareMonteCarloLanes(const MarketSystem& master, std::vector<std::uint32_t>& codes,
                                     MonteCarloPassTable& table, MonteCarloLaneTerms& terms);
  // The size of the table's loop of fixed-fraction sizing where the product with the risk's
  // inverse lies next to a whole number: false where the loop gives the copy to the general pass.
  static bool MonteCarloDividedSize(MarketSystem& ms, const PassSizingParams& shared, int position,
                                    int lastExit, double risk, double equity, std::int32_t& size);
  struct MonteCarloSums;
  template <int Method, int Kind>
  static bool RunMonteCarloLoop(MarketSystem& ms, const PassSizingParams& shared, MonteCarloSums& sums,
                                double* results);
};
