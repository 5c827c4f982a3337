// The next trade size of every portfolio member, sharing equity and margin in member order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "calc/portfoliofixture.h"

using porttest::Build;
using porttest::Day;
using porttest::DatedMember;

namespace {

struct NextSizes {
  std::vector<int> sizes;
  std::vector<double> margins;
  double committed = 0;
};

NextSizes Next(Portfolio& pf, double equity, double committed = 0, std::vector<int> exclude = {}) {
  NextSizes r;
  const std::vector<double> risks(pf.m_members.size(), 0.0), prices(pf.m_members.size(), 0.0);
  r.committed = pf.GetNextTradeSizes(r.sizes, risks, equity, prices, risks, r.margins, exclude, committed);
  return r;
}

// Two dated members trading five futures contracts each, 10,000 of margin a contract.
void TwoFuturesMembers(Portfolio& pf) {
  Build(pf, {DatedMember({Day(100, 0, 1), Day(50, 2, 3)}), DatedMember({Day(-20, 1, 2)})});
  for (MarketSystem& ms : pf.m_members) ms.m_analysis.m_futuresMargin = 10000;
  for (PortPSData& d : pf.m_memberSizing) d.m_userParam1[kSizingFixedUnits] = 5;
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
}

}  // namespace

TEST(PortfolioNextTradeTest, MembersShareTheMarginBudgetInMemberOrder) {
  Portfolio pf;
  TwoFuturesMembers(pf);
  struct Case {
    const char* name;
    double committed;
    std::vector<int> exclude;
    std::vector<int> sizes;
    std::vector<double> margins;
  };
  const std::vector<Case> cases = {
      // Each fits alone; the second gets what the first one's margin leaves of 70,000.
      {"both", 0, {}, {5, 2}, {50000, 20000}},
      {"open trades hold the whole equity", 70000, {}, {0, 0}, {0, 0}},
      {"open trades hold part", 40000, {}, {3, 0}, {30000, 0}},
      {"first excluded", 0, {1, 0}, {0, 5}, {0, 50000}},
  };
  for (const Case& c : cases) {
    const NextSizes r = Next(pf, 70000, c.committed, c.exclude);
    EXPECT_EQ(r.sizes, c.sizes) << c.name;
    EXPECT_EQ(r.margins, c.margins) << c.name;
    EXPECT_EQ(r.committed, c.committed + c.margins[0] + c.margins[1]) << c.name;
  }
}

TEST(PortfolioNextTradeTest, RulesLookAtWhatTheLastPassLeft) {
  Portfolio pf;
  Build(pf, {porttest::Undated({-10, 30}), porttest::Undated({40})});
  Analysis& a = pf.m_combined.m_analysis;
  a.m_winRule = kRuleNegativeDependency;  // skip the next trade after a win
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{0, 0}));
  a.m_minSizeOn = 1;
  a.m_minSize = 2;
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{2, 2}));
  a.m_winRule = kRuleNone;
  a.m_minSizeOn = 0;
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{1, 1}));
}

TEST(PortfolioNextTradeTest, WithoutTradesFixedRatioStartsOneDeltaAboveTheStartingEquity) {
  Portfolio pf;
  Build(pf, {porttest::Undated({10}), porttest::Undated({20})});
  pf.SetTradeRange(1, 0);
  pf.m_memberMethod[0] = kSizingFixedRatio;
  PortPSData& d = pf.m_memberSizing[0];
  d.m_userParam1[kSizingFixedRatio] = 1000;
  d.m_userParam2[kSizingFixedRatio] = 2;
  d.m_userParam3[kSizingFixedRatio] = 1;
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{2, 1}));
  EXPECT_EQ(Next(pf, 101000).sizes, (std::vector<int>{3, 1}));
}

