#pragma once
// Every setting and result of the analysis of one market system: account and vehicle, costs,
// withdrawals, sizing, rules, runs test, Monte Carlo, optimisation settings with the 34
// optimisation records, the significance test and the statistics of all, long and short trades.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/optimdata.h"
#include "engine/model/perfstats.h"
#include "engine/model/types.h"
#include "platform/archive.h"

// Every plain field of Analysis once, in declaration order. Reset, copy, comparison and the
// saved-form tests are made from this list; the owned arrays, the statistics and the
// optimisation records are handled beside it.
//   kind:  I int32, D double, LI int32[16], LD double[16]
//   reset: FULL set by a full reset only, BOTH set by every reset, NONE never touched by reset
//   share: CC copied and compared, COPY copied only, NO neither (the record keeps its own)
//   saved: 1 carried by the saved form
#define QVX_ANALYSIS_FIELDS(X) \
  X(I, m_vehicle, FULL, 0, CC, 1) \
  X(D, m_startingEquity, FULL, 0, CC, 1) \
  X(I, m_maxSize, FULL, 5000, CC, 1) \
  X(D, m_futuresMargin, FULL, 0, CC, 1) \
  X(D, m_futuresSlippage, FULL, 0, CC, 1) \
  X(D, m_futuresCommission, FULL, 0, CC, 1) \
  X(D, m_stockMarginPct, FULL, 100, CC, 1) \
  X(D, m_stockSlippage, FULL, 0, CC, 1) \
  X(I, m_slippagePerTrade, FULL, 1, CC, 1) \
  X(D, m_stockCommission, FULL, 0, CC, 1) \
  X(I, m_commissionPerTrade, FULL, 1, CC, 1) \
  X(I, m_plIncludesCosts, FULL, 0, CC, 1) \
  X(I, m_pricesIncludeSlippage, FULL, 0, CC, 1) \
  X(D, m_pointValue, FULL, 1.0, CC, 1) \
  X(I, m_profitLossSource, FULL, 0, CC, 1) \
  X(I, m_defaultSize, FULL, 1, CC, 1) \
  X(I, m_plRiskInPercent, FULL, 0, CC, 1) \
  X(D, m_riskFreeRate, FULL, 0, CC, 1) \
  X(I, m_withdrawalsOn, FULL, 0, CC, 1) \
  X(D, m_withdrawalAmount, FULL, 0, CC, 1) \
  X(I, m_withdrawalFixed, FULL, 1, CC, 1) \
  X(I, m_withdrawalPeriod, FULL, 3, CC, 1) \
  X(I, m_minSizeOn, FULL, 0, CC, 1) \
  X(I, m_minSize, FULL, 1, CC, 1) \
  X(I, m_fixedUntilOn, FULL, 0, CC, 1) \
  X(I, m_fixedUntilSize, FULL, 1, CC, 1) \
  X(D, m_fixedUntilEquity, FULL, 0, CC, 1) \
  X(I, m_useOptimalParams, FULL, 0, CC, 1) \
  X(I, m_useSlidingWindow, FULL, 0, CC, 1) \
  X(I, m_inSample, FULL, 1, CC, 1) \
  X(I, m_winRule, FULL, 0, CC, 1) \
  X(I, m_lossRule, FULL, 0, CC, 1) \
  X(I, m_skipWinsCount, FULL, 0, CC, 1) \
  X(I, m_skipWinsTrades, FULL, 0, CC, 1) \
  X(I, m_skipLossesCount, FULL, 0, CC, 1) \
  X(I, m_skipLossesTrades, FULL, 0, CC, 1) \
  X(I, m_unitsWinsCount, FULL, 0, CC, 1) \
  X(I, m_unitsWinsDecrease, FULL, 0, CC, 1) \
  X(I, m_unitsWinsUnits, FULL, 0, CC, 1) \
  X(I, m_pctWinsCount, FULL, 0, CC, 1) \
  X(I, m_pctWinsDecrease, FULL, 0, CC, 1) \
  X(D, m_pctWinsPercent, FULL, 0, CC, 1) \
  X(I, m_unitsLossesCount, FULL, 0, CC, 1) \
  X(I, m_unitsLossesDecrease, FULL, 0, CC, 1) \
  X(I, m_unitsLossesUnits, FULL, 0, CC, 1) \
  X(I, m_pctLossesCount, FULL, 0, CC, 1) \
  X(I, m_pctLossesDecrease, FULL, 0, CC, 1) \
  X(D, m_pctLossesPercent, FULL, 0, CC, 1) \
  X(I, m_addLossesCount, FULL, 0, CC, 1) \
  X(I, m_addLossesUnits, FULL, 0, CC, 1) \
  X(I, m_dependencyDone, BOTH, 0, CC, 1) \
  X(I, m_dependencySign, NONE, 0, COPY, 0) \
  X(D, m_dependencyConfidence, NONE, 0, COPY, 0) \
  X(I, m_totalRuns, NONE, 0, COPY, 0) \
  X(I, m_winRuns, NONE, 0, COPY, 0) \
  X(I, m_lossRuns, NONE, 0, COPY, 0) \
  X(D, m_avgWinRunLength, NONE, 0, COPY, 0) \
  X(D, m_avgLossRunLength, NONE, 0, COPY, 0) \
  X(I, m_dependencyWindowsOn, BOTH, 0, CC, 1) \
  X(I, m_dependencyWindowLength, FULL, 0, CC, 1) \
  X(I, m_dependencyWindowCount, BOTH, 0, CC, 0) \
  X(I, m_mcValid, BOTH, 0, CC, 1) \
  X(I, m_mcSamples, FULL, 500, CC, 1) \
  X(D, m_mcConfidence, FULL, 95, CC, 1) \
  X(I, m_mcFallTestOn, FULL, 0, CC, 1) \
  X(D, m_mcFallPercent, FULL, 0, CC, 1) \
  X(I, m_mcFallTrades, FULL, 0, CC, 1) \
  X(D, m_mcFallProbability, FULL, 0, CC, 1) \
  X(I, m_mcRiseTestOn, FULL, 0, CC, 1) \
  X(D, m_mcRisePercent, FULL, 0, CC, 1) \
  X(I, m_mcRiseTrades, FULL, 0, CC, 1) \
  X(D, m_mcRiseProbability, FULL, 0, CC, 1) \
  X(D, m_mcNetProfit, BOTH, 0, CC, 1) \
  X(D, m_mcFinalEquity, BOTH, 0, CC, 1) \
  X(D, m_mcReturnPct, BOTH, 0, CC, 1) \
  X(D, m_mcProfitFactor, BOTH, 0, CC, 1) \
  X(D, m_mcLargestWin, BOTH, 0, CC, 1) \
  X(D, m_mcLargestWinPct, BOTH, 0, CC, 1) \
  X(D, m_mcAverageWin, BOTH, 0, CC, 1) \
  X(D, m_mcAverageWinPct, BOTH, 0, CC, 1) \
  X(D, m_mcLargestLoss, BOTH, 0, CC, 1) \
  X(D, m_mcLargestLossPct, BOTH, 0, CC, 1) \
  X(D, m_mcAverageLoss, BOTH, 0, CC, 1) \
  X(D, m_mcAverageLossPct, BOTH, 0, CC, 1) \
  X(D, m_mcWinLossRatio, BOTH, 0, CC, 1) \
  X(D, m_mcWinLossRatioPct, BOTH, 0, CC, 1) \
  X(D, m_mcAverageTrade, BOTH, 0, CC, 1) \
  X(D, m_mcAverageTradePct, BOTH, 0, CC, 1) \
  X(D, m_mcTradeStdDev, BOTH, 0, CC, 1) \
  X(D, m_mcTradeStdDevPct, BOTH, 0, CC, 1) \
  X(I, m_mcMaxSize, BOTH, 0, CC, 1) \
  X(I, m_mcMinSize, BOTH, 0, CC, 1) \
  X(I, m_mcAverageSize, BOTH, 0, CC, 1) \
  X(D, m_mcMaxDrawdown, BOTH, 0, CC, 1) \
  X(D, m_mcMaxDrawdownPct, BOTH, 0, CC, 1) \
  X(D, m_mcAverageDrawdown, BOTH, 0, CC, 1) \
  X(D, m_mcAverageDrawdownPct, BOTH, 0, CC, 1) \
  X(D, m_mcReturnDrawdownRatio, BOTH, 0, CC, 1) \
  X(D, m_mcModifiedSharpe, BOTH, 0, CC, 1) \
  X(I, m_mcMaxConsecutiveWins, BOTH, 0, CC, 1) \
  X(I, m_mcMaxConsecutiveLosses, BOTH, 0, CC, 1) \
  X(LI, m_mcLevels, BOTH, {}, CC, 1) \
  X(LD, m_mcLevelReturnPct, BOTH, {}, CC, 1) \
  X(LD, m_mcLevelMaxDDPct, BOTH, {}, CC, 1) \
  X(LD, m_mcLevelReturnDD, BOTH, {}, CC, 1) \
  X(LD, m_mcLevelModSharpe, BOTH, {}, CC, 1) \
  X(I, m_mcMode, FULL, 0, CC, 1) \
  X(I, m_mcPredictTrades, FULL, 30, CC, 1) \
  X(I, m_optObjective, FULL, 0, CC, 1) \
  X(I, m_optDDLimitOn, FULL, 0, CC, 1) \
  X(D, m_optMaxDDPct, FULL, 100, CC, 1) \
  X(I, m_optSliding, FULL, 0, CC, 1) \
  X(I, m_optWindow, FULL, 0, CC, 1) \
  X(I, m_optWindowCount, BOTH, 0, CC, 0) \
  X(I, m_optUseMC, FULL, 0, CC, 1) \
  X(I, m_optStartPoint, FULL, 0, CC, 0) \
  X(I, m_optExhaustive, FULL, 0, CC, 1) \
  X(D, m_optTolerance, BOTH, 0.001, NO, 0) \
  X(I, m_optMaxIterations, BOTH, 200, NO, 0) \
  X(I, m_tTestDone, BOTH, 0, CC, 1) \
  X(I, m_tTestRules, FULL, 0, CC, 1) \
  X(I, m_tTestLevel, BOTH, 4, CC, 1) \
  X(D, m_tTestHalfWidth, NONE, 0, COPY, 0) \
  X(D, m_tTestConfidence, NONE, 0, COPY, 0) \
  X(I, m_tTestDF, NONE, 0, COPY, 0) \
  X(I, m_maLength, FULL, 0, CC, 1) \
  X(I, m_eqStopOn, FULL, 0, CC, 1) \
  X(I, m_eqStopBelow, FULL, 0, CC, 1) \
  X(I, m_eqIncreaseOn, FULL, 0, CC, 1) \
  X(D, m_eqIncreasePct, FULL, 0, CC, 1) \
  X(I, m_eqIncreaseBelow, FULL, 0, CC, 1) \
  X(I, m_eqDecreaseOn, FULL, 0, CC, 1) \
  X(D, m_eqDecreasePct, FULL, 0, CC, 1) \
  X(I, m_eqDecreaseAbove, FULL, 0, CC, 1) \
  X(I, m_maType, FULL, 0, CC, 1) \
  X(I, m_tradeInUnits, FULL, 0, CC, 1) \
  X(I, m_unitSize, FULL, 1, CC, 1) \
  X(I, m_sizingMethod, FULL, 5, CC, 1) \
  X(I, m_fixedUnits, FULL, 1, CC, 1) \
  X(D, m_amountPerUnit, FULL, 1000, CC, 1) \
  X(D, m_fixedFraction, FULL, 2, CC, 1) \
  X(D, m_fixedRatioDelta, FULL, 1000, CC, 1) \
  X(I, m_initialSize, FULL, 1, CC, 1) \
  X(D, m_genRatioDelta, FULL, 1000, CC, 1) \
  X(D, m_genRatioExponent, FULL, 0.5, CC, 1) \
  X(D, m_kellyF, FULL, 0, CC, 1) \
  X(D, m_optimalF, FULL, 0, CC, 1) \
  X(D, m_profitRiskInitialPct, FULL, 2, CC, 1) \
  X(D, m_profitRiskProfitPct, FULL, 5, CC, 1) \
  X(D, m_marginTargetPct, FULL, 50, CC, 1) \
  X(D, m_leverageTarget, FULL, 2, CC, 1) \
  X(D, m_equityPct, FULL, 25, CC, 1) \
  X(D, m_maxDrawdownPct, FULL, 150, CC, 1) \
  X(D, m_positionValue, FULL, 1000, CC, 1) \
  X(D, m_volatilityPct, FULL, 1, CC, 1) \
  X(D, m_genRatioDeltaFraction, FULL, 1, CC, 1)

