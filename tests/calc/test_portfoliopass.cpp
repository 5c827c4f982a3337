// The portfolio equity pass: one shared account, date order, shared margin, member and
// portfolio rules and limits, early stops and the exit-order maps.
#include <gtest/gtest.h>

#include "calc/portfoliofixture.h"
#include "support/recordinguiservices.h"

using porttest::Build;
using porttest::Day;
using porttest::DatedMember;
using porttest::Head;
using porttest::Pass;
using porttest::Undated;

namespace {

std::vector<std::int32_t> Ints(std::initializer_list<std::int32_t> v) { return v; }
std::vector<double> Doubles(std::initializer_list<double> v) { return v; }

}  // namespace

TEST(PortfolioPassTest, NoTradesInRangeReturnsZeroAndKeepsTheLastResults) {
  Portfolio empty;
  EXPECT_EQ(Pass(empty), kPassNoTrades);

  Portfolio pf;
  Build(pf, {Undated({100, -50}), Undated({20})});
  ASSERT_EQ(Pass(pf), kPassDone);
  const std::vector<double> curve(pf.m_combined.Curve().equity.begin(), pf.m_combined.Curve().equity.end());
  pf.SetTradeRange(1, 0);
  EXPECT_EQ(Pass(pf), kPassNoTrades);
  EXPECT_EQ(pf.m_combined.Curve().equity, curve);
}

TEST(PortfolioPassTest, UndatedMembersRunOneAfterTheOther) {
  Portfolio pf;
  Build(pf, {Undated({100, -50, 30}), Undated({20, 40})});
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(pf.m_portOrderMember, Ints({0, 0, 0, 1, 1}));
  EXPECT_EQ(pf.m_portOrderIndex, Ints({0, 1, 2, 0, 1}));
  EXPECT_EQ(pf.m_combined.Curve().pointCount, 6);
  EXPECT_EQ(Head(pf.m_combined.Curve().equity, 6), Doubles({100000, 100100, 100050, 100080, 100100, 100140}));
  EXPECT_EQ(Head(pf.m_combined.Curve().netProfitLoss, 5), Doubles({100, -50, 30, 20, 40}));
  // Each member's own curve starts at the portfolio's starting equity and moves with its trades only.
  EXPECT_EQ(Head(pf.m_members[1].Curve().equity, 3), Doubles({100000, 100020, 100060}));
  EXPECT_EQ(Head(pf.m_members[0].Curve().sizes, 3), Ints({1, 1, 1}));
  EXPECT_EQ(pf.m_members[1].Curve().pointCount, 3);
}

