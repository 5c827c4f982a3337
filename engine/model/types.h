#pragma once
// Codes shared by the analysis settings, the optimisation records and the engine.
// They are stored as int32 in documents, so the numeric values never change.
#include <cstdint>

enum PositionSizingMethod : std::int32_t {
  kSizingFixedUnits = 0,
  kSizingFixedAmount = 1,
  kSizingFixedRisk = 2,
  kSizingFixedRatio = 3,
  kSizingGeneralizedRatio = 4,
  kSizingNone = 5,
  kSizingKelly = 6,
  kSizingOptimalF = 7,
  kSizingProfitRisk = 8,
  kSizingMarginTarget = 9,
  kSizingLeverageTarget = 10,
  kSizingPercentEquity = 11,
  kSizingMaxDrawdown = 12,
  kSizingMaxPossible = 13,
  kSizingConstantValue = 14,
  kSizingPercentVolatility = 15,
  kSizingUndefined = 16,
};
inline constexpr int kSizingMethodCount = 17;

enum OptimizationObjective : std::int32_t {
  kObjectiveNetProfit = 0,
  kObjectiveRateOfReturn = 1,
  kObjectiveAveTrade = 2,
  kObjectiveAveTradePct = 3,
  kObjectiveProfitFactor = 4,
  kObjectiveReturnDDRatio = 5,
  kObjectiveModSharpe = 6,
};

enum DependencyRule : std::int32_t {
  kRuleNone = 0,
  kRulePositiveDependency = 1,    // basic rule: after a loss skip trades until a win
  kRuleNegativeDependency = 2,    // basic rule: skip the next trade after a win
  kRuleSkipAfterWins = 3,
  kRuleSkipAfterLosses = 4,
  kRuleUnitsAfterWins = 5,
  kRulePercentAfterWins = 6,
  kRuleUnitsAfterLosses = 7,
  kRulePercentAfterLosses = 8,
  kRuleAddUnitsAfterLosses = 9,
};

enum MovingAverageType : std::int32_t {
  kMovingAverageSimple = 0,
  kMovingAverageExponential = 1,
  kMovingAverageWeighted = 2,
  kMovingAverageTrix = 3,
};

enum ProfitLossSource : std::int32_t {
  kProfitLossFromData = 0,
  kProfitLossFromPrices = 1,
};

enum WithdrawalPeriod : std::int32_t {
  kWithdrawalWeek = 0,
  kWithdrawalMonth = 1,
  kWithdrawalQuarter = 2,
  kWithdrawalYear = 3,
};
