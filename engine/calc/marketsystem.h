#pragma once
// One trading system as the engine sees it: its trades (m_sequence), the user's settings and the
// engine's results (m_analysis), its name and locales (m_info), its one-unit figures (m_oneUnit),
// and the parts it owns: the equity pass's state (equitypass.h), the per-position results of the
// last pass (equitycurve.h), the run state of long operations (runcontrol.h) and the link to its
// trade file (datasourcelink.h); where its records stand in the order is TradeOrder's
// (tradeorder.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/calc/datasourcelink.h"
#include "engine/calc/equitycurve.h"
#include "engine/calc/equitypass.h"
#include "engine/calc/runcontrol.h"
#include "engine/calc/sizingquestion.h"
#include "engine/calc/systeminfo.h"
#include "engine/calc/tradeorder.h"
#include "engine/calc/tradevalues.h"
#include "engine/model/analysis.h"
#include "engine/model/sequence.h"
#include "engine/model/statistics.h"
#include "platform/largebuffer.h"
#include "platform/oledate.h"

class MarketSystem {
  // The steps of the equity pass (engine/calc/equitypassrun.h).
  friend class EquityPassRun;

 public:
  MarketSystem();
  // The working copy of the parameter-study dialog: settings, trades and results; fresh work
  // arrays; its own event, optimiser progress and error text.
  MarketSystem(const MarketSystem& other);
  // Monte Carlo worker copies, portfolio members: as the copy constructor, but the fields
  // that are not copied keep the target's values.
  MarketSystem& operator=(const MarketSystem& other);
  ~MarketSystem();

  // ---- Starting over -----------------------------------------------------------------------
  // Each ends with work arrays for the slots it leaves; with none, it frees them and clears
  // the run state (point count, busy and cancel flags). The name, the combined flag and the
  // locales stay: they are the document's, whether or not it holds trades.
  // Nothing left: `slots` empty trade slots, the analysis (settings and results) as new; with
  // no slots, also the name, the combined flag and the locales.
  void ClearAll(int slots = 0);
  // No trades and no results; the user's analysis settings stay.
  void ClearKeepingSettings();
  // `slots` empty trade slots; the analysis stays as it is.
  void ClearTrades(int slots = 0);
  // `slots` trade slots keeping the trades and risks that fit; the analysis stays as it is.
  void ResizeKeepingTrades(int slots);
  // Work arrays for `slots` trade slots; the trades and the analysis stay as they are.
  void SizeWorkArrays(int slots);

  std::string GetDescription() const { return m_info.description; }
  // Date of equity point i: the last point's date at or beyond the end, now without points.
  platform::OleDate GetTradeDate(int pointIndex) const;

  // Where the records stand in the order (engine/calc/tradeorder.h).
  TradeOrder Order() const { return TradeOrder(m_sequence); }

  // ---- Equity pass -------------------------------------------------------------------------
  // Replays the active range, sizes every trade and fills the work arrays, then computes the
  // statistics. Returns an EquityPassResult; missingData receives a MissingDataCode.
  int CalcEquity(int& missingData);