TEST(PortfolioPassTest, DatedMembersInterleaveByDate) {
  Portfolio pf;
  Build(pf, {DatedMember({Day(100, 0, 1), Day(-50, 2, 3), Day(70, 4, 5)}),
             DatedMember({Day(30, 0, 2), Day(-20, 3, 4), Day(40, 5, 6), Day(10, 6, 7)})});
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(pf.m_portOrderMember, Ints({0, 1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(pf.m_portOrderIndex, Ints({0, 0, 1, 1, 2, 2, 3}));
  EXPECT_EQ(Head(pf.m_combined.Curve().equity, 8),
            Doubles({100000, 100100, 100130, 100080, 100060, 100130, 100170, 100180}));
  EXPECT_EQ(Head(pf.m_members[0].Curve().equity, 4), Doubles({100000, 100100, 100050, 100120}));
  EXPECT_EQ(pf.m_combined.Curve().equityDates[3].value(), 40003);
  EXPECT_EQ(pf.m_members[1].Curve().equityDates[4].value(), 40007);
  // The pass leaves the combined order as it was.
  EXPECT_EQ(pf.m_combined.m_sequence.m_order, Ints({0, 1, 2, 3, 4, 5, 6}));
}

TEST(PortfolioPassTest, OpenPositionsInOneMemberCapAnotherMembersSize) {
  // Futures margin 10,000 a contract for both; three contracts wanted each.
  Portfolio pf;
  Build(pf, {DatedMember({Day(100, 0, 10)}), DatedMember({Day(50, 1, 2), Day(50, 11, 12)})}, 45000);
  for (MarketSystem& ms : pf.m_members) ms.m_analysis.m_futuresMargin = 10000;
  for (PortPSData& d : pf.m_memberSizing) d.m_userParam1[kSizingFixedUnits] = 3;
  ASSERT_EQ(Pass(pf), kPassDone);
  // Member 0 takes 30,000 of margin; member 1 can then afford (45,000 - 30,000) / 10,000 = 1.5
  // contracts; once member 0 has exited the budget is free again.
  EXPECT_EQ(Head(pf.m_members[0].Curve().sizes, 1), Ints({3}));
  EXPECT_EQ(Head(pf.m_members[1].Curve().sizes, 2), Ints({1, 3}));
  EXPECT_EQ(Head(pf.m_members[1].Curve().marginInUse, 2), Doubles({40000, 30000}));
  EXPECT_EQ(Head(pf.m_combined.Curve().positionMargin, 3), Doubles({10000, 30000, 30000}));
  EXPECT_EQ(Head(pf.m_combined.Curve().equity, 4), Doubles({45000, 45050, 45350, 45500}));
}

TEST(PortfolioPassTest, FixedRatioStepsUpOneDeltaAboveTheStartingEquity) {
  Portfolio pf;
  Build(pf, {Undated({400, 400, 400, 400}), Undated({10})});
  pf.m_memberMethod[0] = kSizingFixedRatio;
  PortPSData& d = pf.m_memberSizing[0];
  d.m_userParam1[kSizingFixedRatio] = 1000;  // delta
  d.m_userParam2[kSizingFixedRatio] = 3;     // initial size
  d.m_userParam3[kSizingFixedRatio] = 1;     // delta fraction
  ASSERT_EQ(Pass(pf), kPassDone);
  // 3 x 400 lifts the equity to 101,200, past 100,000 + 1,000 (a market system would wait for
  // 100,000 + 3 x 1,000); the next step lies another 4 deltas higher.
  EXPECT_EQ(Head(pf.m_members[0].Curve().sizes, 4), Ints({3, 4, 4, 4}));
  EXPECT_EQ(Head(pf.m_members[0].Curve().paramUsed, 1), Doubles({1000}));
}

TEST(PortfolioPassTest, MemberDependencyRuleUnlessSwitchedOff) {
  struct Case {
    int ignore;
    std::vector<std::int32_t> sizes;
  };
  for (const Case& c : {Case{0, {1, 0, 0, 1}}, Case{1, {1, 1, 1, 1}}}) {
    Portfolio pf;
    // Negative dependency: skip the next trade after a win; a skipped win extends the run.
    Build(pf, {Undated({100, 100, -100, 50}), Undated({-10})});
    pf.m_members[0].m_analysis.m_winRule = kRuleNegativeDependency;
    pf.m_ignoreMemberDependency = c.ignore;
    ASSERT_EQ(Pass(pf), kPassDone);
    EXPECT_EQ(Head(pf.m_members[0].Curve().sizes, 4), c.sizes) << c.ignore;
    EXPECT_EQ(Head(pf.m_members[0].Curve().streak, 4), Ints({1, 2, -1, 1}));
  }
}

TEST(PortfolioPassTest, PortfolioDependencyRuleWatchesTheCombinedStreak) {
  struct Case {
    int minSizeOn;
    std::vector<std::int32_t> sizes;
  };
  for (const Case& c : {Case{0, {1, 0, 0, 1}}, Case{1, {1, 1, 1, 1}}}) {
    Portfolio pf;
    // The win of member 0 makes member 1 skip: the portfolio's streak spans its members.
    Build(pf, {Undated({100}), Undated({50, -50, 20})});
    Analysis& a = pf.m_combined.m_analysis;
    a.m_winRule = kRuleNegativeDependency;
    a.m_minSizeOn = c.minSizeOn;
    a.m_minSize = 1;
    ASSERT_EQ(Pass(pf), kPassDone);
    EXPECT_EQ(Head(pf.m_combined.Curve().sizes, 4), c.sizes) << c.minSizeOn;
    EXPECT_EQ(Head(pf.m_combined.Curve().streak, 4), Ints({1, 2, -1, 1}));
  }
}

TEST(PortfolioPassTest, PortfolioAddedUnitsStartAfreshOnEveryPass) {
  Portfolio pf;
  Build(pf, {Undated({-100, -100, 50, -100}), Undated({-20, -20, 30})});
  Analysis& a = pf.m_combined.m_analysis;
  a.m_lossRule = kRuleAddUnitsAfterLosses;
  a.m_addLossesCount = 1;
  a.m_addLossesUnits = 2;
  ASSERT_EQ(Pass(pf), kPassDone);
  const std::vector<std::int32_t> first = Head(pf.m_combined.Curve().sizes, 7);
  EXPECT_GT(*std::max_element(first.begin(), first.end()), 1);
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(Head(pf.m_combined.Curve().sizes, 7), first);
}

TEST(PortfolioPassTest, PortfolioLimitsApplyAfterTheMemberSize) {
  Portfolio pf;
  Build(pf, {Undated({100, 100, 100}), Undated({100, 100})});
  for (PortPSData& d : pf.m_memberSizing) d.m_userParam1[kSizingFixedUnits] = 7;
  pf.m_members[1].m_analysis.m_maxSize = 5;
  Analysis& a = pf.m_combined.m_analysis;
  a.m_tradeInUnits = 1;
  a.m_unitSize = 2;
  a.m_fixedUntilOn = 1;
  a.m_fixedUntilSize = 1;
  a.m_fixedUntilEquity = 100150;
  ASSERT_EQ(Pass(pf), kPassDone);
  // Fixed size 1 until the equity reaches 100,150; then 7 in units of 2, or the member's
  // maximum of 5 in units of 2.
  EXPECT_EQ(Head(pf.m_combined.Curve().sizes, 5), Ints({1, 1, 6, 4, 4}));
}

TEST(PortfolioPassTest, ARuleThatTakesAwayUnitsNeverSizesBelowZero) {
  // One futures member, fixed size 1: two units fewer after a loss, or after a win, trades
  // nothing after it, as the market system's pass with the same rule does; the next trade too.
  struct Case {
    int lossRule, winRule;
    std::vector<std::int32_t> sizes;
    double net;
  };
  for (const Case& c : {Case{kRuleUnitsAfterLosses, kRuleNone, {1, 0, 0, 1, 0}, -700},
                        Case{kRuleNone, kRuleUnitsAfterWins, {1, 1, 1, 0, 1}, 300}}) {
    const auto rules = [&c](Analysis& a) {
      a.m_lossRule = c.lossRule;
      a.m_unitsLossesCount = 1;
      a.m_unitsLossesDecrease = 1;
      a.m_unitsLossesUnits = 2;
      a.m_winRule = c.winRule;
      a.m_unitsWinsCount = 1;
      a.m_unitsWinsDecrease = 1;
      a.m_unitsWinsUnits = 2;
    };
    const std::vector<Trade> trades = {Day(-500, 0, 1), Day(-300, 2, 3), Day(400, 4, 5), Day(-200, 6, 7),
                                       Day(700, 8, 9)};
    Portfolio pf;
    Build(pf, {DatedMember(trades)});
    rules(pf.m_combined.m_analysis);
    ASSERT_EQ(Pass(pf), kPassDone);
    EXPECT_EQ(Head(pf.m_combined.Curve().sizes, 5), c.sizes) << c.lossRule;
    EXPECT_DOUBLE_EQ(pf.m_combined.Curve().equity[5] - 100000, c.net) << c.lossRule;

    MarketSystem ms;
    calctest::Load(ms, trades, true);
    ms.m_analysis.m_startingEquity = 100000;
    ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
    ms.m_analysis.m_fixedUnits = 1;
    rules(ms.m_analysis);
    ASSERT_EQ(calctest::Pass(ms), kPassDone);
    EXPECT_EQ(Head(ms.Curve().sizes, 5), c.sizes) << c.lossRule;

    std::vector<int> next;
    std::vector<double> margins;
    pf.GetNextTradeSizes(next, {100}, pf.m_combined.Curve().equity[5], {0}, {0}, margins, {0}, 0);
    EXPECT_EQ(next, (std::vector<int>{c.lossRule != kRuleNone ? 1 : 0})) << c.lossRule;
  }
}

TEST(PortfolioPassTest, CrossoverRulesMatchTheMarketSystemPassOnOneMember) {
  // One member alone: the member's own rule, or the same rule set on the portfolio, sizes like
  // the market-system pass of that member.
  const std::vector<double> pls = {100, -300, -300, 50, 50, 400, -100, 200, -50, 80};
  const auto setRule = [](Analysis& a) {
    a.m_eqStopOn = 1;
    a.m_eqStopBelow = 1;
    a.m_maLength = 3;
    a.m_maType = kMovingAverageSimple;
  };
  MarketSystem reference;
  {
    std::vector<Trade> trades;
    for (double pl : pls) trades.push_back(calctest::PlTrade(pl));
    calctest::Load(reference, trades);
    reference.m_analysis.m_startingEquity = 100000;
    reference.m_analysis.m_sizingMethod = kSizingFixedUnits;
    reference.m_analysis.m_fixedUnits = 1;
    setRule(reference.m_analysis);
    ASSERT_EQ(calctest::Pass(reference), kPassDone);
  }
  const std::vector<std::int32_t> expected = Head(reference.Curve().sizes, pls.size());
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0), 0) << "the rule must bite";

  for (int onPortfolio : {0, 1}) {
    Portfolio pf;
    porttest::MemberTrades m;
    for (double pl : pls) m.trades.push_back(calctest::PlTrade(pl));
    Build(pf, {m});
    setRule(onPortfolio ? pf.m_combined.m_analysis : pf.m_members[0].m_analysis);
    ASSERT_EQ(Pass(pf), kPassDone);
    EXPECT_EQ(Head(pf.m_combined.Curve().sizes, pls.size()), expected) << onPortfolio;
    if (onPortfolio) {
      // The second pass's curve, the one the rule watches, is the portfolio without its rules.
      EXPECT_EQ(pf.m_combined.Curve().firstPassEquity[2], 99800);
      EXPECT_EQ(pf.m_combined.Curve().firstPassEquity[10], 100130);
    } else {
      EXPECT_EQ(pf.m_members[0].Curve().firstPassEquity[2], 99800);
      pf.m_ignoreMemberCrossover = 1;
      ASSERT_EQ(Pass(pf), kPassDone);
      const std::vector<std::int32_t> sizes = Head(pf.m_combined.Curve().sizes, pls.size());
      EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 1), static_cast<long>(pls.size()));
    }
  }
}

