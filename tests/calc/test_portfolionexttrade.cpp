// The next trade size of every portfolio member, sharing equity and margin in member order.
#include <gtest/gtest.h>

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
struct PortAppendCase {
  const char* name;
  std::vector<porttest::MemberTrades> members;
  std::function<void(Portfolio&)> settings;
  Trade next;
};

// What the portfolio pass sizes `c.next` once it is appended to the last member, and what
// Trade Size answered for that member before: the portfolio equity after the last trade, the
// trade's one-unit risk, entry price and ATR.
std::pair<int, int> PassAndAnswer(const PortAppendCase& c) {
  Portfolio before;
  Build(before, c.members);
  c.settings(before);
  porttest::Pass(before);
  const std::size_t count = c.members.size();
  const std::size_t last = count - 1;
  const int total = before.m_combined.m_sequence.m_orderLength;
  const double equity = before.m_combined.Curve().equity[static_cast<std::size_t>(total)];
  std::vector<double> risks(count, 0.0), prices(count, 0.0), atrs(count, 0.0), margins;
  const Trade& t = c.next;
  risks[last] = t.m_hasRisk ? t.m_risk : 0;
  prices[last] = t.m_hasEntryPrice ? t.m_entryPrice : 0;
  atrs[last] = t.m_hasAtr ? t.m_atr : 0;
  // Only the last member takes a new trade: the others are left out, as they would otherwise
  // enter theirs first (and a rule adding units at each entry would count them).
  std::vector<int> sizes, exclude(count, 1);
  exclude[last] = 0;
  before.GetNextTradeSizes(sizes, risks, equity, prices, atrs, margins, exclude, 0);

  std::vector<porttest::MemberTrades> members = c.members;
  members[last].trades.push_back(c.next);
  Portfolio after;
  Build(after, members);
  c.settings(after);
  porttest::Pass(after);
  const std::size_t appended = members[last].trades.size() - 1;
  return {after.m_members[last].Curve().sizes[appended], sizes[last]};
}

porttest::MemberTrades Risked(std::initializer_list<std::pair<double, double>> plAndRisk) {
  porttest::MemberTrades m;
  for (const auto& [pl, risk] : plAndRisk) m.trades.push_back(calctest::WithRisk(calctest::PlTrade(pl), risk));
  return m;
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
  };
  for (const PortAppendCase& c : cases) {
    const auto [passSize, answer] = PassAndAnswer(c);
    EXPECT_EQ(answer, passSize) << c.name;
  }
}
