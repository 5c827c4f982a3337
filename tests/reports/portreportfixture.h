#pragma once
// The portfolio the report tests write from: member 1 trades futures by stated P/L, member 2
// trades stocks from prices in units of 100 with a commission of 10 per trade. Every system
// shows en-US text and the clock stands still.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/portfoliofixture.h"
#include "engine/calc/portfolio.h"
#include "platform/localetable.h"
#include "platform/oledate.h"
#include "engine/model/reportmarkup.h"

namespace portreporttest {

inline constexpr LCID kEnUs = 0x0409;
inline constexpr LCID kDeDe = 0x0407;

// 2 January 2024, noon: what "now" reads in every report test.
inline constexpr double kFixedNow = 45293.5;

class FixedClock {
 public:
  FixedClock() { platform::setLocalClock([] { return kFixedNow; }); }
  ~FixedClock() { platform::setLocalClock({}); }
};

inline Trade StockTrade(double entry, double exit, double stop) {
  return calctest::WithStop(calctest::PriceTrade(entry, exit), stop);
}

inline void ShowEnUs(Portfolio& pf) {
  pf.m_combined.m_info.displayLcid = kEnUs;
  for (MarketSystem& ms : pf.m_members) ms.m_info.displayLcid = kEnUs;
}

// Makes member `i` a stocks system trading in units of 100 from prices, 10 commission a trade.
inline void MakeStocksInHundreds(Portfolio& pf, int i) {
  Analysis& a = pf.m_members[static_cast<std::size_t>(i)].m_analysis;
  a.m_vehicle = 1;
  a.m_tradeInUnits = 1;
  a.m_unitSize = 100;
  a.m_stockCommission = 10;
  a.m_commissionPerTrade = 1;
  a.m_profitLossSource = kProfitLossFromPrices;
}

// Two members with the given trades, loaded, shown in en-US and passed once.
inline void BuildTwoMembers(Portfolio& pf, const porttest::MemberTrades& futures,
                            const porttest::MemberTrades& stocks) {
  porttest::Build(pf, {futures, stocks});
  MakeStocksInHundreds(pf, 1);
  ShowEnUs(pf);
  porttest::Pass(pf);
}

// The two members of the sections with member tables: member 1 trades futures from
// "C:\Data\A.qvx", described "Bonds", at a fixed 2 contracts; member 2 trades stocks in units
// of 100 from "/data/member1.qvx", described "Tech\tStocks", at a percent of equity whose own
// file says 3.5 and whose portfolio user value is 9.
inline void BuildMemberTables(Portfolio& pf) {
  BuildTwoMembers(pf, porttest::Undated({100, -50}), porttest::MemberTrades{{StockTrade(10, 12, 9)}, false});
  pf.m_memberPaths[0] = "C:\\Data\\A.qvx";
  pf.m_members[0].m_info.description = "Bonds";
  pf.m_memberSizing[0].m_userParam1[kSizingFixedUnits] = 2;
  pf.m_members[1].m_info.description = "Tech\\tStocks";
  pf.m_memberMethod[1] = kSizingPercentEquity;
  pf.m_memberParamSource[1] = ParameterSource::MemberFile;
  pf.m_memberSizing[1].m_userParam1[kSizingPercentEquity] = 9;
  pf.m_members[1].m_analysis.m_equityPct = 3.5;
  porttest::Pass(pf);
}

// The sizing methods of the members and the stored chart title, to show that a writer left
// them as it found them.
struct DocumentState {
  std::vector<std::int32_t> memberMethods;
  std::string chartTitle;
  bool operator==(const DocumentState&) const = default;
};

template <class Format>
DocumentState StateOf(const Portfolio& pf, const Format& format) {
  DocumentState s;
  for (const MarketSystem& ms : pf.m_members) s.memberMethods.push_back(ms.m_analysis.m_sizingMethod);
  s.chartTitle = format.m_strTitle;
  return s;
}

// The cells of one table line, codes other than the cell end removed.
inline std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\' || i + 1 == line.size()) {
      cell += line[i];
      continue;
    }
    const char c = line[++i];
    if (c == 'f') {
      cells.push_back(cell);
      cell.clear();
    } else if (std::string("nbhste").find(c) == std::string::npos) {
      cell += c;
    }
  }
  if (!cell.empty()) cells.push_back(cell);
  return cells;
}

}  // namespace portreporttest
