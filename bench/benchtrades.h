#pragma once
// Puts a list of dated trades (already in exit order) into a market system as its whole range
// in natural order, with the work arrays sized, as a trade-file read would leave it.
#include <cmath>
#include <numeric>
#include <random>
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
  if (resetAnalysis) ms.m_analysis.Reset(0);
  ms.SizeWorkArrays(n);
}

// n overlapping dated futures trades in exit order, long and short in turn, each with a risk
// of 400 (about three trades open at once).
inline std::vector<Trade> OverlappingRiskTrades(int n) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> pl(-900, 1000);
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    Trade& t = trades[static_cast<std::size_t>(i)];
    t.m_profitLoss = pl(gen);
    t.m_hasProfitLoss = 1;
    t.m_risk = 400;
    t.m_hasRisk = 1;
    t.m_direction = i % 2 ? 1 : -1;
    t.m_exitDate = platform::OleDate(40000 + i * 0.5);
    t.m_entryDate = platform::OleDate(40000 + i * 0.5 - 1.3);
  }
  return trades;
}

// n dated futures trades, long and short, one an hour, with every value of the default layout:
// the list the trade-file benchmarks write. wholeTicks rounds each exit to a quarter point, as a
// real futures file holds it.
inline void FillFuturesTrades(Sequence& seq, int n, bool wholeTicks = false) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> move(-30.0, 30.0);
  seq.Resize(0, 0, n);
  double day = platform::OleDate::fromCivil(2000, 1, 3).value();
  double price = 1400.0;
  for (int i = 0; i < n; ++i) {
    const int direction = rng() % 2 ? 1 : -1;
    const int size = 1 + static_cast<int>(rng() % 5);
    const double entry = price;
    const double exit = wholeTicks ? std::round((entry + move(rng)) * 4.0) / 4.0 : entry + move(rng);
    const platform::OleDate entryDate(day + 0.40625);
    day += 1.0 / 24.0;
    const platform::OleDate exitDate(day + 0.40625);
    seq.SetNextTrade({.profitLoss = (exit - entry) * direction * 50 * size,
                      .hasProfitLoss = true,
                      .risk = 12.5 * 50 * size,
                      .size = size,
                      .entryPrice = entry,
                      .hasEntryPrice = true,
                      .entryDate = entryDate,
                      .exitPrice = exit,
                      .hasExitPrice = true,
                      .exitDate = exitDate,
                      .stopPrice = entry - direction * 12.5,
                      .hasStopPrice = true,
                      .direction = direction,
                      .symbol = "ES",
                      .atr = 25.75});
    price = exit;
  }
}