  // ---- Sizing -------------------------------------------------------------------------------
  void GetSizingParams(int position, int method, double& p1, double& p2, double& p3,
                       int& notSized) const {
    // Within a pass, regular trades share their parameters unless sliding windows give them.
    if (m_pass.m_paramsReady && method == m_pass.m_params.method && !IsNonRegularWithinOrder(position)) {
      p1 = m_pass.m_params.p1;
      p2 = m_pass.m_params.p2;
      p3 = m_pass.m_params.p3;
      notSized = m_pass.m_params.notSized;
      return;
    }
    SizingParamsInRecords(position, method, p1, p2, p3, notSized);
  }
  // The sliding-window arrays' entry for the position's SizingTradeIndex: index less first
  // trade; -1 when there is no such trade.
  int WindowIndex(int position) const;
  // The size a question gets (sizingquestion.h), before truncation toward zero. levelReached:
  // the fixed-until state the caller carries; code receives a MissingDataCode.
  double CalcPositionSize(const SizingQuestion& q, int& levelReached, int& code);
  // CalcPositionSize for a method known when compiling (engine/calc/positionsize.h).
  template <int Method>
  double PositionSizeOf(const SizingQuestion& q, int& levelReached, int& code);
  // PositionSizeOf for a regular trade (or beyond the order), with the sizing settings read
  // from `a` (the Analysis, or a pass's copy of what it reads); code starts at 0.
  template <int Method, class Settings>
  double RegularPositionSizeOf(const Settings& a, const SizingQuestion& q, int& levelReached,
                               int& code);
  // Cuts the size to what free equity can margin; books and returns the margin (perUnit from 0).
  double ApplyMarginLimit(double& committedMargin, int position, double equity, int& size,
                          double nextEntryPrice, double& marginPerUnit) const;
  // The margin of a new position after the margin limit has cut its size; 0 for a size of 0.
  double MarginForEntry(double& committed, int position, double equity, int& size,
                        double nextEntryPrice = 0) const {
    if (size == 0) return 0;
    double perUnit = 0;
    return ApplyMarginLimit(committed, position, equity, size, nextEntryPrice, perUnit);
  }
  // Starts the fixed-ratio state machine from delta p1, initial size p2, decrease fraction p3.
  void InitFixedRatio(double startingEquity, double p1, double p2, double p3);

  // ---- Rules --------------------------------------------------------------------------------
  void ApplyEquityCurveRule(int lastExitPosition, double rawSize, double& adjustment,
                            int& notSized) const;
  void ApplyDependencyRule(int lastExitPosition, double rawSize, double& adjustment,
                           int& notSized);
  // The moving average of the first-pass equity after each closed trade, once for the rule
  // evaluations that follow (without it each evaluation gathers its one point). The points are
  // the system's positions; another curve (a portfolio's exits in date order) says which of its
  // points close a trade.
  void PrepareFirstPassAverage(int pointCount);
  void PrepareFirstPassAverage(int pointCount, const std::function<bool(int)>& closesTrade);
  void ReleaseFirstPassAverage();

  // ---- Trade values and costs ---------------------------------------------------------------
  void GetTradeValues(int tradeIndex, double equity, double& profitLoss, double& risk, int& size,
                      double& unitProfitLoss, double& unitRisk, int& plUndefined,
                      int& riskMissing, int& sizeMissing, int& fromPrices) const;
  TradeValues GetTradeValues(int tradeIndex, double equity) const;
  // GetTradeValues of `found` at tradeIndex (nullptr outside the slots), entry price read.
  TradeValues TradeValuesOf(int tradeIndex, const Trade* found, double equity, double entry) const;
  // Net P/L of `size` units of the trade at `position` after slippage and commissions.
  double ApplyTradingCosts(int position, int size, double unitProfitLoss, int fromPrices) const;
  // Stores a per-unit risk into trade i as the risk of its stated size.
  void SetTradeRisk(int tradeIndex, double unitRisk);

  // ---- Withdrawals --------------------------------------------------------------------------
  // Inserts withdrawal records at every period end; 1 when at least one was added.
  int AddPeriodicWithdrawals();
  // Replaces the generated withdrawal trades by those of the current settings; 1 when the
  // trades changed.
  int RebuildPeriodicWithdrawals();

  // ---- One-unit statistics ------------------------------------------------------------------
  void CalcLargestLoss();
  void CalcKellyAndOptimalF();
  // The figures CalcKellyAndOptimalF stores, without storing them.
  OneUnitFigures MeasureOneUnit() const;
  void SetDefaultStartingEquity();
  double CalcRiskOfRuin() const;

