#pragma once
// Outcome of a position-sizing optimisation with a snapshot of the settings it ran under:
// OptimData for a market system (34 per Analysis), PortOptData for a portfolio.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive.h"

// The equity-curve and dependency rule settings that both optimisation records snapshot, in
// the order both declare them.
#define QVX_CURVE_RULE_FIELDS(X) \
  X(std::int32_t, m_maLength, 0) \
  X(std::int32_t, m_eqStopOn, 0) \
  X(std::int32_t, m_eqStopBelow, 0) \
  X(std::int32_t, m_eqIncreaseOn, 0) \
  X(double, m_eqIncreasePct, 0) \
  X(std::int32_t, m_eqIncreaseBelow, 0) \
  X(std::int32_t, m_eqDecreaseOn, 0) \
  X(double, m_eqDecreasePct, 0) \
  X(std::int32_t, m_eqDecreaseAbove, 0)

#define QVX_DEPENDENCY_RULE_FIELDS(X) \
  X(std::int32_t, m_winRule, 0) \
  X(std::int32_t, m_lossRule, 0) \
  X(std::int32_t, m_skipWinsCount, 0) \
  X(std::int32_t, m_skipWinsTrades, 0) \
  X(std::int32_t, m_skipLossesCount, 0) \
  X(std::int32_t, m_skipLossesTrades, 0) \
  X(std::int32_t, m_unitsWinsCount, 0) \
  X(std::int32_t, m_unitsWinsDecrease, 0) \
  X(std::int32_t, m_unitsWinsUnits, 0) \
  X(std::int32_t, m_pctWinsCount, 0) \
  X(std::int32_t, m_pctWinsDecrease, 0) \
  X(double, m_pctWinsPercent, 0) \
  X(std::int32_t, m_unitsLossesCount, 0) \
  X(std::int32_t, m_unitsLossesDecrease, 0) \
  X(std::int32_t, m_unitsLossesUnits, 0) \
  X(std::int32_t, m_pctLossesCount, 0) \
  X(std::int32_t, m_pctLossesDecrease, 0) \
  X(double, m_pctLossesPercent, 0) \
  X(std::int32_t, m_addLossesCount, 0) \
  X(std::int32_t, m_addLossesUnits, 0)

// Every non-array field of OptimData once, in declaration order, with its reset value.
// Reset, copy, comparison and the field-by-field tests are made from this list.
#define QVX_OPTIMDATA_FIELDS(X)            \
  X(double, m_startingEquity, 0)           \
  X(double, m_futuresMargin, 0)            \
  X(double, m_futuresSlippage, 0)          \
  X(double, m_futuresCommission, 0)        \
  X(double, m_stockMarginPct, 0)           \
  X(double, m_stockSlippage, 0)            \
  X(std::int32_t, m_slippagePerTrade, 1)   \
  X(double, m_stockCommission, 0)          \
  X(std::int32_t, m_commissionPerTrade, 1) \
  X(std::int32_t, m_plIncludesCosts, 0)    \
  X(std::int32_t, m_minSize, 1)            \
  X(std::int32_t, m_tradeInUnits, 0)       \
  X(std::int32_t, m_unitSize, 1)           \
  QVX_CURVE_RULE_FIELDS(X)                \
  X(std::int32_t, m_maType, 0)             \
  QVX_DEPENDENCY_RULE_FIELDS(X)           \
  X(std::int32_t, m_minSizeOn, 0)          \
  X(std::int32_t, m_fixedUntilOn, 0)       \
  X(std::int32_t, m_fixedUntilSize, 1)     \
  X(double, m_fixedUntilEquity, 0)         \
  X(std::int32_t, m_objective, 0)          \
  X(std::int32_t, m_ddLimitOn, 0)          \
  X(double, m_maxDDPct, 100)               \
  X(std::int32_t, m_valid, 0)              \
  X(std::int32_t, m_usedMC, 0)             \
  X(std::int32_t, m_slidingWindow, 0)      \
  X(std::int32_t, m_mcSamples, 1000)       \
  X(double, m_mcConfidence, 95)            \
  X(double, m_optimalParam1, 0)            \
  X(double, m_optimalParam2, 0)            \
  X(double, m_optimalParam3, 0)            \
  X(std::int32_t, m_windowLength, 0)       \
  X(std::int32_t, m_windowCount, 0)        \
  X(std::int32_t, m_tradeCount, 0)         \
  X(double, m_bestObjective, 0)            \
  X(double, m_bestMaxDDPct, 0)

