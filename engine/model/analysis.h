#pragma once
// The analysis of one market system in two records: AnalysisSettings, what the user chose
// (account and vehicle, costs, withdrawals, sizing, rules, runs test, Monte Carlo, optimisation
// and significance-test settings), which documents save and dialogs edit; and AnalysisResults,
// what the engine worked out from them (the statistics of all, long and short trades, the runs
// test, Monte Carlo, the significance test, the 34 optimisation records, and flags of which of
// them hold). Analysis is the two together, as documents keep and save it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/optimdata.h"
#include "engine/model/perfstats.h"
#include "engine/model/sizingmethods.h"
#include "engine/model/types.h"
#include "platform/archive.h"

// Every plain field of Analysis once, in declaration order. Reset, copy, comparison and the
// saved-form tests are made from this list; the owned arrays, the statistics and the
// optimisation records are handled beside it.
//   kind:  I int32, D double, LI int32[16], LD double[16]
//   reset: FULL set by a full reset only, BOTH set by every reset, NONE never touched by reset
//   share: CC copied and compared, COPY copied only, NO neither (the record keeps its own)
//   saved: 1 carried by the saved form
//   part:  SET a setting (AnalysisSettings), RES a result (AnalysisResults). A value the user
//          sets and the engine may also write (Kelly, optimal f) is a setting.
#define QVX_ANALYSIS_FIELDS(X) \
  X(I, m_vehicle, FULL, 0, CC, 1, SET) \
  X(D, m_startingEquity, FULL, 0, CC, 1, SET) \
  X(I, m_maxSize, FULL, 5000, CC, 1, SET) \
  X(D, m_futuresMargin, FULL, 0, CC, 1, SET) \
  X(D, m_futuresSlippage, FULL, 0, CC, 1, SET) \
  X(D, m_futuresCommission, FULL, 0, CC, 1, SET) \
  X(D, m_stockMarginPct, FULL, 100, CC, 1, SET) \
  X(D, m_stockSlippage, FULL, 0, CC, 1, SET) \
  X(I, m_slippagePerTrade, FULL, 1, CC, 1, SET) \
  X(D, m_stockCommission, FULL, 0, CC, 1, SET) \
  X(I, m_commissionPerTrade, FULL, 1, CC, 1, SET) \
  X(I, m_plIncludesCosts, FULL, 0, CC, 1, SET) \
  X(I, m_pricesIncludeSlippage, FULL, 0, CC, 1, SET) \
  X(D, m_pointValue, FULL, 1.0, CC, 1, SET) \
  X(I, m_profitLossSource, FULL, 0, CC, 1, SET) \
  X(I, m_defaultSize, FULL, 1, CC, 1, SET) \
  X(I, m_plRiskInPercent, FULL, 0, CC, 1, SET) \
  X(D, m_riskFreeRate, FULL, 0, CC, 1, SET) \
  X(I, m_withdrawalsOn, FULL, 0, CC, 1, SET) \
  X(D, m_withdrawalAmount, FULL, 0, CC, 1, SET) \
  X(I, m_withdrawalFixed, FULL, 1, CC, 1, SET) \
  X(I, m_withdrawalPeriod, FULL, 3, CC, 1, SET) \
  X(I, m_minSizeOn, FULL, 0, CC, 1, SET) \
  X(I, m_minSize, FULL, 1, CC, 1, SET) \
  X(I, m_fixedUntilOn, FULL, 0, CC, 1, SET) \
  X(I, m_fixedUntilSize, FULL, 1, CC, 1, SET) \
  X(D, m_fixedUntilEquity, FULL, 0, CC, 1, SET) \
  X(I, m_useOptimalParams, FULL, 0, CC, 1, SET) \
  X(I, m_useSlidingWindow, FULL, 0, CC, 1, SET) \
  X(I, m_inSample, FULL, 1, CC, 1, SET) \
  X(I, m_winRule, FULL, 0, CC, 1, SET) \
  X(I, m_lossRule, FULL, 0, CC, 1, SET) \
  X(I, m_skipWinsCount, FULL, 0, CC, 1, SET) \
  X(I, m_skipWinsTrades, FULL, 0, CC, 1, SET) \
  X(I, m_skipLossesCount, FULL, 0, CC, 1, SET) \
  X(I, m_skipLossesTrades, FULL, 0, CC, 1, SET) \
  X(I, m_unitsWinsCount, FULL, 0, CC, 1, SET) \
  X(I, m_unitsWinsDecrease, FULL, 0, CC, 1, SET) \
  X(I, m_unitsWinsUnits, FULL, 0, CC, 1, SET) \
  X(I, m_pctWinsCount, FULL, 0, CC, 1, SET) \
  X(I, m_pctWinsDecrease, FULL, 0, CC, 1, SET) \
  X(D, m_pctWinsPercent, FULL, 0, CC, 1, SET) \
  X(I, m_unitsLossesCount, FULL, 0, CC, 1, SET) \
  X(I, m_unitsLossesDecrease, FULL, 0, CC, 1, SET) \
  X(I, m_unitsLossesUnits, FULL, 0, CC, 1, SET) \
  X(I, m_pctLossesCount, FULL, 0, CC, 1, SET) \
  X(I, m_pctLossesDecrease, FULL, 0, CC, 1, SET) \
  X(D, m_pctLossesPercent, FULL, 0, CC, 1, SET) \
  X(I, m_addLossesCount, FULL, 0, CC, 1, SET) \
  X(I, m_addLossesUnits, FULL, 0, CC, 1, SET) \
  X(I, m_dependencyDone, BOTH, 0, CC, 1, RES) \
  X(I, m_dependencySign, NONE, 0, COPY, 0, RES) \
  X(D, m_dependencyConfidence, NONE, 0, COPY, 0, RES) \
  X(I, m_totalRuns, NONE, 0, COPY, 0, RES) \
  X(I, m_winRuns, NONE, 0, COPY, 0, RES) \
  X(I, m_lossRuns, NONE, 0, COPY, 0, RES) \
  X(D, m_avgWinRunLength, NONE, 0, COPY, 0, RES) \
  X(D, m_avgLossRunLength, NONE, 0, COPY, 0, RES) \
  X(I, m_dependencyWindowsOn, BOTH, 0, CC, 1, SET) \
  X(I, m_dependencyWindowLength, FULL, 0, CC, 1, SET) \
  X(I, m_dependencyWindowCount, BOTH, 0, CC, 0, RES) \
  X(I, m_mcValid, BOTH, 0, CC, 1, RES) \
  X(I, m_mcSamples, FULL, 500, CC, 1, SET) \
  X(D, m_mcConfidence, FULL, 95, CC, 1, SET) \
  X(I, m_mcFallTestOn, FULL, 0, CC, 1, SET) \
  X(D, m_mcFallPercent, FULL, 0, CC, 1, SET) \
  X(I, m_mcFallTrades, FULL, 0, CC, 1, SET) \
  X(D, m_mcFallProbability, FULL, 0, CC, 1, RES) \
  X(I, m_mcRiseTestOn, FULL, 0, CC, 1, SET) \
  X(D, m_mcRisePercent, FULL, 0, CC, 1, SET) \
  X(I, m_mcRiseTrades, FULL, 0, CC, 1, SET) \
  X(D, m_mcRiseProbability, FULL, 0, CC, 1, RES) \
  X(D, m_mcNetProfit, BOTH, 0, CC, 1, RES) \
  X(D, m_mcFinalEquity, BOTH, 0, CC, 1, RES) \
  X(D, m_mcReturnPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcProfitFactor, BOTH, 0, CC, 1, RES) \
  X(D, m_mcLargestWin, BOTH, 0, CC, 1, RES) \
  X(D, m_mcLargestWinPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageWin, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageWinPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcLargestLoss, BOTH, 0, CC, 1, RES) \
  X(D, m_mcLargestLossPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageLoss, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageLossPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcWinLossRatio, BOTH, 0, CC, 1, RES) \
  X(D, m_mcWinLossRatioPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageTrade, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageTradePct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcTradeStdDev, BOTH, 0, CC, 1, RES) \
  X(D, m_mcTradeStdDevPct, BOTH, 0, CC, 1, RES) \
  X(I, m_mcMaxSize, BOTH, 0, CC, 1, RES) \
  X(I, m_mcMinSize, BOTH, 0, CC, 1, RES) \
  X(I, m_mcAverageSize, BOTH, 0, CC, 1, RES) \
  X(D, m_mcMaxDrawdown, BOTH, 0, CC, 1, RES) \
  X(D, m_mcMaxDrawdownPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageDrawdown, BOTH, 0, CC, 1, RES) \
  X(D, m_mcAverageDrawdownPct, BOTH, 0, CC, 1, RES) \
  X(D, m_mcReturnDrawdownRatio, BOTH, 0, CC, 1, RES) \
  X(D, m_mcModifiedSharpe, BOTH, 0, CC, 1, RES) \
  X(I, m_mcMaxConsecutiveWins, BOTH, 0, CC, 1, RES) \
  X(I, m_mcMaxConsecutiveLosses, BOTH, 0, CC, 1, RES) \
  X(LI, m_mcLevels, BOTH, {}, CC, 1, RES) \
  X(LD, m_mcLevelReturnPct, BOTH, {}, CC, 1, RES) \
  X(LD, m_mcLevelMaxDDPct, BOTH, {}, CC, 1, RES) \
  X(LD, m_mcLevelReturnDD, BOTH, {}, CC, 1, RES) \
  X(LD, m_mcLevelModSharpe, BOTH, {}, CC, 1, RES) \
  X(I, m_mcMode, FULL, 0, CC, 1, SET) \
  X(I, m_mcPredictTrades, FULL, 30, CC, 1, SET) \
  X(I, m_optObjective, FULL, 0, CC, 1, SET) \
  X(I, m_optDDLimitOn, FULL, 0, CC, 1, SET) \
  X(D, m_optMaxDDPct, FULL, 100, CC, 1, SET) \
  X(I, m_optSliding, FULL, 0, CC, 1, SET) \
  X(I, m_optWindow, FULL, 0, CC, 1, SET) \
  X(I, m_optWindowCount, BOTH, 0, CC, 0, RES) \
  X(I, m_optUseMC, FULL, 0, CC, 1, SET) \
  X(I, m_optStartPoint, FULL, 0, CC, 0, SET) \
  X(I, m_optExhaustive, FULL, 0, CC, 1, SET) \
  X(D, m_optTolerance, BOTH, 0.001, NO, 0, SET) \
  X(I, m_optMaxIterations, BOTH, 200, NO, 0, SET) \
  X(I, m_tTestDone, BOTH, 0, CC, 1, RES) \
  X(I, m_tTestRules, FULL, 0, CC, 1, SET) \
  X(I, m_tTestLevel, BOTH, 4, CC, 1, SET) \
  X(D, m_tTestHalfWidth, NONE, 0, COPY, 0, RES) \
  X(D, m_tTestConfidence, NONE, 0, COPY, 0, RES) \
  X(I, m_tTestDF, NONE, 0, COPY, 0, RES) \
  X(I, m_maLength, FULL, 0, CC, 1, SET) \
  X(I, m_eqStopOn, FULL, 0, CC, 1, SET) \
  X(I, m_eqStopBelow, FULL, 0, CC, 1, SET) \
  X(I, m_eqIncreaseOn, FULL, 0, CC, 1, SET) \
  X(D, m_eqIncreasePct, FULL, 0, CC, 1, SET) \
  X(I, m_eqIncreaseBelow, FULL, 0, CC, 1, SET) \
  X(I, m_eqDecreaseOn, FULL, 0, CC, 1, SET) \
  X(D, m_eqDecreasePct, FULL, 0, CC, 1, SET) \
  X(I, m_eqDecreaseAbove, FULL, 0, CC, 1, SET) \
  X(I, m_maType, FULL, 0, CC, 1, SET) \
  X(I, m_tradeInUnits, FULL, 0, CC, 1, SET) \
  X(I, m_unitSize, FULL, 1, CC, 1, SET) \
  X(I, m_sizingMethod, FULL, 5, CC, 1, SET) \
  X(I, m_fixedUnits, FULL, 1, CC, 1, SET) \
  X(D, m_amountPerUnit, FULL, 1000, CC, 1, SET) \
  X(D, m_fixedFraction, FULL, 2, CC, 1, SET) \
  X(D, m_fixedRatioDelta, FULL, 1000, CC, 1, SET) \
  X(I, m_initialSize, FULL, 1, CC, 1, SET) \
  X(D, m_genRatioDelta, FULL, 1000, CC, 1, SET) \
  X(D, m_genRatioExponent, FULL, 0.5, CC, 1, SET) \
  X(D, m_kellyF, FULL, 0, CC, 1, SET) \
  X(D, m_optimalF, FULL, 0, CC, 1, SET) \
  X(D, m_profitRiskInitialPct, FULL, 2, CC, 1, SET) \
  X(D, m_profitRiskProfitPct, FULL, 5, CC, 1, SET) \
  X(D, m_marginTargetPct, FULL, 50, CC, 1, SET) \
  X(D, m_leverageTarget, FULL, 2, CC, 1, SET) \
  X(D, m_equityPct, FULL, 25, CC, 1, SET) \
  X(D, m_maxDrawdownPct, FULL, 150, CC, 1, SET) \
  X(D, m_positionValue, FULL, 1000, CC, 1, SET) \
  X(D, m_volatilityPct, FULL, 1, CC, 1, SET) \
  X(D, m_genRatioDeltaFraction, FULL, 1, CC, 1, SET)