  // ---- Performance statistics, drawdowns and period tables (statistics pass) ----------------
  // m_statsAll (with withDirections 1 also long and short) and the drawdown curves from the
  // last equity pass, leaving out what LeftOutOfStats says.
  void CalcPerfStats(int withDirections);
  // Calendar boundaries crossed from the states' date to `date` (then held); none undated.
  void CountPeriods(const platform::OleDate& date, int& dayState, int& weekState, int& monthState,
                    int& quarterState, int& yearState, int& dayChanged, int& weeksPassed,
                    int& monthsPassed, int& quartersPassed, int& yearsPassed) const;
  // Set by Monte Carlo worker copies and optimiser evaluations. Not copied.
  void LeaveOutOfStats(StatsLeftOut leftOut) { m_pass.m_statsLeftOut = leftOut; }
  StatsLeftOut LeftOutOfStats() const { return m_pass.m_statsLeftOut; }

  // ---- What a pass works out from the trade records ----------------------------------------
  // An owner that changes neither trades nor settings between passes (a Monte Carlo worker's
  // copy) may hold them, so that passes keep what they read from the records. Not copied.
  void HoldTrades(bool hold);
  bool TradesHeld() const { return m_pass.m_tradesHeld; }
  // Tests: the pass reads every value from the records as it goes, the reference the rows
  // must match bit for bit. Not copied.
  void SetReferencePass(bool on) { m_pass.m_plainPass = on; }

  // ---- Next trade size ----------------------------------------------------------------------
  // The state that sizing steps forward (engine/calc/equitypass.h).
  SizingState SaveSizingState() const { return m_pass.m_sizing; }
  void RestoreSizingState(const SizingState& s) { m_pass.m_sizing = s; }
  // A pass of another owner (a portfolio's) starts and steps the state its own way.
  void SetFixedRatioLevels(double upLevel, double downLevel, std::int32_t size) {
    m_pass.m_sizing.ratioUpLevel = upLevel;
    m_pass.m_sizing.ratioDownLevel = downLevel;
    m_pass.m_sizing.ratioSize = size;
  }
  void SetAddedUnits(std::int32_t units) { m_pass.m_sizing.addedUnits = units; }
  void SetLevelReached(std::int32_t reached) { m_pass.m_sizing.levelReached = reached; }

  // What the last trade of the order tells about the next one, as Trade Size opens on it (all 0
  // without trades; costs, additions and withdrawals standing last are passed over).
  LastTradeInputs LastTradeInputsOf() const;
  // Size of a trade placed after the last one, as the pass would size it, and its margin.
  int CalcNextTradeSize(double unitRisk, double equity, double nextEntryPrice, double nextAtr,
                        double& margin);

  // ---- Runs test and dependency analysis ----------------------------------------------------
  // Wald-Wolfowitz runs test on the regular trades at positions [first, first + count). sign:
  // 1 positive dependency, -1 negative, 0 no test; confidence in percent.
  void RunsTest(int first, int count, int& sign, double& confidence, int& runs, int& winRuns,
                int& lossRuns, double& avgWinRunLength, double& avgLossRunLength) const;
  // The whole range and, when switched on, every sliding window, into m_analysis.
  void RunDependencyAnalysis(bool showWaitCursor = true);

  // ---- Sizing optimisation: SizingOptimizer (engine/calc/sizingoptimizer.h) works on a system.

  // ---- Saved form and data-source reload ---------------------------------------------------
  // The system's part of a document stream; the trades themselves live in the data-source
  // file. A short or damaged stream throws platform::ArchiveError.
  void Serialize(platform::Archive& ar);
  // Storing in two steps, as Serialize does them: first what may write the trade file, ask the
  // user or change the system (on the thread that owns it), then the stream, which only reads
  // the system and so may be made beside that thread.
  void PrepareToStore();
  void Store(platform::Archive& ar);

  // ---- Equity at a date (portfolio correlation) ---------------------------------------------
  // The last pass's equity at `date` (an OLE date value), interpolated; noDates is set to 1
  // (and 0 returned) when the sequence has no dates.
  double GetEquityAtDate(double date, int& noDates) const;

  // ---- Run state of long operations --------------------------------------------------------
  // Busy and cancel flags, Monte Carlo run, optimiser progress; a copy takes the flags only.
  RunControl& Control() { return m_run; }
  const RunControl& Control() const { return m_run; }