TEST(PortfolioNextTradeTest, MemberFileLookupsClampIntoTheMembersOrder) {
  Portfolio pf;
  Build(pf, {DatedMember({Day(10, 0, 1), Day(20, 2, 3)}), DatedMember({Day(30, 5, 6)})});
  for (int m = 0; m < 2; ++m) pf.m_memberParamSource[m] = ParameterSource::MemberFile;
  pf.m_members[0].m_analysis.m_fixedUnits = 4;
  pf.m_members[1].m_analysis.m_fixedUnits = 7;
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{4, 7}));

  // Member 1 has no trade in the range: its position clamps to trade 0 and its own values
  // apply, both for the next trade and for any position asked.
  pf.SetTradeRange(1, 2);
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{4, 7}));
  struct Case {
    int member, position;
    double p1;
  };
  for (const Case& c : {Case{1, -1, 7}, Case{1, 0, 7}, Case{1, 5, 7}, Case{0, -1, 4}, Case{0, 2, 4}, Case{0, 1, 4}}) {
    double p1 = -1, p2 = -1, p3 = -1;
    int notSized = -1;
    pf.GetMemberParams(c.member, c.position, p1, p2, p3, notSized);
    EXPECT_EQ(p1, c.p1) << c.member << " at " << c.position;
    EXPECT_EQ(notSized, 0) << c.member << " at " << c.position;
  }

  // With sliding windows in its file, a member without trades reads nothing past its arrays:
  // its trade 0 lies before the range's first trade, so the user value stands, unsized.
  Analysis& a1 = pf.m_members[1].m_analysis;
  a1.m_useSlidingWindow = 1;
  a1.m_inSample = 1;
  OptimData& w = a1.m_optimData[17 + kSizingFixedUnits];
  w.m_valid = 1;
  w.m_inSampleParam = {9};
  pf.m_members[1].m_sequence.SetRange(1, 0);
  double p1 = -1, p2 = -1, p3 = -1;
  int notSized = -1;
  pf.GetMemberParams(1, -1, p1, p2, p3, notSized);
  EXPECT_EQ(p1, 7);
  EXPECT_EQ(notSized, 1);
}

TEST(PortfolioNextTradeTest, AskingAgainGivesTheSameAnswer) {
  Portfolio pf;
  Build(pf, {porttest::Undated({-10, -30}), porttest::Undated({-40})});
  // Member 0: fixed ratio, delta 1,000, initial size 1, delta fraction 0.1. The portfolio adds 2
  // units after every loss: the pass adds them at its second and third entry (4 in all), and the
  // next trades, after a run of three losses, add 2 more each in member order.
  pf.m_memberMethod[0] = kSizingFixedRatio;
  PortPSData& d = pf.m_memberSizing[0];
  d.m_userParam1[kSizingFixedRatio] = 1000;
  d.m_userParam2[kSizingFixedRatio] = 1;
  d.m_userParam3[kSizingFixedRatio] = 0.1;
  ASSERT_EQ(porttest::Pass(pf), kPassDone);

  // At 103,500 the ratio climbs two steps from the pass's state (levels 101,000 and 103,000) to
  // 3. A question at 105,000 first must not leave the steps it took behind: from there the state
  // would step back down to 2.
  EXPECT_EQ(Next(pf, 105000).sizes, (std::vector<int>{3, 1}));
  EXPECT_EQ(Next(pf, 103500).sizes, (std::vector<int>{3, 1}));

  Analysis& a = pf.m_combined.m_analysis;
  a.m_lossRule = kRuleAddUnitsAfterLosses;
  a.m_addLossesCount = 1;
  a.m_addLossesUnits = 2;
  pf.m_memberMethod[0] = kSizingFixedUnits;
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  ASSERT_EQ(pf.m_combined.SaveSizingState().addedUnits, 4);
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{7, 9}));
  EXPECT_EQ(Next(pf, 100000).sizes, (std::vector<int>{7, 9}));
  EXPECT_EQ(pf.m_combined.SaveSizingState().addedUnits, 4);
}

