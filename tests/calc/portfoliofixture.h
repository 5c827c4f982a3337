#pragma once
// Small portfolios built in the test: members loaded from trade lists, appended to the combined
// system as member loading does, the range set over every combined trade.
#include <string>
#include <vector>

#include "calc/calcfixture.h"
#include "engine/calc/portfolio.h"

namespace porttest {

struct MemberTrades {
  std::vector<Trade> trades;
  bool dated = false;
};

// Members use fixed units of one (user values) against a starting equity of 100,000 unless the
// test changes it.
inline void Build(Portfolio& pf, const std::vector<MemberTrades>& members, double startingEquity = 100000) {
  const int n = static_cast<int>(members.size());
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) paths.push_back("/data/member" + std::to_string(i) + ".qvx");
  pf.SetMarketSystems(n, 1, paths);
  for (int i = 0; i < n; ++i) {
    std::vector<Trade> trades = members[static_cast<std::size_t>(i)].trades;
    for (Trade& t : trades) t.m_memberIndex = i;
    calctest::Load(pf.m_members[static_cast<std::size_t>(i)], trades, members[static_cast<std::size_t>(i)].dated);
    pf.AppendMemberToCombined(i);
    pf.m_memberMethod[static_cast<std::size_t>(i)] = kSizingFixedUnits;
    pf.m_memberParamSource[static_cast<std::size_t>(i)] = ParameterSource::User;
    pf.m_memberSizing[static_cast<std::size_t>(i)].m_userParam1[kSizingFixedUnits] = 1;
  }
  pf.SetTradeRange(1, pf.m_combined.m_sequence.m_tradeCount);
  pf.m_combined.m_analysis.m_startingEquity = startingEquity;
}

// A dated trade by its stated one-unit P/L, entry and exit day numbers.
inline Trade Day(double pl, double entryDay, double exitDay, int direction = 1) {
  return calctest::Dated(calctest::PlTrade(pl, 0, direction), 40000 + entryDay, 40000 + exitDay);
}

inline MemberTrades Undated(std::initializer_list<double> pls) {
  MemberTrades m;
  for (double pl : pls) m.trades.push_back(calctest::PlTrade(pl));
  return m;
}

inline MemberTrades DatedMember(std::vector<Trade> trades) { return MemberTrades{std::move(trades), true}; }

inline int Pass(Portfolio& pf) {
  int code = 0;
  return pf.CalcEquity(code);
}

// The first `count` values of a vector or work array, for comparisons with expected lists.
template <class Values>
std::vector<typename Values::value_type> Head(const Values& v, std::size_t count) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(count, v.size()))};
}

}  // namespace porttest