TEST(PortfolioPassTest, EarlyStops) {
  struct Case {
    const char* name;
    double startingEquity;
    std::vector<Trade> trades;
    int result;
    std::vector<double> curve;
  };
  const Trade undefined{};  // neither P/L nor prices
  const std::vector<Case> cases = {
      {"equity below zero", 100, {calctest::PlTrade(-150), calctest::PlTrade(50), calctest::PlTrade(50)},
       kPassEquityBelowZero, {100, -50, -50, -50, -50}},
      {"undefined profit/loss", 1000, {calctest::PlTrade(10), undefined, calctest::PlTrade(10)},
       kPassProfitLossUndefined, {1000, 1010, 1010, 1010, 1010}},
  };
  for (const Case& c : cases) {
    Portfolio pf;
    porttest::MemberTrades m{c.trades, false};
    Build(pf, {m, Undated({20})}, c.startingEquity);
    EXPECT_EQ(Pass(pf), c.result) << c.name;
    // The trade being sized when the pass stopped keeps its size at its entry only: its exit and
    // every later exit close with nothing traded.
    EXPECT_EQ(Head(pf.m_combined.Curve().sizes, 4), Ints({1, 0, 0, 0})) << c.name;
    EXPECT_EQ(Head(pf.m_combined.Curve().equity, 5), c.curve) << c.name;
    EXPECT_EQ(pf.m_portOrderMember, Ints({0, 0, 0, 1})) << c.name;
    EXPECT_EQ(pf.m_portOrderIndex, Ints({0, 1, 2, 0})) << c.name;
    EXPECT_EQ(Head(pf.m_members[1].Curve().equity, 2), Doubles({c.startingEquity, c.startingEquity})) << c.name;
  }
}

