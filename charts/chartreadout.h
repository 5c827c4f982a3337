#pragma once
// The read-out of a chart point while the left button is held: the texts of the data-label box
// and the one-line status-bar form of them. No Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "charts/chart.h"

class MarketSystem;

// The texts describing one point of the chart (numbers in the plotted system's display locale).
struct DataLabelTexts {
  std::string trade, member, exitDate, account, movingAverage;
  bool movingAverageFlag = false;
  std::string drawdown, positionSize, positionPL, date, equity;
  int tradeType = 0;
  std::string high, mid, low;
};

// Where a portfolio read-out finds the member of a point: the portfolio's trade-to-member map
// when the chart shows the whole portfolio, else the one member shown (0-based).
struct ReadoutMember {
  const std::vector<std::int32_t>* orderMember = nullptr;
  int shownMember = -1;
};

// The texts for a device point of `chart`, which plots `s`. Portfolio charts pass `member`.
DataLabelTexts GetDataLabelTexts(ChartBody& chart, const MarketSystem& s, DevicePoint p,
                                 const ReadoutMember* member = nullptr);

// The status-bar line of the texts.
std::string StatusReadout(const DataLabelTexts& t, bool monteCarlo, bool portfolio);

// Puts the texts into the chart's label fields, the size line in its box form.
void SetChartLabels(ChartBody& chart, const DataLabelTexts& t);
