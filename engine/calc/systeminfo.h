#pragma once
// What a market system is beside its trades and analysis, and the one-unit figures that sizing
// reads; a market system keeps one of each (engine/calc/marketsystem.h).
#include <cstdint>
#include <string>

#include "platform/localetable.h"

struct SystemInfo {
  std::string description = "NA";
  std::int32_t isCombined = 0;  // a portfolio's combined system
  // The locales its numbers and dates are shown in and read in.
  std::uint32_t displayLcid = platform::LocaleTable::userDefault();
  std::uint32_t parseLcid = platform::LocaleTable::userDefault();
};

// Worked out by CalcLargestLoss and CalcKellyAndOptimalF from the trades of one unit.
struct OneUnitResults {
  double largestLoss = 0;  // largest loss of one unit, positive
  double maxDrawdown = 0;  // largest drawdown of the one-unit curve
  // The largest loss of one unit after costs, positive: the loss Kelly and optimal f are
  // fitted against, so the two methods size by it (a fraction fitted on the results after
  // costs, divided by the loss before them, would trade above itself).
  double largestNetLoss = 0;
};

// What CalcKellyAndOptimalF works out (MeasureOneUnit gives it without storing it).
struct OneUnitFigures {
  double kellyPct = 0;     // may be negative for a losing system (stored as its magnitude)
  double optimalFPct = 0;
  double maxDrawdown = 0;  // of the one-unit equity curve
};