TEST(PortfolioPassTest, MissingRiskIsReportedThroughTheOutCode) {
  Portfolio pf;
  Build(pf, {Undated({100}), Undated({50})});
  pf.m_memberMethod[1] = kSizingFixedRisk;
  pf.m_memberSizing[1].m_userParam1[kSizingFixedRisk] = 2;
  int code = 0;
  EXPECT_EQ(pf.CalcEquity(code), kPassDone);
  EXPECT_EQ(code, kMissingRisk);
  EXPECT_EQ(pf.m_members[1].Curve().sizes[0], 0);
}

TEST(PortfolioPassTest, MixedDatedAndUndatedMembersMapEachExitToItsTrade) {
  // Member 0 is dated and long, member 1 undated and short: member 1 runs first, so the combined
  // storage order (member 0's trades first) and the exit order disagree.
  Portfolio pf;
  porttest::MemberTrades shortMember = Undated({-30, 40});
  for (Trade& t : shortMember.trades) t.m_direction = -1;
  Build(pf, {DatedMember({Day(100, 0, 1), Day(-50, 2, 3), Day(70, 4, 5)}), shortMember});
  pf.m_members[0].m_sequence.m_order = {2, 0, 1};
  pf.RebuildTradeOrder();
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(pf.m_portOrderMember, Ints({1, 1, 0, 0, 0}));
  EXPECT_EQ(pf.m_portOrderIndex, Ints({0, 1, 0, 1, 2}));
  EXPECT_EQ(Head(pf.m_combined.Curve().netProfitLoss, 5), Doubles({-30, 40, 70, 100, -50}));

  std::vector<std::int32_t> trades;
  pf.GetExitOrderTrades(trades);
  const Sequence& c = pf.m_combined.m_sequence;
  ASSERT_EQ(trades.size(), 5u);
  for (int j = 0; j < 5; ++j) {
    const Trade& t = c.m_trades[trades[j]];
    const int m = pf.m_portOrderMember[j];
    EXPECT_EQ(t.m_memberIndex, m) << j;
    EXPECT_EQ(t.m_indexInMember, pf.m_members[m].m_sequence.m_order[pf.m_portOrderIndex[j]]) << j;
    EXPECT_EQ(t.m_direction, m == 0 ? 1 : -1) << j;
  }
  // The statistics read the points in exit order; afterwards the stored order is back.
  EXPECT_EQ(c.m_order, Ints({2, 0, 1, 3, 4}));
}

