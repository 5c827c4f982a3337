/*
 * Resets, copies, compares and serialises the settings and results of an analysis. The first three
 * are generated from the QVX_ANALYSIS_FIELDS list, whose entries say how each field takes part,
 * with windows, statistics and optimisation records handled by hand. Serialize picks one of three
 * file layouts by archive version, after presetting fields that older layouts lack, and checks
 * loaded values before the optimisation records follow. The order of the io calls is the file
 * format.
 */
#include "engine/model/analysis.h"

#include <algorithm>
#include <limits>

#include "engine/model/recordarrays.h"
#include "engine/model/statistics.h"

// Pastes the kind onto QVX_AN_TYPE_ to name the field's type. The reset value is brace-initialised
// as that type, so a constant that would narrow does not compile.
#define QVX_AN_TYPE_OF(kind) QVX_AN_TYPE_##kind

// The reset, copy and comparison of one record's fields: every macro below keeps the entries of
// its own part only.
#define QVX_AN_RESET(kind, name, reset, value, share, saved) \
  if (ResetMode::reset == ResetMode::BOTH || (full && ResetMode::reset == ResetMode::FULL)) \
    name = QVX_AN_TYPE_OF(kind){value};
// A field marked Share::NO is skipped, so the target of an assignment keeps its own value there.
#define QVX_AN_COPY(kind, name, reset, value, share, saved) \
  if (Share::share != Share::NO) name = other.name;
// Returns 0 from the function it is expanded in at the first difference. Only fields marked
// Share::CC are compared; two objects can be equal while other fields differ.
#define QVX_AN_EQUAL(kind, name, reset, value, share, saved) \
  if (Share::share == Share::CC && !(name == other.name)) return 0;
#define QVX_AN_RESET_SET(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_SET_##part(QVX_AN_RESET(kind, name, reset, value, share, saved))
#define QVX_AN_RESET_RES(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_RES_##part(QVX_AN_RESET(kind, name, reset, value, share, saved))
#define QVX_AN_COPY_SET(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_SET_##part(QVX_AN_COPY(kind, name, reset, value, share, saved))
#define QVX_AN_COPY_RES(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_RES_##part(QVX_AN_COPY(kind, name, reset, value, share, saved))
#define QVX_AN_EQUAL_SET(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_SET_##part(QVX_AN_EQUAL(kind, name, reset, value, share, saved))
#define QVX_AN_EQUAL_RES(kind, name, reset, value, share, saved, part) \
  QVX_AN_IN_RES_##part(QVX_AN_EQUAL(kind, name, reset, value, share, saved))

// Fields marked BOTH are reset on every call, those marked FULL only when `full` is true, and a
// field with another mark keeps its value.
void AnalysisSettings::ResetFields(bool full) { QVX_ANALYSIS_FIELDS(QVX_AN_RESET_SET) }

AnalysisSettings& AnalysisSettings::operator=(const AnalysisSettings& other) {
  if (this == &other) return *this;
  QVX_ANALYSIS_FIELDS(QVX_AN_COPY_SET)
  return *this;
}

int AnalysisSettings::operator==(const AnalysisSettings& other) const {
  QVX_ANALYSIS_FIELDS(QVX_AN_EQUAL_SET)
  return 1;
}

// The windows, statistics and optimisation records are emptied whatever `full` says; the flag
// matters only for the listed fields.
void AnalysisResults::ResetFields(bool full) {
  m_windowDependency.clear();
  m_windowConfidence.clear();
  m_statsAll.Reset();
  m_statsLong.Reset();
  m_statsShort.Reset();
  for (auto& record : m_optimData) record.Reset();
  QVX_ANALYSIS_FIELDS(QVX_AN_RESET_RES)
}

AnalysisResults& AnalysisResults::operator=(const AnalysisResults& other) {
  if (this == &other) return *this;
  QVX_ANALYSIS_FIELDS(QVX_AN_COPY_RES)
  m_tTestAvailable = other.m_tTestAvailable;
  // The count is this object's own member, read after the field copies above; moving these two
  // calls ahead of them could use the count from before the assignment.
  copyFirst(m_windowDependency, other.m_windowDependency, m_dependencyWindowCount);
  copyFirst(m_windowConfidence, other.m_windowConfidence, m_dependencyWindowCount);
  m_statsAll = other.m_statsAll;
  m_statsLong = other.m_statsLong;
  m_statsShort = other.m_statsShort;
  m_optimData = other.m_optimData;
  return *this;
}