  // ---- Data source -------------------------------------------------------------------------
  // The trade file: path, format, reload settings; a copy takes what is saved and the dirty flag.
  DataSourceLink& DataSource() { return m_source; }
  const DataSourceLink& DataSource() const { return m_source; }

  // ---- Results of the last pass --------------------------------------------------------------
  const EquityCurve& Curve() const { return m_curve; }
  // For those that fill it outside the pass (portfolio, Monte Carlo, saved curves, tests). The
  // pass no longer takes the equity dates there for its own.
  EquityCurve& WritableCurve() {
    ForgetPassDatesInCurve();
    return m_curve;
  }

  // ---- Fields -------------------------------------------------------------------------------
  Sequence m_sequence;
  Analysis m_analysis;
  SystemInfo m_info;
  OneUnitResults m_oneUnit;

 private:
  RunControl m_run;
  DataSourceLink m_source;
  // True when the position lies within the order and holds a non-regular trade.
  bool IsNonRegularWithinOrder(int position) const {
    // During a pass the rows cover exactly the positions of the order.
    if (m_pass.m_rowsReady)
      return position >= 0 && static_cast<std::size_t>(position) < m_pass.m_rows.size() &&
             m_pass.m_rows[static_cast<std::size_t>(position)].type != kTradeRegular;
    return Order().IsCostOrFlow(position);
  }
  // GetSizingParams outside a pass (and for positions whose parameters differ).
  void SizingParamsInRecords(int position, int method, double& p1, double& p2, double& p3,
                             int& notSized) const;
  // The sizing parameters of a regular trade at `position`; true when they depend on the
  // position (sliding windows), false when every regular trade gets the same ones.
  bool RegularSizingParams(int position, int method, double& p1, double& p2, double& p3,
                           int& notSized) const;
  double EntryValue(int position, double nextEntryPrice) const {
    if (const TradeRow* row = m_pass.Row(position)) return row->entryPrice;
    return EntryValueInRecords(position, nextEntryPrice);
  }
  double EntryValueInRecords(int position, double nextEntryPrice) const;
  double FixedRatioSize(double equity, double p1, double p2, double p3);
  void AllocateWorkArrays(int n);
  void ReleaseWorkArrays();
  // The pass's dates (EquityPass::m_dates): [0] the equity start, [p + 1] the exit of position p.
  const platform::OleDate* PassDates() const {
    return m_pass.m_datesInCurve ? m_curve.equityDates.data() : m_pass.m_dates.data();
  }
  std::size_t PassDateCount() const {
    return m_pass.m_datesInCurve ? m_pass.m_curveDates : m_pass.m_dates.size();
  }
  void ForgetPassDatesInCurve() {
    m_pass.m_datesInCurve = false;
    m_pass.m_curveDates = 0;
  }
  void CopyFrom(const MarketSystem& other);
  // unitDivisor, when given, receives the size the one-unit net result of the trade is divided
  // by (its stated size, or 1 when it has none).
  TradeRow MakeTradeRow(int tradeIndex, std::int32_t* unitDivisor = nullptr) const;
  double ConvertedAtr(int tradeIndex) const;
  TradeTableKey CurrentTradeTableKey() const;
  // CalcRiskOfRuin in parts: the sums over the trades, and the figure from them. PassRiskOfRuin,
  // for the statistics of a pass, keeps the sums for passes on the same rows and costs.
  UnitResultSums OneUnitResultSums() const;
  double RiskOfRuinOf(const UnitResultSums& sums) const;
  double PassRiskOfRuin();
  // ApplyTradingCosts, inlined where the pass runs (engine/calc/positionsize.h).
  inline double NetOfCosts(int position, int size, double unitProfitLoss, int fromPrices) const;

  EquityPass m_pass;
  EquityCurve m_curve;
  // The memory of the curve's work arrays while they are sized for trade slots.
  platform::LargeBuffer m_workBlock;
};