TEST(PortfolioPassTest, MemberWithoutTradesInRangeTakesNoPart) {
  Portfolio pf;
  Build(pf, {DatedMember({Day(10, 0, 1), Day(20, 2, 3)}), DatedMember({Day(30, 1, 2), Day(40, 3, 4)}),
             DatedMember({Day(50, 5, 9)})});
  pf.SetTradeRange(1, 4);
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(pf.m_portOrderMember, Ints({0, 1, 0, 1}));
  EXPECT_EQ(pf.m_members[2].Curve().pointCount, 1);
  EXPECT_EQ(Head(pf.m_combined.Curve().equity, 5), Doubles({100000, 100010, 100040, 100060, 100100}));
}

TEST(PortfolioPassTest, StatisticsAndRunsTestReadEachExitPointsOwnTrade) {
  // Member 0 is dated (a long trade, then a cost), member 1 undated and short: member 1's trades
  // exit first although the combined storage holds member 0's first.
  Portfolio pf;
  porttest::MemberTrades shortMember = Undated({20, -15, 10});
  for (Trade& t : shortMember.trades) t.m_direction = -1;
  Build(pf, {DatedMember({Day(10, 0, 1), calctest::OfType(Day(-5, 2, 3), kTradeCostFee)}), shortMember});
  ASSERT_EQ(Pass(pf), kPassDone);
  ASSERT_EQ(Head(pf.m_combined.Curve().netProfitLoss, 5), Doubles({20, -15, 10, 10, -5}));

  const Analysis& a = pf.m_combined.m_analysis;
  EXPECT_EQ(a.m_statsLong.m_totalTrades, 1);
  EXPECT_EQ(a.m_statsLong.m_netProfit, 10);
  EXPECT_EQ(a.m_statsShort.m_totalTrades, 3);
  EXPECT_EQ(a.m_statsShort.m_netProfit, 15);

  // Wins and losses of the regular points in exit order: W L W W, the cost left out.
  int sign = 0, runs = 0, winRuns = 0, lossRuns = 0;
  double confidence = 0, winLength = 0, lossLength = 0;
  pf.RunsTest(0, 5, sign, confidence, runs, winRuns, lossRuns, winLength, lossLength);
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(winRuns, 2);
  EXPECT_EQ(lossRuns, 1);
  EXPECT_DOUBLE_EQ(winLength, 1.5);

  {
    // The portfolio recalculation runs it without the wait cursor.
    RecordingUiServices ui;
    pf.RunDependencyAnalysis();
    EXPECT_EQ(ui.waitCursorCalls, 0);
  }
  EXPECT_EQ(a.m_totalRuns, 3);
  EXPECT_EQ(a.m_dependencyDone, 1);
  EXPECT_EQ(pf.m_combined.m_sequence.m_order, Ints({0, 1, 2, 3, 4}));
}

