#pragma once
// What an equity pass leaves for each position and each point of the curve: the record that
// reports, charts and tables read. n is the number of trade slots the arrays are sized for;
// a pass fills the first pointCount points and pointCount - 1 positions.
#include <cstdint>
#include <vector>

#include "engine/calc/workarray.h"
#include "platform/oledate.h"

struct EquityCurve {
  WorkArray<double> equity;                   // [n + 1]: [0] start, [p + 1] after the exit of p
  std::vector<double> firstPassEquity;          // [n + 1]: the curve the equity-curve rule watches
  WorkArray<platform::OleDate> equityDates;   // [n + 1]
  WorkArray<double> drawdown;                 // [n + 1], money
  WorkArray<double> drawdownPct;              // [n + 1], percent
  std::int32_t pointCount = 0;                  // m_orderLength + 1 of the last pass
  WorkArray<std::int32_t> sizes;              // [n]
  WorkArray<double> paramUsed;                // [n]: main sizing parameter of each position
  WorkArray<double> netProfitLoss;            // [n]: after costs
  WorkArray<double> netRisk;                  // [n]: loss at the stop with costs, negative
  WorkArray<double> positionMargin;           // [n]
  WorkArray<double> marginInUse;              // [n]: just after the position was opened
  WorkArray<std::int32_t> streak;             // [n]: +k k-th win in a row, -k k-th loss in a row
  // Monte Carlo percentile curves, m_orderLength + 1 values each; empty while absent.
  std::vector<double> mcHighEquity;
  std::vector<double> mcLowEquity;
  std::vector<double> mcMedianEquity;
};