namespace {

// A portfolio of undated members and the trade that comes next in its last member: without
// dates that trade is entered after every other trade has closed.
// The last member's file may hold `later` trades after the next one, outside the range.
struct PortAppendCase {
  const char* name;
  std::vector<porttest::MemberTrades> members;
  std::function<void(Portfolio&)> settings;
  Trade next;
  std::vector<Trade> later = {};
};

// A portfolio pass as the recalculation runs it: each member's one-unit figures first. The f
// values they give would move with the appended trade itself; the rows keep their own.
void Recalculate(Portfolio& pf) {
  for (MarketSystem& ms : pf.m_members) calctest::MeasureOneUnitKeepingF(ms);
  porttest::Pass(pf);
}

// What the portfolio pass sizes `c.next` once it is appended to the last member, and what
// Trade Size answered for that member before: the portfolio equity after the last trade, the
// trade's one-unit risk, entry price and ATR.
std::pair<int, int> PassAndAnswer(const PortAppendCase& c) {
  const std::size_t count = c.members.size();
  const std::size_t last = count - 1;
  std::vector<porttest::MemberTrades> members = c.members;
  members[last].trades.push_back(c.next);
  const std::size_t appended = members[last].trades.size() - 1;
  members[last].trades.insert(members[last].trades.end(), c.later.begin(), c.later.end());
  const int hidden = static_cast<int>(c.later.size());
  const auto portfolio = [&](Portfolio& pf, const std::vector<porttest::MemberTrades>& file, int outside) {
    Build(pf, file);
    pf.SetTradeRange(1, pf.m_combined.m_sequence.m_tradeCount - outside);
    c.settings(pf);
    Recalculate(pf);
  };
  Portfolio after;
  portfolio(after, members, hidden);
  // The file before holds the next trade only when trades follow it outside the range.
  Portfolio before;
  portfolio(before, hidden ? members : c.members, hidden ? hidden + 1 : 0);

  const int total = before.m_combined.m_sequence.m_orderLength;
  const double equity = before.m_combined.Curve().equity[static_cast<std::size_t>(total)];
  std::vector<double> risks(count, 0.0), prices(count, 0.0), atrs(count, 0.0), margins;
  const Trade& t = c.next;
  const MarketSystem& member = after.m_members[last];
  // What the trader enters: the risk of one contract or share, the entry price and the ATR.
  risks[last] = std::fabs(member.GetTradeValues(static_cast<int>(appended), equity).unitRisk);
  prices[last] = t.m_hasEntryPrice ? t.m_entryPrice : 0;
  atrs[last] = t.m_hasAtr ? t.m_atr : 0;
  // Only the last member takes a new trade: the others are left out, as they would otherwise
  // enter theirs first (and a rule adding units at each entry would count them).
  std::vector<int> sizes, exclude(count, 1);
  exclude[last] = 0;
  before.GetNextTradeSizes(sizes, risks, equity, prices, atrs, margins, exclude, 0);
  return {member.Curve().sizes[appended], sizes[last]};
}

porttest::MemberTrades Risked(std::initializer_list<std::pair<double, double>> plAndRisk) {
  porttest::MemberTrades m;
  for (const auto& [pl, risk] : plAndRisk) m.trades.push_back(calctest::WithRisk(calctest::PlTrade(pl), risk));
  return m;
}

// A member of one-share stock trades, each by its P/L and entry price.
porttest::MemberTrades StocksAt(std::initializer_list<std::pair<double, double>> plAndEntry) {
  porttest::MemberTrades m;
  for (const auto& [pl, entry] : plAndEntry) m.trades.push_back(calctest::WithEntry(calctest::PlTrade(pl), entry));
  return m;
}

// The last member trades stocks on half of a position's value as margin.
void StockMember(Portfolio& pf) {
  Analysis& a = pf.m_members.back().m_analysis;
  a.m_vehicle = 1;
  a.m_stockMarginPct = 50;
}

// Commission and slippage for the last member on both vehicles, the P/L stated before them.
void MemberCosts(Portfolio& pf) {
  Analysis& a = pf.m_members.back().m_analysis;
  a.m_futuresCommission = 40;
  a.m_futuresSlippage = 25;
  a.m_stockCommission = 0.5;
  a.m_stockSlippage = 0.25;
}

// The last member sizes by method k with main parameter p1.
std::function<void(Portfolio&)> LastBy(int k, double p1, std::function<void(Portfolio&)> more = {}) {
  return [=](Portfolio& pf) {
    const std::size_t last = pf.m_members.size() - 1;
    pf.m_memberMethod[last] = k;
    pf.m_memberSizing[last].m_userParam1[k] = p1;
    if (more) more(pf);
  };
}

void FixedUntil(Analysis& a, int size, double level) {
  a.m_fixedUntilOn = 1;
  a.m_fixedUntilSize = size;
  a.m_fixedUntilEquity = level;
}

}  // namespace

