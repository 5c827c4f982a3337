#pragma once
// Small market systems for chart tests, with the results an equity pass would leave filled in
// by hand so that every plotted value is known.
#include <algorithm>
#include <vector>

#include "charts/chart.h"
#include "engine/calc/marketsystem.h"
#include "support/fixedtextmeasurer.h"

namespace charttest {

// A market system whose last pass gave `equity` (point 0 the start) and `sizes` (one per
// trade), dated one day apart from 2 January 2023 at noon.
inline void Fill(MarketSystem& ms, const std::vector<double>& equity, const std::vector<int>& sizes) {
  const int n = static_cast<int>(equity.size()) - 1;
  ms.m_sequence.m_orderLength = n;
  ms.m_sequence.m_hasDates = 1;
  ms.WritableCurve().pointCount = n + 1;
  ms.WritableCurve().equity = equity;
  ms.WritableCurve().sizes.assign(sizes.begin(), sizes.end());
  ms.WritableCurve().equityDates.clear();
  for (int i = 0; i <= n; ++i)
    ms.WritableCurve().equityDates.push_back(platform::OleDate(platform::OleDate::fromCivil(2023, 1, 2, 12).value() + i));
  ms.m_info.displayLcid = 0x0409;
  Analysis& a = ms.m_analysis;
  a.m_startingEquity = equity[0];
  a.m_sizingMethod = kSizingFixedUnits;
  PerfStats& s = a.m_statsAll;
  s.m_lowestEquity = *std::min_element(equity.begin(), equity.end());
  s.m_highestEquity = *std::max_element(equity.begin(), equity.end());
  s.m_finalEquity = equity.back();
  s.m_maxSize = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
  s.m_minSize = sizes.empty() ? 0 : *std::min_element(sizes.begin(), sizes.end());
}

// Five trades; point 2 equals the high before it and point 3 falls back.
inline const std::vector<double> kFiveEquity{10000, 10500, 10500, 10200, 11000, 11300};
inline const std::vector<int> kFiveSizes{1, 2, 0, 3, 1};

// A chart of `ms` laid out on a 640 x 480 device of 96 dpi with the fixed-width measurer.
struct ChartOf {
  QVX2ChartFormat format;
  QVX2Chart chart;
  ChartCorrection correction;

  ChartOf(const MarketSystem& ms, const QVX2ChartFormat& f = {}, ChartDevice device = {640, 480, 96, 96}) : format(f) {
    Apply(ms);
    Lay(device);
  }
  void Apply(const MarketSystem& ms) {
    chart.ApplyFormat(format, ms.m_sequence);
    chart.SetData(ms, format);
  }
  template <class Measurer>
  void LayWith(const Measurer& m, ChartDevice device) {
    correction = chart.Layout(m, device);
  }
  void Lay(ChartDevice device = {640, 480, 96, 96}) { LayWith(FixedTextMeasurer{}, device); }
};

}  // namespace charttest
