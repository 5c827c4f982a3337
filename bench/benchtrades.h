#pragma once
// Puts a list of dated trades (already in exit order) into a market system as its whole range
// in natural order, with the work arrays sized, as a trade-file read would leave it.
#include <numeric>
#include <vector>

#include "engine/calc/marketsystem.h"

inline void LoadDatedTrades(MarketSystem& ms, std::vector<Trade> trades, int resetAnalysis = 0) {
  const int n = static_cast<int>(trades.size());
  Sequence& s = ms.m_sequence;
  s.m_trades = std::move(trades);
  s.m_capacity = s.m_tradeCount = s.m_riskCount = n;
  s.m_order.resize(static_cast<std::size_t>(n));
  std::iota(s.m_order.begin(), s.m_order.end(), 0);
  s.m_orderLength = n;
  s.m_firstTrade = 0;
  s.m_lastTrade = n - 1;
  s.m_hasDates = 1;
  ms.Reset(0, 0, 0, resetAnalysis, 0, n);
}