TEST(PortfolioPassTest, MemberParametersComeFromTheirSource) {
  struct Case {
    const char* name;
    int source;
    int optValid;
    int size;
  };
  // Fixed units: user value 2, the member file's own 3 (its own method is fixed risk, which the
  // portfolio's method replaces for the lookup only), the optimiser's 4 when valid, else 0.
  for (const Case& c : {Case{"user", ParameterSource::User, 1, 2},
                        Case{"member file", ParameterSource::MemberFile, 1, 3},
                        Case{"optimisation", ParameterSource::PortfolioOptimization, 1, 4},
                        Case{"no valid optimum", ParameterSource::PortfolioOptimization, 0, 0}}) {
    Portfolio pf;
    Build(pf, {Undated({100, 50}), Undated({10})});
    MarketSystem& own = pf.m_members[0];
    own.m_analysis.m_sizingMethod = kSizingFixedRisk;
    own.m_analysis.m_fixedUnits = 3;
    PortPSData& d = pf.m_memberSizing[0];
    d.m_userParam1[kSizingFixedUnits] = 2;
    d.m_optParam1[kSizingFixedUnits] = 4;
    d.m_optValid[kSizingFixedUnits] = c.optValid;
    pf.m_memberParamSource[0] = c.source;
    ASSERT_EQ(Pass(pf), kPassDone) << c.name;
    EXPECT_EQ(Head(own.Curve().sizes, 2), Ints({c.size, c.size})) << c.name;
    EXPECT_EQ(Head(own.Curve().paramUsed, 2), Doubles({double(c.size), double(c.size)})) << c.name;
    EXPECT_EQ(own.m_analysis.m_sizingMethod, kSizingFixedRisk) << c.name;
  }
}