// Value of a per-trade sliding-window parameter where a trade has none.
inline constexpr double kNoWindowParam = -9999.0;

class OptimData {
 public:
  OptimData() = default;
  OptimData(const OptimData& other) { *this = other; }
  OptimData& operator=(const OptimData& other);
  // 1 when equal; the arrays count only while m_slidingWindow and m_valid of this record are set.
  int operator==(const OptimData& other) const;
  int operator!=(const OptimData& other) const { return !(*this == other); }

  // Every field to its reset value, the five arrays released.
  void Reset();
  // Display name of m_objective.
  std::string GetObjectiveName() const;
  // Saved form; the file version is the archive's version (35000 when writing).
  void Serialize(platform::Archive& ar);

  // True while the window and per-trade arrays belong to the result.
  bool HasWindowArrays() const { return m_slidingWindow != 0 && m_valid != 0; }

#define QVX_OPTIMDATA_DECLARE(type, name, value) type name = value;
  QVX_OPTIMDATA_FIELDS(QVX_OPTIMDATA_DECLARE)
#undef QVX_OPTIMDATA_DECLARE

  // m_windowCount entries each.
  std::vector<double> m_windowParam;
  std::vector<double> m_windowObjective;
  std::vector<double> m_windowMaxDDPct;
  // m_tradeCount entries each, indexed by trade; kNoWindowParam where there is none.
  std::vector<double> m_inSampleParam;
  std::vector<double> m_outOfSampleParam;

  // Visits every non-array field with its name, for tests.
  template <class F>
  void ForEachField(F&& f) {
#define QVX_OPTIMDATA_VISIT(type, name, value) f(#name, name);
    QVX_OPTIMDATA_FIELDS(QVX_OPTIMDATA_VISIT)
#undef QVX_OPTIMDATA_VISIT
  }
};

// Every field of PortOptData except the member array, in declaration order, with its
// construction and reset value. m_bestObjective and m_bestMaxDDPct start at 0 and are
// meaningful only while m_valid is set.
#define QVX_PORTOPTDATA_FIELDS(X)           \
  X(double, m_startingEquity, 0)            \
  X(std::int32_t, m_memberCount, 0)         \
  QVX_CURVE_RULE_FIELDS(X)                 \
  X(std::int32_t, m_ignoreMemberCrossover, 0) \
  X(std::int32_t, m_maType, 0)              \
  QVX_DEPENDENCY_RULE_FIELDS(X)            \
  X(std::int32_t, m_ignoreMemberDependency, 0) \
  X(std::int32_t, m_minSizeOn, 0)           \
  X(std::int32_t, m_fixedUntilOn, 0)        \
  X(std::int32_t, m_fixedUntilSize, 1)      \
  X(double, m_fixedUntilEquity, 0)          \
  X(std::int32_t, m_objective, 0)           \
  X(std::int32_t, m_ddLimitOn, 0)           \
  X(double, m_maxDDPct, 100)                \
  X(std::int32_t, m_valid, 0)               \
  X(std::int32_t, m_usedMC, 0)              \
  X(std::int32_t, m_mcSamples, 1000)        \
  X(double, m_mcConfidence, 95)             \
  X(double, m_bestObjective, 0)             \
  X(double, m_bestMaxDDPct, 0)

class PortOptData {
 public:
  PortOptData() = default;
  PortOptData(const PortOptData& other) { *this = other; }
  PortOptData& operator=(const PortOptData& other);

  // Sets the member count to n with a fresh member array of n entries (0 until the next
  // optimisation writes them); every other field back to its construction value.
  void Reset(int memberCount);
  std::string GetObjectiveName() const;
  void Serialize(platform::Archive& ar);

#define QVX_PORTOPTDATA_DECLARE(type, name, value) type name = value;
  QVX_PORTOPTDATA_FIELDS(QVX_PORTOPTDATA_DECLARE)
#undef QVX_PORTOPTDATA_DECLARE

  // PositionSizingMethod of each member at the run; m_memberCount entries.
  std::vector<std::int32_t> m_memberMethod;

  template <class F>
  void ForEachField(F&& f) {
#define QVX_PORTOPTDATA_VISIT(type, name, value) f(#name, name);
    QVX_PORTOPTDATA_FIELDS(QVX_PORTOPTDATA_VISIT)
#undef QVX_PORTOPTDATA_VISIT
  }
};