// Compares in three stages and leaves at the first difference: listed fields, then the two windows
// up to this object's window count, then statistics and optimisation records.
int AnalysisResults::operator==(const AnalysisResults& other) const {
  QVX_ANALYSIS_FIELDS(QVX_AN_EQUAL_RES)
  if (!sameFirst(m_windowDependency, other.m_windowDependency, m_dependencyWindowCount) ||
      !sameFirst(m_windowConfidence, other.m_windowConfidence, m_dependencyWindowCount))
    return 0;
  if (!(m_statsAll == other.m_statsAll) || !(m_statsLong == other.m_statsLong) ||
      !(m_statsShort == other.m_statsShort))
    return 0;
  for (int i = 0; i < kOptimRecordCount; ++i)
    if (!(m_optimData[i] == other.m_optimData[i])) return 0;
  return 1;
}

// The argument is the inverse of `full`. With keepSettings nonzero, FULL fields survive in both
// the results and the settings, while BOTH fields, windows, statistics and optimisation records
// are still reset.
void Analysis::Reset(int keepSettings) {
  AnalysisResults::ResetFields(!keepSettings);
  AnalysisSettings::ResetFields(!keepSettings);
}

int Analysis::operator==(const Analysis& other) const {
  return settings() == other.settings() && results() == other.results() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Saved form. One routine per form serves both directions where the form can be written; the
// older forms are read only.

namespace {

// Number of optimisation record pairs a file version carries.
int optimPairCount(int v) {
  // The bounds are exact: version 31100 still has 15 pairs and 31101 has 17. Versions from 20001
  // to 29999 fall through to 5, matching Serialize, which reads them with the oldest form.
  if (v > 31100) return 17;
  if (v >= 30000) return 15;
  if (v == 20000) return 14;
  return 5;
}

// Reads and drops n values that have no field here, so that the next read starts at the right
// place in the archive.
void ignoreInt32s(platform::Archive& ar, int n) {
  for (int i = 0; i < n; ++i) (void)ar.readInt32();
}

}  // namespace

// Items 13 to 54: sizing parameters, Monte Carlo confidence, optimisation settings, rules.
#define QVX_AN_IO_SIZING_TO_RULES(ar)                                                         \
  ar.io(m_fixedFraction); ar.io(m_fixedRatioDelta); ar.io(m_genRatioDelta);                  \
  ar.io(m_genRatioExponent); ar.io(m_amountPerUnit); ar.io(m_fixedUnits);                    \
  ar.io(m_mcConfidence); ar.io(m_initialSize); ar.io(m_profitRiskInitialPct);                \
  ar.io(m_profitRiskProfitPct); ar.io(m_marginTargetPct); ar.io(m_leverageTarget);           \
  ar.io(m_equityPct); ar.io(m_maxDrawdownPct); ar.io(m_kellyF); ar.io(m_optimalF);           \
  ar.io(m_optObjective); ar.io(m_optDDLimitOn); ar.io(m_optMaxDDPct); ar.io(m_optSliding);   \
  ar.io(m_optWindow); ar.io(m_optUseMC);                                                     \
  ar.io(m_winRule); ar.io(m_lossRule); ar.io(m_skipWinsCount); ar.io(m_skipWinsTrades);      \
  ar.io(m_skipLossesCount); ar.io(m_skipLossesTrades); ar.io(m_unitsWinsCount);              \
  ar.io(m_unitsWinsDecrease); ar.io(m_unitsWinsUnits); ar.io(m_pctWinsCount);                \
  ar.io(m_pctWinsDecrease); ar.io(m_pctWinsPercent); ar.io(m_unitsLossesCount);              \
  ar.io(m_unitsLossesDecrease); ar.io(m_unitsLossesUnits); ar.io(m_pctLossesCount);          \
  ar.io(m_pctLossesDecrease); ar.io(m_pctLossesPercent); ar.io(m_addLossesCount);            \
  ar.io(m_addLossesUnits);

// Items 58 to 71: costs, minimum size, units, sliding-window choice, exhaustive search.
#define QVX_AN_IO_COSTS(ar)                                                                   \
  ar.io(m_futuresMargin); ar.io(m_futuresSlippage); ar.io(m_futuresCommission);              \
  ar.io(m_stockMarginPct); ar.io(m_stockSlippage); ar.io(m_slippagePerTrade);                \
  ar.io(m_stockCommission); ar.io(m_commissionPerTrade); ar.io(m_plIncludesCosts);           \
  ar.io(m_minSize); ar.io(m_tradeInUnits); ar.io(m_unitSize); ar.io(m_inSample);             \
  ar.io(m_optExhaustive);

// Items 77 to 94: the Monte Carlo money and percent results.
#define QVX_AN_IO_MC_RESULTS(ar)                                                              \
  ar.io(m_mcNetProfit); ar.io(m_mcFinalEquity); ar.io(m_mcReturnPct); ar.io(m_mcProfitFactor); \
  ar.io(m_mcLargestWin); ar.io(m_mcLargestWinPct); ar.io(m_mcAverageWin);                    \
  ar.io(m_mcAverageWinPct); ar.io(m_mcLargestLoss); ar.io(m_mcLargestLossPct);               \
  ar.io(m_mcAverageLoss); ar.io(m_mcAverageLossPct); ar.io(m_mcWinLossRatio);                \
  ar.io(m_mcWinLossRatioPct); ar.io(m_mcAverageTrade); ar.io(m_mcAverageTradePct);           \
  ar.io(m_mcTradeStdDev); ar.io(m_mcTradeStdDevPct);

// Items 100 to 126: Monte Carlo drawdowns and tests, significance settings, crossover rule.
#define QVX_AN_IO_DRAWDOWN_TO_CROSSOVER(ar)                                                   \
  ar.io(m_mcMaxDrawdown); ar.io(m_mcMaxDrawdownPct); ar.io(m_mcAverageDrawdown);             \
  ar.io(m_mcAverageDrawdownPct); ar.io(m_mcReturnDrawdownRatio); ar.io(m_mcModifiedSharpe);  \
  ar.io(m_mcValid); ar.io(m_tTestDone); ar.io(m_mcFallTestOn); ar.io(m_mcRiseTestOn);        \
  ar.io(m_mcFallPercent); ar.io(m_mcRisePercent); ar.io(m_mcFallTrades); ar.io(m_mcRiseTrades); \
  ar.io(m_mcFallProbability); ar.io(m_mcRiseProbability); ar.io(m_tTestRules);               \
  ar.io(m_tTestLevel); ar.io(m_maLength); ar.io(m_eqStopOn); ar.io(m_eqStopBelow);           \
  ar.io(m_eqIncreaseOn); ar.io(m_eqIncreasePct); ar.io(m_eqIncreaseBelow);                   \
  ar.io(m_eqDecreaseOn); ar.io(m_eqDecreasePct); ar.io(m_eqDecreaseAbove);

// Item 127: the 16 level groups.
#define QVX_AN_IO_LEVELS(ar)                                                                  \
  for (int k = 0; k < kLevelCount; ++k) {                                                    \
    ar.io(m_mcLevels[k]); ar.io(m_mcLevelReturnPct[k]); ar.io(m_mcLevelMaxDDPct[k]);         \
    ar.io(m_mcLevelReturnDD[k]); ar.io(m_mcLevelModSharpe[k]);                               \
  }

// Handles both directions. Loading presets fields, reads the layout for the version and checks it;
// writing uses the newest layout only. The optimisation records come last in either direction.
void Analysis::Serialize(platform::Archive& ar) {
  platform::ArchiveVersionScope keep(ar);
  const int v = ar.version();

  if (ar.isLoading()) {
    m_statsAll.Reset();
    m_statsLong.Reset();
    m_statsShort.Reset();
    for (auto& record : m_optimData) record.Reset();
    // The values from here to m_mcPredictTrades stand when the file does not carry the field. A
    // version 33100 file, for example, ends before the Monte Carlo mode, so m_mcMode stays 0 and
    // m_mcPredictTrades stays 30. No layout holds m_optStartPoint, so it is 0 after every load.
    m_optStartPoint = 0;
    m_maType = 0;
    m_volatilityPct = 0;
    m_positionValue = 0;
    m_genRatioDeltaFraction = 1;
    m_withdrawalsOn = 0;
    m_withdrawalAmount = 0;
    m_withdrawalFixed = 1;
    m_withdrawalPeriod = kWithdrawalYear;
    m_mcMode = 0;
    m_mcPredictTrades = 30;
    if (v >= 30000)
      SerializeForm30000(ar, v);
    else if (v == 20000)
      ReadForm20000(ar);
    else
      ReadFormOld(ar);
    // Throws on a bad value, by which time the fields have already been overwritten; a caller that
    // catches the error holds a partly loaded object.
    CheckLoaded();
  } else {
    SerializeForm30000(ar, v);  // the same sequence of fields writes the form
  }
  SerializeOptimPairs(ar, v);
}

// Loading: fields the program uses as indexes must lie in their tables, and the counts and
// lengths the settings dialogs take must lie in the range those dialogs allow (the
// calculations subtract and add them without further checks).
void Analysis::CheckLoaded() const {
  // The method code is an index, so the count itself is already out of range.
  if (m_sizingMethod < 0 || m_sizingMethod >= kSizingMethodCount)
    throw platform::ArchiveError("Position-sizing method code out of range");
  if (m_tTestLevel < 0 || m_tTestLevel >= kTTestLevelCount)
    throw platform::ArchiveError("Significance level index out of range");
  constexpr std::int32_t kMaxDialogCount = 100000;
  // With this upper bound the range test rejects negative values only.
  constexpr std::int32_t kNoLimit = std::numeric_limits<std::int32_t>::max();
  struct Range {
    const std::int32_t* value;
    std::int32_t low, high;
  };
  // The table holds pointers to the members, so the loop below tests the values just loaded. Both
  // ends are allowed: a moving-average length of 100000 passes and 100001 throws. A new count
  // field needs its own row here.
  const Range counts[] = {
      {&m_tTestRules, 0, kMaxDialogCount},        {&m_dependencyWindowLength, 0, kMaxDialogCount},
      {&m_maLength, 0, kMaxDialogCount},          {&m_mcFallTrades, 0, kMaxDialogCount},
      {&m_mcRiseTrades, 0, kMaxDialogCount},      {&m_skipWinsCount, 0, kMaxDialogCount},
      {&m_skipWinsTrades, 0, kMaxDialogCount},    {&m_skipLossesCount, 0, kMaxDialogCount},
      {&m_skipLossesTrades, 0, kMaxDialogCount},  {&m_unitsWinsCount, 0, kMaxDialogCount},
      {&m_pctWinsCount, 0, kMaxDialogCount},      {&m_unitsLossesCount, 0, kMaxDialogCount},
      {&m_pctLossesCount, 0, kMaxDialogCount},    {&m_addLossesCount, 0, kMaxDialogCount},
      {&m_mcPredictTrades, 0, kNoLimit},          {&m_optWindow, 0, kNoLimit},
  };
  for (const Range& r : counts)
    if (*r.value < r.low || *r.value > r.high) throw platform::ArchiveError("Count or length out of range");
}

// The form of version 30000 and later, both ways (writing always passes 35000).
void Analysis::SerializeForm30000(platform::Archive& ar, int v) {
  // Reading and writing share this list, so moving, adding or removing a line changes the layout
  // for both. A field added later needs a version test at the end, like the two below, or existing
  // files would be read out of step.
  ar.io(m_startingEquity);
  ar.io(m_mcSamples);
  ar.io(m_minSizeOn);
  ar.io(m_fixedUntilOn);
  ar.io(m_fixedUntilSize);
  ar.io(m_fixedUntilEquity);
  ar.io(m_useOptimalParams);
  ar.io(m_useSlidingWindow);
  ar.io(m_dependencyWindowsOn);
  ar.io(m_dependencyWindowLength);
  ar.io(m_dependencyDone);
  ar.io(m_sizingMethod);
  QVX_AN_IO_SIZING_TO_RULES(ar)
  ar.io(m_maxSize);
  ar.io(m_riskFreeRate);
  ar.io(m_vehicle);
  QVX_AN_IO_COSTS(ar)
  ar.io(m_pricesIncludeSlippage);
  ar.io(m_pointValue);
  ar.io(m_profitLossSource);
  ar.io(m_defaultSize);
  ar.io(m_plRiskInPercent);
  QVX_AN_IO_MC_RESULTS(ar)
  ar.io(m_mcMaxSize);
  ar.io(m_mcMinSize);
  ar.io(m_mcMaxConsecutiveWins);
  ar.io(m_mcMaxConsecutiveLosses);
  ar.io(m_mcAverageSize);
  QVX_AN_IO_DRAWDOWN_TO_CROSSOVER(ar)
  QVX_AN_IO_LEVELS(ar)
  if (v > 31100) {
    // These eight fields are present from 31101 on. A 31100 file ends with the levels, and the
    // presets made in Serialize remain.
    ar.io(m_maType);
    ar.io(m_positionValue);
    ar.io(m_volatilityPct);
    ar.io(m_genRatioDeltaFraction);
    ar.io(m_withdrawalsOn);
    ar.io(m_withdrawalAmount);
    ar.io(m_withdrawalFixed);
    ar.io(m_withdrawalPeriod);
  }
  if (v > 33100) {
    // A file of version 32000, say, has the eight fields above but not these two.
    ar.io(m_mcMode);
    ar.io(m_mcPredictTrades);
  }
}

// Differs from the newer form in order and content: there is no risk-free rate or
// slippage-in-prices flag, which are set to 0 first, and two unused integers are skipped. The
// fixed fraction is scaled after it has been read, so a stored 0.02 becomes 2 percent.
void Analysis::ReadForm20000(platform::Archive& ar) {
  m_pricesIncludeSlippage = 0;
  m_riskFreeRate = 0;
  ar.io(m_startingEquity);
  ar.io(m_mcSamples);
  ar.io(m_minSizeOn);
  ar.io(m_fixedUntilOn);
  ar.io(m_fixedUntilSize);
  ar.io(m_fixedUntilEquity);
  ignoreInt32s(ar, 2);
  ar.io(m_useOptimalParams);
  ar.io(m_useSlidingWindow);
  ar.io(m_dependencyWindowsOn);
  ar.io(m_dependencyWindowLength);
  ar.io(m_dependencyDone);
  ar.io(m_sizingMethod);
  QVX_AN_IO_SIZING_TO_RULES(ar)
  ar.io(m_maxSize);
  ar.io(m_vehicle);
  QVX_AN_IO_COSTS(ar)
  QVX_AN_IO_MC_RESULTS(ar)
  ar.io(m_mcMaxSize);
  ar.io(m_mcMinSize);
  ar.io(m_mcAverageSize);
  QVX_AN_IO_DRAWDOWN_TO_CROSSOVER(ar)
  QVX_AN_IO_LEVELS(ar)
  // This form stored the fixed fraction as a fraction, not a percentage.
  m_fixedFraction *= 100;
  // The file has no streak results in this form, so values from before the load must not remain.
  m_mcMaxConsecutiveWins = 0;
  m_mcMaxConsecutiveLosses = 0;
}

// Serves versions below 20000 and those between 20000 and 30000. Fields this layout lacks get
// fixed values first; none of them is read further down. As in ReadForm20000, the fixed fraction
// is turned into a percentage after reading.
void Analysis::ReadFormOld(platform::Archive& ar) {
  m_pricesIncludeSlippage = 0;
  m_pointValue = 1;
  m_profitRiskProfitPct = 5;
  m_profitRiskInitialPct = 2;
  m_marginTargetPct = 10;
  m_leverageTarget = 2;
  m_equityPct = 25;
  m_maxDrawdownPct = 150;
  m_vehicle = 0;
  m_stockCommission = 0;
  m_stockSlippage = 0;
  m_stockMarginPct = 0;
  m_futuresCommission = 0;
  m_futuresMargin = 0;
  m_commissionPerTrade = 1;
  m_slippagePerTrade = 1;
  m_plIncludesCosts = 0;
  m_profitLossSource = 0;
  m_defaultSize = 1;
  m_plRiskInPercent = 0;
  m_minSize = 1;
  m_tradeInUnits = 0;
  m_unitSize = 1;
  m_initialSize = 1;
  m_optimalF = 0;
  m_kellyF = 0;
  m_lossRule = 0;
  m_unitsWinsCount = 0;
  m_unitsWinsDecrease = 0;
  m_unitsWinsUnits = 0;
  m_pctWinsCount = 0;
  m_pctWinsDecrease = 0;
  m_pctWinsPercent = 0;
  m_unitsLossesCount = 0;
  m_unitsLossesDecrease = 0;
  m_unitsLossesUnits = 0;
  m_pctLossesCount = 0;
  m_pctLossesDecrease = 0;
  m_pctLossesPercent = 0;
  m_addLossesCount = 0;
  m_addLossesUnits = 0;
  m_riskFreeRate = 0;

  ar.io(m_startingEquity);
  ar.io(m_futuresSlippage);
  ar.io(m_mcSamples);
  ar.io(m_minSizeOn);
  ar.io(m_fixedUntilOn);
  ar.io(m_fixedUntilSize);
  ar.io(m_fixedUntilEquity);
  // Three unused integers stand here, against two in the 20000 form.
  ignoreInt32s(ar, 3);
  ar.io(m_useOptimalParams);
  ar.io(m_useSlidingWindow);
  // The win rule and the skip counts come before the sizing method in this layout, and many later
  // sizing fields are absent, so the shared sizing macro cannot be used and the fields are listed
  // singly.
  ar.io(m_winRule);
  ar.io(m_skipWinsCount);
  ar.io(m_skipWinsTrades);
  ar.io(m_skipLossesCount);
  ar.io(m_skipLossesTrades);
  ar.io(m_dependencyWindowsOn);
  ar.io(m_dependencyWindowLength);
  ar.io(m_dependencyDone);
  ar.io(m_sizingMethod);
  ar.io(m_fixedFraction);
  ar.io(m_fixedRatioDelta);
  ar.io(m_genRatioDelta);
  ar.io(m_genRatioExponent);
  ar.io(m_amountPerUnit);
  ar.io(m_fixedUnits);
  ar.io(m_mcConfidence);
  ar.io(m_optObjective);
  ar.io(m_optDDLimitOn);
  ar.io(m_optMaxDDPct);
  ar.io(m_optSliding);
  ar.io(m_optWindow);
  ar.io(m_optUseMC);
  ar.io(m_maxSize);
  // Of the fields in the costs group, this layout holds only these two and the futures slippage,
  // which is read near the top.
  ar.io(m_inSample);
  ar.io(m_optExhaustive);
  QVX_AN_IO_MC_RESULTS(ar)
  ar.io(m_mcMaxSize);
  ar.io(m_mcMinSize);
  ar.io(m_mcAverageSize);
  QVX_AN_IO_DRAWDOWN_TO_CROSSOVER(ar)
  QVX_AN_IO_LEVELS(ar)
  m_fixedFraction *= 100;
  m_mcMaxConsecutiveWins = 0;
  m_mcMaxConsecutiveLosses = 0;
}

// Each pair is record i and record kSizingMethodCount + i. The offset is the constant, not the
// pair count, so older files fill the same slots as newer ones: with 5 pairs, records 0 to 4 and
// kSizingMethodCount to kSizingMethodCount + 4 are read. The rest stay as Serialize reset them
// when loading.
void Analysis::SerializeOptimPairs(platform::Archive& ar, int v) {
  const int pairs = optimPairCount(v);
  for (int i = 0; i < pairs; ++i) {
    m_optimData[static_cast<std::size_t>(i)].Serialize(ar);
    m_optimData[static_cast<std::size_t>(kSizingMethodCount + i)].Serialize(ar);
  }
}