TEST(PortfolioPassTest, StockMarginCapAndNetRiskBeforeTheCap) {
  // A stock member margined at 50 % of its entry price of 100 (50 a share) wants 30 shares
  // against 1,000 of equity: 20 fit. The net risk is taken at the 30 wanted.
  Portfolio pf;
  porttest::MemberTrades stock;
  stock.trades = {calctest::WithRisk(calctest::WithEntry(calctest::PlTrade(10), 100), 2)};
  Build(pf, {stock, Undated({5})}, 1000);
  Analysis& a = pf.m_members[0].m_analysis;
  a.m_vehicle = 1;
  a.m_stockMarginPct = 50;
  pf.m_memberSizing[0].m_userParam1[kSizingFixedUnits] = 30;
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(pf.m_members[0].Curve().sizes[0], 20);
  EXPECT_EQ(pf.m_members[0].Curve().positionMargin[0], 1000);
  EXPECT_EQ(pf.m_members[0].Curve().netRisk[0], -60);
  EXPECT_EQ(pf.m_combined.Curve().netRisk[0], -60);
  EXPECT_EQ(pf.m_combined.Curve().equity[1], 1200);
}

TEST(PortfolioPassTest, PortfolioCrossoverRuleLooksAtTheMostRecentExit) {
  // Skip while the portfolio's curve without its rules is below its 2-point average, i.e. after
  // a losing exit. Member 0's trade from day 4 and member 1's from day 5 both enter after the
  // loss exiting on day 3 and before the next exit: both are skipped.
  Portfolio pf;
  Build(pf, {DatedMember({Day(100, 0, 1), Day(-50, 2, 3), Day(30, 4, 10)}),
             DatedMember({Day(20, 5, 6), Day(40, 7, 8)})});
  Analysis& a = pf.m_combined.m_analysis;
  a.m_eqStopOn = 1;
  a.m_eqStopBelow = 1;
  a.m_maLength = 2;
  a.m_maType = kMovingAverageSimple;
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(pf.m_portOrderMember, Ints({0, 0, 1, 1, 0}));
  EXPECT_EQ(Head(pf.m_combined.Curve().firstPassEquity, 6), Doubles({100000, 100100, 100050, 100070, 100110, 100140}));
  EXPECT_EQ(Head(pf.m_combined.Curve().sizes, 5), Ints({1, 1, 0, 1, 0}));
  EXPECT_EQ(Head(pf.m_combined.Curve().equity, 6), Doubles({100000, 100100, 100050, 100050, 100090, 100090}));
}

// A member sized by optimal f divides the fraction by its largest one-unit loss after its own
// costs, as a market system does: $50,000 x 29.20 % / $450 (the $400 loss and $50 commission).
TEST(PortfolioPassTest, OptimalFMemberSizesByItsLargestLossAfterCosts) {
  Portfolio pf;
  Build(pf, {Undated({900, -400, 300, 600, -200, 500, -400, 700, -300, 100})}, 50000);
  MarketSystem& member = pf.m_members[0];
  member.m_analysis.m_futuresCommission = 50;
  member.CalcLargestLoss();
  member.CalcKellyAndOptimalF();
  pf.m_memberMethod[0] = kSizingOptimalF;
  pf.m_memberSizing[0].m_userParam1[kSizingOptimalF] = member.m_analysis.m_optimalF;
  ASSERT_EQ(Pass(pf), kPassDone);
  EXPECT_EQ(member.Curve().sizes[0], 32);
}
