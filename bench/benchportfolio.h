#pragma once
// A portfolio of dated futures members for the benchmarks.
#include <random>
#include <string>
#include <vector>

#include "bench/benchtrades.h"
#include "engine/calc/portfolio.h"

// `members` dated futures systems of `trades` overlapping trades each, their dates interleaved,
// loaded and merged into the combined system as member loading does. Members use fixed risk of
// 1 percent with a margin per contract, so the shared margin cap is at work; member 0 also
// watches its equity curve, and the portfolio its own.
inline void MakePortfolio(Portfolio& pf, int members, int trades) {
  std::vector<std::string> paths;
  for (int m = 0; m < members; ++m) paths.push_back("member" + std::to_string(m) + ".qvx");
  pf.SetMarketSystems(members, 1, paths);
  std::mt19937 gen(9);
  std::uniform_real_distribution<double> pl(-900, 1000);
  for (int m = 0; m < members; ++m) {
    MarketSystem& ms = pf.m_members[static_cast<std::size_t>(m)];
    std::vector<Trade> list(static_cast<std::size_t>(trades));
    for (int i = 0; i < trades; ++i) {
      Trade& t = list[static_cast<std::size_t>(i)];
      t.m_profitLoss = pl(gen);
      t.m_hasProfitLoss = 1;
      t.m_risk = 400;
      t.m_hasRisk = 1;
      t.m_direction = i % 2 ? 1 : -1;
      t.m_memberIndex = m;
      const double exit = 40000 + i * 0.5 + m * 0.1;
      t.m_exitDate = platform::OleDate(exit);
      t.m_entryDate = platform::OleDate(exit - 1.3);
    }
    LoadDatedTrades(ms, list);
    ms.m_analysis.m_futuresMargin = 2000;
    ms.m_analysis.m_futuresCommission = 5;
    ms.m_analysis.m_maxSize = 1000000;
    if (m == 0) {
      ms.m_analysis.m_maLength = 20;
      ms.m_analysis.m_eqStopOn = 1;
      ms.m_analysis.m_eqStopBelow = 1;
    }
    pf.AppendMemberToCombined(m);
    pf.m_memberMethod[static_cast<std::size_t>(m)] = kSizingFixedRisk;
    pf.m_memberSizing[static_cast<std::size_t>(m)].m_userParam1[kSizingFixedRisk] = 1;
  }
  pf.SetTradeRange(1, pf.m_combined.m_sequence.m_tradeCount);
  Analysis& a = pf.m_combined.m_analysis;
  a.m_startingEquity = 1000000;
  a.m_maLength = 50;
  a.m_eqDecreaseOn = 1;
  a.m_eqDecreasePct = 50;
}
