#pragma once
// Market systems whose work arrays are filled by hand, as an equity pass would leave them, so
// that the statistics can be checked against figures worked out on paper.
#include <cstdint>
#include <numeric>
#include <vector>

#include "engine/calc/marketsystem.h"
#include "platform/oledate.h"

namespace statstest {

// One position of the fixture: the trade's kind and the pass's results for it.
struct Pos {
  double pl = 0;          // net profit/loss booked at the exit
  std::int32_t size = 1;  // 0: not sized
  std::int32_t type = kTradeRegular;
  std::int32_t direction = 1;
  double risk = 0;        // net risk (the loss at the stop, negative)
  double margin = 0;      // margin in use after the entry
  double entryPrice = 0;  // 0: the trade has no entry price
  platform::OleDate entry = platform::OleDate::null();
  platform::OleDate exit = platform::OleDate::null();
};

inline platform::OleDate Day(int y, int m, int d, int hour = 0, int minute = 0) {
  return platform::OleDate::fromCivil(y, m, d, hour, minute, 0);
}

inline platform::OleDate EndOfDay(int y, int m, int d) {
  return platform::OleDate::fromCivil(y, m, d, 23, 59, 59);
}

// Loads the positions in natural order; the equity curve starts at `start` and moves by each
// result. With `startDate` valid the trades count as dated.
inline void Fill(MarketSystem& ms, double start, const std::vector<Pos>& positions,
                 platform::OleDate startDate = platform::OleDate::null()) {
  const int n = static_cast<int>(positions.size());
  const bool dated = startDate.isValid();
  ms.m_analysis.Reset(0);
  ms.m_analysis.m_startingEquity = start;
  Sequence& s = ms.m_sequence;
  s.m_trades.Edit().clear();
  for (const Pos& p : positions) {
    Trade t;
    t.m_profitLoss = p.pl;
    t.m_hasProfitLoss = 1;
    t.m_size = p.size;
    t.m_direction = p.direction;
    t.m_tradeType = p.type;
    t.m_entryPrice = p.entryPrice;
    t.m_hasEntryPrice = p.entryPrice != 0 ? 1 : 0;
    t.m_entryDate = p.entry;
    t.m_exitDate = p.exit;
    s.m_trades.Edit().push_back(t);
  }
  s.m_capacity = s.m_tradeCount = n;
  s.m_order.resize(static_cast<std::size_t>(n));
  std::iota(s.m_order.begin(), s.m_order.end(), 0);
  s.m_orderLength = n;
  s.m_firstTrade = 0;
  s.m_lastTrade = n - 1;
  s.m_hasDates = dated ? 1 : 0;
  ms.SizeWorkArrays(n);
  if (n == 0) return;

  double equity = start;
  ms.WritableCurve().equity[0] = start;
  ms.WritableCurve().equityDates[0] = dated ? startDate : platform::OleDate::null();
  for (int i = 0; i < n; ++i) {
    const Pos& p = positions[static_cast<std::size_t>(i)];
    const std::size_t ui = static_cast<std::size_t>(i);
    ms.WritableCurve().sizes[ui] = p.size;
    ms.WritableCurve().netProfitLoss[ui] = p.pl;
    ms.WritableCurve().netRisk[ui] = p.risk;
    ms.WritableCurve().marginInUse[ui] = p.margin;
    equity += p.pl;
    ms.WritableCurve().equity[ui + 1] = equity;
    ms.WritableCurve().equityDates[ui + 1] = p.exit;
  }
  ms.WritableCurve().pointCount = n + 1;
}

// Positions from results alone: one unit each, regular, long, undated.
inline std::vector<Pos> Results(std::initializer_list<double> pls) {
  std::vector<Pos> out;
  for (double pl : pls) {
    Pos p;
    p.pl = pl;
    out.push_back(p);
  }
  return out;
}

}  // namespace statstest
