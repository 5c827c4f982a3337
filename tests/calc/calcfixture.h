#pragma once
// Small market systems built in the test: a few trades, sized work arrays, natural order.
#include <initializer_list>
#include <numeric>
#include <vector>

#include "engine/calc/marketsystem.h"

namespace calctest {

inline Trade PlTrade(double pl, int size = 0, int direction = 1) {
  Trade t;
  t.m_profitLoss = pl;
  t.m_hasProfitLoss = 1;
  t.m_size = size;
  t.m_direction = direction;
  return t;
}

inline Trade PriceTrade(double entry, double exit, int direction = 1) {
  Trade t;
  t.m_entryPrice = entry;
  t.m_hasEntryPrice = 1;
  t.m_exitPrice = exit;
  t.m_hasExitPrice = 1;
  t.m_direction = direction;
  return t;
}

inline Trade WithRisk(Trade t, double risk) {
  t.m_risk = risk;
  t.m_hasRisk = 1;
  return t;
}

inline Trade WithStop(Trade t, double stop) {
  t.m_stopPrice = stop;
  t.m_hasStopPrice = 1;
  return t;
}

inline Trade WithEntry(Trade t, double entry) {
  t.m_entryPrice = entry;
  t.m_hasEntryPrice = 1;
  return t;
}

inline Trade WithAtr(Trade t, double atr) {
  t.m_atr = atr;
  t.m_hasAtr = 1;
  return t;
}

inline Trade Dated(Trade t, double entry, double exit) {
  t.m_entryDate = platform::OleDate(entry);
  t.m_exitDate = platform::OleDate(exit);
  return t;
}

inline Trade OfType(Trade t, int type) {
  t.m_tradeType = type;
  return t;
}

// Puts the trades into the system in natural order over the whole range and sizes its work
// arrays, as a trade-file reader and the reset do.
inline void Load(MarketSystem& ms, const std::vector<Trade>& trades, bool hasDates = false) {
  const int n = static_cast<int>(trades.size());
  Sequence& s = ms.m_sequence;
  s.m_trades = trades;
  s.m_capacity = s.m_tradeCount = s.m_riskCount = n;
  s.m_order.resize(trades.size());
  std::iota(s.m_order.begin(), s.m_order.end(), 0);
  s.m_orderLength = n;
  s.m_firstTrade = 0;
  s.m_lastTrade = n - 1;
  s.m_hasDates = hasDates ? 1 : 0;
  ms.SizeWorkArrays(n);
}

// Trades without dates, given by their stated P/L (one unit each).
inline void LoadPl(MarketSystem& ms, std::initializer_list<double> pls) {
  std::vector<Trade> trades;
  for (double pl : pls) trades.push_back(PlTrade(pl));
  Load(ms, trades);
}

inline int Pass(MarketSystem& ms) {
  int missing = 0;
  return ms.CalcEquity(missing);
}

// The one-unit figures the recalculation works out before a pass (largest loss after costs,
// one-unit drawdown), the Kelly and optimal f values left as the test set them.
inline void MeasureOneUnitKeepingF(MarketSystem& ms) {
  Analysis& a = ms.m_analysis;
  const double kelly = a.m_kellyF, optimalF = a.m_optimalF;
  ms.CalcLargestLoss();
  ms.CalcKellyAndOptimalF();
  a.m_kellyF = kelly;
  a.m_optimalF = optimalF;
}

}  // namespace calctest