// Trade Size answers for the trade the portfolio pass would size next in each member.
TEST(PortfolioNextTradeTest, AppendedTradeGetsTheAnsweredSize) {
  using porttest::Undated;
  const auto none = [](Portfolio&) {};
  const Trade plain = calctest::PlTrade(10);
  const std::vector<PortAppendCase> cases = {
      {"fixed risk", {Undated({500}), Risked({{1500, 500}, {-700, 700}})}, LastBy(kSizingFixedRisk, 2),
       calctest::WithRisk(calctest::PlTrade(300), 800)},
      {"fixed ratio after a step up and back", {Undated({-100}), Undated({3000, 2000, -1500})},
       LastBy(kSizingFixedRatio, 2000,
              [](Portfolio& pf) {
                pf.m_memberSizing[1].m_userParam2[kSizingFixedRatio] = 1;
                pf.m_memberSizing[1].m_userParam3[kSizingFixedRatio] = 0.5;
              }),
       plain},
      // Sized 3, 1, 1: the level was reached at the second entry, the equity fell back since.
      {"portfolio starting level reached, equity back below", {Undated({3000, -3000, 100})},
       [](Portfolio& pf) { FixedUntil(pf.m_combined.m_analysis, 3, 109000); }, plain},
      {"portfolio starting level not reached", {Undated({1000, -3000})},
       [](Portfolio& pf) { FixedUntil(pf.m_combined.m_analysis, 3, 109000); }, plain},
      {"member starting level reached", {Undated({2000}), Undated({1000, -3000, 100})},
       [](Portfolio& pf) { FixedUntil(pf.m_members[1].m_analysis, 2, 103000); }, plain},
      {"portfolio skips after a win", {Undated({-50}), Undated({100})},
       [](Portfolio& pf) { pf.m_combined.m_analysis.m_winRule = kRuleNegativeDependency; }, plain},
      {"member skips after a win", {Undated({-50}), Undated({-20, 100})},
       [](Portfolio& pf) { pf.m_members[1].m_analysis.m_winRule = kRuleNegativeDependency; }, plain},
      {"portfolio adds after losses", {Undated({100}), Undated({-50, -60})},
       [](Portfolio& pf) {
         Analysis& a = pf.m_combined.m_analysis;
         a.m_lossRule = kRuleAddUnitsAfterLosses;
         a.m_addLossesCount = 1;
         a.m_addLossesUnits = 2;
       },
       plain},
      {"portfolio equity-curve stop below its average", {Undated({500}), Undated({400, -2000})},
       [](Portfolio& pf) {
         Analysis& a = pf.m_combined.m_analysis;
         a.m_eqStopOn = 1;
         a.m_eqStopBelow = 1;
         a.m_maLength = 3;
       },
       plain},
      {"member equity-curve stop below its average", {Undated({5000}), Undated({500, 400, -2000})},
       [](Portfolio& pf) {
         Analysis& a = pf.m_members[1].m_analysis;
         a.m_eqStopOn = 1;
         a.m_eqStopBelow = 1;
         a.m_maLength = 3;
       },
       plain},
      {"percent volatility",
       {Undated({200}), porttest::MemberTrades{{calctest::WithAtr(calctest::PlTrade(800), 20), calctest::WithAtr(calctest::PlTrade(-300), 30)}}},
       LastBy(kSizingPercentVolatility, 1), calctest::WithAtr(calctest::PlTrade(10), 45)},
      {"fixed units", {Undated({100}), Undated({-100})}, none, plain},
      // Dated: the first member's trade closes after the last member's.
      {"dated, portfolio skips after a win that closed last", {DatedMember({Day(100, 0, 5)}), DatedMember({Day(-20, 1, 2)})},
       [](Portfolio& pf) { pf.m_combined.m_analysis.m_winRule = kRuleNegativeDependency; }, Day(10, 10, 11)},
      {"dated, member skips after its own win", {DatedMember({Day(-100, 0, 5)}), DatedMember({Day(20, 1, 2)})},
       [](Portfolio& pf) { pf.m_members[1].m_analysis.m_winRule = kRuleNegativeDependency; }, Day(10, 10, 11)},
      {"dated, the margins of closed trades freed", {DatedMember({Day(-100, 0, 5)}), DatedMember({Day(20, 1, 2)})},
       [](Portfolio& pf) {
         for (MarketSystem& ms : pf.m_members) ms.m_analysis.m_futuresMargin = 2500;
         for (PortPSData& d : pf.m_memberSizing) d.m_userParam1[kSizingFixedUnits] = 30;
       },
       Day(10, 10, 11)},
      {"member margin cap", {Undated({800}), Undated({-300})},
       LastBy(kSizingFixedUnits, 50, [](Portfolio& pf) { pf.m_members[1].m_analysis.m_futuresMargin = 2500; }), plain},
      {"member maximum size", {Undated({500}), Risked({{800, 10}, {-300, 10}})},
       LastBy(kSizingFixedRisk, 2, [](Portfolio& pf) { pf.m_members[1].m_analysis.m_maxSize = 50; }),
       calctest::WithRisk(calctest::PlTrade(10), 10)},
      {"member maximum size, portfolio units", {Undated({500}), Risked({{800, 10}, {-300, 10}})},
       LastBy(kSizingFixedRisk, 2,
              [](Portfolio& pf) {
                pf.m_members[1].m_analysis.m_maxSize = 48;
                pf.m_combined.m_analysis.m_tradeInUnits = 1;
                pf.m_combined.m_analysis.m_unitSize = 5;
              }),
       calctest::WithRisk(calctest::PlTrade(10), 10)},
      {"member trades in units", {Undated({500}), Risked({{800, 150}, {-300, 150}})},
       LastBy(kSizingFixedRisk, 2,
              [](Portfolio& pf) {
                pf.m_members[1].m_analysis.m_tradeInUnits = 1;
                pf.m_members[1].m_analysis.m_unitSize = 5;
              }),
       calctest::WithRisk(calctest::PlTrade(10), 150)},
      {"member fixed units in units", {Undated({500}), Undated({800, -300})},
       LastBy(kSizingFixedUnits, 3,
              [](Portfolio& pf) {
                pf.m_members[1].m_analysis.m_tradeInUnits = 1;
                pf.m_members[1].m_analysis.m_unitSize = 100;
              }),
       plain},
      {"portfolio minimum size", {Undated({500}), Risked({{800, 5000}, {-300, 5000}})},
       LastBy(kSizingFixedRisk, 1,
              [](Portfolio& pf) {
                pf.m_combined.m_analysis.m_minSizeOn = 1;
                pf.m_combined.m_analysis.m_minSize = 2;
              }),
       calctest::WithRisk(calctest::PlTrade(10), 5000)},
      {"member fixed ratio in units", {Undated({-100}), Undated({300, 200, -150})},
       LastBy(kSizingFixedRatio, 200,
              [](Portfolio& pf) {
                pf.m_memberSizing[1].m_userParam2[kSizingFixedRatio] = 2;
                pf.m_memberSizing[1].m_userParam3[kSizingFixedRatio] = 0.5;
                pf.m_members[1].m_analysis.m_tradeInUnits = 1;
                pf.m_members[1].m_analysis.m_unitSize = 10;
              }),
       plain},
      {"stock member, margin", {Undated({500}), StocksAt({{8, 100}, {-3, 100}})},
       LastBy(kSizingFixedUnits, 5000, StockMember), calctest::WithEntry(calctest::PlTrade(10), 120)},
      {"stock member, percent of equity", {Undated({500}), StocksAt({{8, 100}, {-3, 100}})},
       LastBy(kSizingPercentEquity, 30, StockMember), calctest::WithEntry(calctest::PlTrade(10), 37)},
      {"stock member, maximum possible", {Undated({500}), StocksAt({{8, 100}, {-3, 100}})},
       LastBy(kSizingMaxPossible, 0,
              [](Portfolio& pf) {
                StockMember(pf);
                pf.m_members[1].m_analysis.m_maxSize = 10000;
              }),
       calctest::WithEntry(calctest::PlTrade(10), 37)},
      {"member withdrawal before the next trade",
       {Undated({500}), porttest::MemberTrades{{calctest::WithRisk(calctest::PlTrade(800), 500),
                                                calctest::OfType(calctest::PlTrade(-30000), kTradeAmountAddWithdraw)}}},
       LastBy(kSizingFixedRisk, 2), calctest::WithRisk(calctest::PlTrade(10), 500)},
      {"member skips after a win, then a withdrawal",
       {Undated({-50}), porttest::MemberTrades{{calctest::PlTrade(-20), calctest::PlTrade(100),
                                                 calctest::OfType(calctest::PlTrade(-500), kTradeAmountAddWithdraw)}}},
       [](Portfolio& pf) { pf.m_members[1].m_analysis.m_winRule = kRuleNegativeDependency; }, plain},
      {"member Kelly with costs", {Undated({500}), Undated({800, -300, 500})},
       LastBy(kSizingKelly, 20, MemberCosts), calctest::PlTrade(900)},
      {"member optimal f with costs in units", {Undated({500}), Undated({800, -300, 500})},
       LastBy(kSizingOptimalF, 20,
              [](Portfolio& pf) {
                MemberCosts(pf);
                pf.m_members[1].m_analysis.m_tradeInUnits = 1;
                pf.m_members[1].m_analysis.m_unitSize = 2;
              }),
       calctest::PlTrade(900)},
      {"stock member Kelly with costs", {Undated({500}), StocksAt({{8, 100}, {-3, 100}, {5, 100}})},
       LastBy(kSizingKelly, 20,
              [](Portfolio& pf) {
                StockMember(pf);
                MemberCosts(pf);
              }),
       calctest::WithEntry(calctest::PlTrade(9), 100)},
      {"member maximum drawdown with costs", {Undated({500}), Undated({800, -300, -200, 500})},
       LastBy(kSizingMaxDrawdown, 10,
              [](Portfolio& pf) {
                MemberCosts(pf);
                pf.m_members[1].m_analysis.m_futuresMargin = 1000;
              }),
       calctest::PlTrade(900)},
      {"member costs, fixed risk", {Undated({500}), Risked({{800, 500}, {-300, 500}})},
       LastBy(kSizingFixedRisk, 2, MemberCosts), calctest::WithRisk(calctest::PlTrade(900), 500)},
      {"portfolio fixed ratio below the start again", {Undated({5000}), Undated({-9000})},
       LastBy(kSizingFixedRatio, 1000, [](Portfolio& pf) { pf.m_memberSizing[1].m_userParam2[kSizingFixedRatio] = 2; }),
       plain},
      {"range ends before the last trades", {Undated({500}), Risked({{800, 500}, {-300, 400}})},
       LastBy(kSizingFixedRisk, 2), calctest::WithRisk(calctest::PlTrade(10), 250),
       {calctest::WithRisk(calctest::PlTrade(-9000), 900)}},
      {"range ends before the last trades, percent volatility",
       {Undated({200}), porttest::MemberTrades{{calctest::WithAtr(calctest::PlTrade(800), 20), calctest::WithAtr(calctest::PlTrade(-300), 30)}}},
       LastBy(kSizingPercentVolatility, 1), calctest::WithAtr(calctest::PlTrade(10), 45),
       {calctest::WithAtr(calctest::PlTrade(-9000), 90)}},
      {"range ends before the last trades, member skips after a win", {Undated({-50}), Undated({-20, 100})},
       [](Portfolio& pf) { pf.m_members[1].m_analysis.m_winRule = kRuleNegativeDependency; }, plain,
       {calctest::PlTrade(-40)}},
      {"member's own values, a withdrawal before the next trade",
       {Undated({500}), porttest::MemberTrades{{calctest::PlTrade(800),
                                                calctest::OfType(calctest::PlTrade(-3000), kTradeAmountAddWithdraw)}}},
       [](Portfolio& pf) {
         pf.m_memberParamSource[1] = ParameterSource::MemberFile;
         pf.m_members[1].m_analysis.m_fixedUnits = 4;
       },
       plain},
      {"member without trades in the range, fixed ratio", {Undated({500}), porttest::MemberTrades{}},
       LastBy(kSizingFixedRatio, 1000, [](Portfolio& pf) { pf.m_memberSizing[1].m_userParam2[kSizingFixedRatio] = 2; }),
       plain, {calctest::PlTrade(-40)}},
      {"member without trades in the range, fixed risk", {Undated({500}), porttest::MemberTrades{}},
       LastBy(kSizingFixedRisk, 2), calctest::WithRisk(calctest::PlTrade(10), 300),
       {calctest::WithRisk(calctest::PlTrade(-40), 100)}},
      {"member without trades in the range skips after a portfolio win", {Undated({-50, 100}), porttest::MemberTrades{}},
       [](Portfolio& pf) { pf.m_combined.m_analysis.m_winRule = kRuleNegativeDependency; }, plain,
       {calctest::PlTrade(-40)}},
      {"member without trades in the range, member rule", {Undated({-50, 100}), porttest::MemberTrades{}},
       [](Portfolio& pf) {
         Analysis& a = pf.m_members[1].m_analysis;
         a.m_lossRule = kRuleAddUnitsAfterLosses;
         a.m_addLossesCount = 1;
         a.m_addLossesUnits = 2;
       },
       plain, {calctest::PlTrade(-40)}},
      {"range ends before the last trades, member Kelly with costs", {Undated({500}), Undated({800, -300, 500})},
       LastBy(kSizingKelly, 20, MemberCosts), calctest::PlTrade(900), {calctest::PlTrade(-7000)}},
  };
  for (const PortAppendCase& c : cases) {
    const auto [passSize, answer] = PassAndAnswer(c);
    EXPECT_EQ(answer, passSize) << c.name;
  }
}