// Keeps a field-list entry's code in the record of its part only.
#define QVX_AN_IN_SET_SET(...) __VA_ARGS__
#define QVX_AN_IN_SET_RES(...)
#define QVX_AN_IN_RES_SET(...)
#define QVX_AN_IN_RES_RES(...) __VA_ARGS__
#define QVX_AN_TYPE_I std::int32_t
#define QVX_AN_TYPE_D double
#define QVX_AN_TYPE_LI LevelInts
#define QVX_AN_TYPE_LD LevelDoubles

// The attributes of a field of the list.
namespace analysisfield {
enum class ResetMode { FULL, BOTH, NONE };
enum class Share { CC, COPY, NO };
enum class Part { SET, RES };
struct Info {
  const char* name;
  ResetMode reset;
  Share share;
  bool saved;
  Part part;
};
}  // namespace analysisfield

#define QVX_AN_DECLARE_SET(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_SET_##part(QVX_AN_TYPE_##kind name{value};)
#define QVX_AN_DECLARE_RES(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_RES_##part(QVX_AN_TYPE_##kind name{value};)
#define QVX_AN_VISIT(kind, name, reset, value, share, saved, part) \
  f(FieldInfo{#name, ResetMode::reset, Share::share, saved != 0, Part::part}, name);
#define QVX_AN_VISIT_SET(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_SET_##part(QVX_AN_VISIT(kind, name, reset, value, share, saved, part))
#define QVX_AN_VISIT_RES(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_RES_##part(QVX_AN_VISIT(kind, name, reset, value, share, saved, part))

// What the user chose: documents save it, dialogs edit it, the engine reads it.
class AnalysisSettings {
 public:
  using ResetMode = analysisfield::ResetMode;
  using Share = analysisfield::Share;
  using Part = analysisfield::Part;
  using FieldInfo = analysisfield::Info;

  // Constructs with the full reset values.
  AnalysisSettings() = default;
  AnalysisSettings(const AnalysisSettings& other) { *this = other; }
  AnalysisSettings& operator=(const AnalysisSettings& other);
  // 1 when every compared setting is equal.
  int operator==(const AnalysisSettings& other) const;
  int operator!=(const AnalysisSettings& other) const { return !(*this == other); }
  // full: every setting to its reset value; otherwise only the settings every reset sets.
  void ResetFields(bool full);

  // Position-sizing vocabulary (texts in English; numbers formatted for the given locale id).
  std::string GetMethodName() const;
  std::string GetMethodShortName() const;
  std::string GetMethodParamName() const;
  // The first, second and third parameter of a method in these settings (0 where it has none).
  std::array<double, 3> GetMethodParams(int method) const;
  // One-line summary of the given method with the given parameters.
  std::string FormatMethodParams(int method, double first, double second, double third,
                                 std::uint32_t lcid) const;
  void SetMethodParams(double first, double second, double third);
  double GetMethodParam() const;
  void SetMethodParam(double value);

  struct MethodListItem {
    int code = kSizingUndefined;
    std::string listCaption;
    std::string caption1, unit1, caption2, unit2, caption3, unit3;
    std::string description;
    int hasParam1 = 1, hasParam2 = 0, hasParam3 = 0;
  };
  // The entry at a position of the sizing dialogs' method list.
  MethodListItem DescribeMethodListItem(int position, int genericWords) const;
  // What the methods' search and study ranges scale with in these settings.
  SizingRangeScales GetRangeScales() const;

  QVX_ANALYSIS_FIELDS(QVX_AN_DECLARE_SET)

  template <class F>
  void ForEachField(F&& f) {
    QVX_ANALYSIS_FIELDS(QVX_AN_VISIT_SET)
  }
};

// What the engine worked out from the settings and the trades, with flags of what holds.
class AnalysisResults {
 public:
  using ResetMode = analysisfield::ResetMode;
  using Share = analysisfield::Share;
  using Part = analysisfield::Part;
  using FieldInfo = analysisfield::Info;
  using LevelInts = std::array<std::int32_t, 16>;
  using LevelDoubles = std::array<double, 16>;
  static constexpr int kOptimRecordCount = 34;  // index m: all trades; 17 + m: sliding windows
  static constexpr int kLevelCount = 16;

  AnalysisResults() = default;
  AnalysisResults(const AnalysisResults& other) { *this = other; }
  AnalysisResults& operator=(const AnalysisResults& other);
  // 1 when every compared field, array, statistics record and optimisation record is equal.
  int operator==(const AnalysisResults& other) const;
  int operator!=(const AnalysisResults& other) const { return !(*this == other); }
  // full: every result to its reset value; otherwise the results every reset clears (the
  // probabilities of the Monte Carlo tests are kept).
  void ResetFields(bool full);

  QVX_ANALYSIS_FIELDS(QVX_AN_DECLARE_RES)

  // Runs test over sliding windows: m_dependencyWindowCount entries each, empty otherwise.
  std::vector<std::int32_t> m_windowDependency;
  std::vector<double> m_windowConfidence;

  // 1 when the last significance test could be computed (at least two trades and a
  // deviation above 0); 0 means the test is not available and has no verdict.
  std::int32_t m_tTestAvailable = 0;

  PerfStats m_statsAll;
  PerfStats m_statsLong;
  PerfStats m_statsShort;
  std::array<OptimData, kOptimRecordCount> m_optimData;

  template <class F>
  void ForEachField(F&& f) {
    QVX_ANALYSIS_FIELDS(QVX_AN_VISIT_RES)
  }
};

class Analysis : public AnalysisSettings, public AnalysisResults {
 public:
  using ResetMode = analysisfield::ResetMode;
  using Share = analysisfield::Share;
  using Part = analysisfield::Part;
  using FieldInfo = analysisfield::Info;

  // Constructs with the full reset values (owners still reset before use).
  Analysis() = default;
  Analysis(const Analysis&) = default;
  Analysis& operator=(const Analysis&) = default;
  // 1 when both records are equal.
  int operator==(const Analysis& other) const;
  int operator!=(const Analysis& other) const { return !(*this == other); }

  AnalysisSettings& settings() { return *this; }
  const AnalysisSettings& settings() const { return *this; }
  AnalysisResults& results() { return *this; }
  const AnalysisResults& results() const { return *this; }

  // keepSettings 0: everything to its reset value; otherwise only the results (and the
  // settings marked BOTH).
  void Reset(int keepSettings);
  // Saved form; the file version is the archive's version. Throws platform::ArchiveError on
  // short or damaged input.
  void Serialize(platform::Archive& ar);

  // Significance test of the average trade over m_statsAll.
  void RunSignificanceTest();

  // Label and value in turn (2, 4 or 6 strings) of the sizing method with the values in use
  // (the optimised ones where the settings take them).
  std::vector<std::string> GetMethodParamRows(std::uint32_t lcid) const;

  // Visits every plain field of both records with its attributes, in the order of the list
  // (tests use it to prove that no field is missed by reset, copy, comparison or the saved
  // form).
  template <class F>
  void ForEachField(F&& f) {
    QVX_ANALYSIS_FIELDS(QVX_AN_VISIT)
  }

 private:
  void SerializeForm30000(platform::Archive& ar, int version);
  void ReadForm20000(platform::Archive& ar);
  void ReadFormOld(platform::Archive& ar);
  void SerializeOptimPairs(platform::Archive& ar, int version);
  void CheckLoaded() const;
};