class Analysis {
 public:
  using LevelInts = std::array<std::int32_t, 16>;
  using LevelDoubles = std::array<double, 16>;
  static constexpr int kOptimRecordCount = 34;  // index m: all trades; 17 + m: sliding windows
  static constexpr int kLevelCount = 16;

  // Constructs with the full reset values (owners still reset before use).
  Analysis() = default;
  Analysis(const Analysis& other) { *this = other; }
  Analysis& operator=(const Analysis& other);
  // 1 when every compared field, array, statistics record and optimisation record is equal.
  int operator==(const Analysis& other) const;
  int operator!=(const Analysis& other) const { return !(*this == other); }

  // keepSettings 0: everything to its reset value; otherwise only the results (and the
  // settings marked BOTH).
  void Reset(int keepSettings);
  // Saved form; the file version is the archive's version. Throws platform::ArchiveError on
  // short or damaged input.
  void Serialize(platform::Archive& ar);

  // Significance test of the average trade over m_statsAll.
  void RunSignificanceTest();

  // Position-sizing vocabulary (texts in English; numbers formatted for the given locale id).
  std::string GetMethodName() const;
  std::string GetMethodShortName() const;
  std::string GetMethodParamName() const;
  // Label and value in turn (2, 4 or 6 strings).
  std::vector<std::string> GetMethodParamRows(std::uint32_t lcid) const;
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

#define QVX_AN_TYPE_I std::int32_t
#define QVX_AN_TYPE_D double
#define QVX_AN_TYPE_LI LevelInts
#define QVX_AN_TYPE_LD LevelDoubles
#define QVX_AN_DECLARE(kind, name, reset, value, share, saved) QVX_AN_TYPE_##kind name{value};
  QVX_ANALYSIS_FIELDS(QVX_AN_DECLARE)
#undef QVX_AN_DECLARE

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

  enum class ResetMode { FULL, BOTH, NONE };
  enum class Share { CC, COPY, NO };
  struct FieldInfo {
    const char* name;
    ResetMode reset;
    Share share;
    bool saved;
  };
  // Visits every plain field with its attributes (tests use it to prove that no field is
  // missed by reset, copy, comparison or the saved form).
  template <class F>
  void ForEachField(F&& f) {
#define QVX_AN_VISIT(kind, name, reset, value, share, saved) \
  f(FieldInfo{#name, ResetMode::reset, Share::share, saved != 0}, name);
    QVX_ANALYSIS_FIELDS(QVX_AN_VISIT)
#undef QVX_AN_VISIT
  }

 private:
  void SerializeForm30000(platform::Archive& ar, int version);
  void ReadForm20000(platform::Archive& ar);
  void ReadFormOld(platform::Archive& ar);
  void SerializeOptimPairs(platform::Archive& ar, int version);
  void CheckLoaded() const;
};
