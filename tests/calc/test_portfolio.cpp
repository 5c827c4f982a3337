// The portfolio object: member list maintenance, worker copies, trade ranges and orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "calc/portfoliofixture.h"

using porttest::Build;
using porttest::Day;
using porttest::DatedMember;
using porttest::Undated;

namespace {

// Member i gets the recognisable values 10 i + 1 (user p1 of fixed risk), method 2 and source.
void Mark(Portfolio& pf, int i, int source) {
  pf.m_memberSizing[i].m_userParam1[kSizingFixedRisk] = 10.0 * i + 1;
  // The flag is set so that a carried record shows it: a new member without a match must come back
  // with 0 here.
  pf.m_memberSizing[i].m_optValid[kSizingFixedRisk] = 1;
  pf.m_memberMethod[i] = kSizingFixedRisk;
  pf.m_memberParamSource[i] = source;
}

// Two dated members whose trades interleave in the combined storage order.
Portfolio& Interleaved(Portfolio& pf) {
  // The last two arguments of Day are entry and exit day. Member 0 exits on days 1, 3 and 5 and
  // member 1 on days 2, 4, 6 and 7, so the members alternate in storage until the last trade.
  Build(pf, {DatedMember({Day(100, 0, 1), Day(-50, 2, 3), Day(70, 4, 5)}),
             DatedMember({Day(30, 0, 2), Day(-20, 3, 4), Day(40, 5, 6), Day(10, 6, 7)})});
  return pf;
}

}  // namespace

TEST(PortfolioTest, NewPortfolioIsEmptyWithCombinedSystem) {
  Portfolio pf;
  EXPECT_EQ(pf.m_memberCount, 0);
  EXPECT_TRUE(pf.m_members.empty());
  EXPECT_EQ(pf.m_combined.m_info.isCombined, 1);
  EXPECT_EQ(pf.m_ignoreMemberCrossover, 0);
  EXPECT_TRUE(pf.m_correlations.empty());
  EXPECT_EQ(pf.m_mcError, MonteCarloError::None);
}

TEST(PortfolioTest, SetMarketSystemsWithKeepCarriesRecordsByExactPath) {
  Portfolio pf;
  pf.SetMarketSystems(3, 1, {"/a.qvx", "/b.qvx", "/a.qvx"});
  // No current member has one of these paths yet, so the method starts as undefined. Without keep
  // it starts as kSizingNone instead, as the next test shows.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pf.m_memberMethod[i], kSizingUndefined);
  Mark(pf, 0, ParameterSource::MemberFile);
  Mark(pf, 1, ParameterSource::PortfolioOptimization);
  // This member shares its path with member 0 but gets another source and the value 21, so a
  // record taken from the wrong duplicate would show below.
  Mark(pf, 2, ParameterSource::User);
  pf.m_ignoreMemberCrossover = 1;
  pf.m_ignoreMemberDependency = 1;

  // Reordered, one path in other letter case, one duplicate: each new member takes the records
  // of the first current member with exactly its path.
  pf.SetMarketSystems(4, 1, {"/b.qvx", "/A.qvx", "/a.qvx", "/a.qvx"});
  ASSERT_EQ(pf.m_memberCount, 4);
  ASSERT_EQ(pf.m_members.size(), 4u);
  EXPECT_EQ(pf.m_memberPaths, (std::vector<std::string>{"/b.qvx", "/A.qvx", "/a.qvx", "/a.qvx"}));
  // The path was that of member 1, whose mark is 10 * 1 + 1 = 11: the record follows the path, not
  // the position.
  EXPECT_EQ(pf.m_memberSizing[0].m_userParam1[kSizingFixedRisk], 11);
  EXPECT_EQ(pf.m_memberParamSource[0], ParameterSource::PortfolioOptimization);
  // Only the letter case of this path differs from a current one, which is no match, so the member
  // gets fresh records: undefined method, value 0 and flag 0.
  EXPECT_EQ(pf.m_memberMethod[1], kSizingUndefined);
  EXPECT_EQ(pf.m_memberParamSource[1], ParameterSource::User);
  EXPECT_EQ(pf.m_memberSizing[1].m_userParam1[kSizingFixedRisk], 0);
  EXPECT_EQ(pf.m_memberSizing[1].m_optValid[kSizingFixedRisk], 0);
  // Both duplicates take the mark of member 0, 10 * 0 + 1 = 1, and not the 21 of member 2.
  for (int i : {2, 3}) {
    EXPECT_EQ(pf.m_memberSizing[i].m_userParam1[kSizingFixedRisk], 1);
    EXPECT_EQ(pf.m_memberParamSource[i], ParameterSource::MemberFile);
    EXPECT_EQ(pf.m_memberMethod[i], kSizingFixedRisk);
  }
  // With keep, the settings of the whole portfolio survive a new member list; without keep they
  // return to 0.
  EXPECT_EQ(pf.m_ignoreMemberCrossover, 1);
  EXPECT_EQ(pf.m_ignoreMemberDependency, 1);
  EXPECT_EQ(pf.m_optData.m_memberCount, 4);
  EXPECT_EQ(pf.m_combined.m_info.isCombined, 1);
}

TEST(PortfolioTest, SetMarketSystemsWithoutKeepStartsAfresh) {
  Portfolio pf;
  Interleaved(pf);
  Mark(pf, 0, ParameterSource::MemberFile);
  pf.m_ignoreMemberCrossover = 1;
  // The pass and the built trades leave results behind, so the empty order and the zero trade
  // counts below prove a real reset.
  ASSERT_EQ(porttest::Pass(pf), kPassDone);

  pf.SetMarketSystems(2, 0, {"/x.qvx", "/y.qvx"});
  EXPECT_EQ(pf.m_memberCount, 2);
  EXPECT_EQ(pf.m_memberPaths, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(pf.m_memberMethod, (std::vector<std::int32_t>{kSizingNone, kSizingNone}));
  EXPECT_EQ(pf.m_memberSizing[0].m_userParam1[kSizingFixedRisk], 0);
  EXPECT_EQ(pf.m_ignoreMemberCrossover, 0);
  EXPECT_TRUE(pf.m_portOrderMember.empty());
  EXPECT_EQ(pf.m_combined.m_sequence.m_tradeCount, 0);
  EXPECT_EQ(pf.m_members[0].m_sequence.m_tradeCount, 0);
  EXPECT_EQ(pf.m_combined.m_info.isCombined, 1);

  // An empty member list is valid input and leaves every per-member list checked here empty.
  pf.SetMarketSystems(0, 0, {});
  EXPECT_EQ(pf.m_memberCount, 0);
  EXPECT_TRUE(pf.m_members.empty());
  EXPECT_TRUE(pf.m_memberSizing.empty());
}

TEST(PortfolioTest, DefaultMemberParamsFillWhatTheUserLeftUnsetFromTheMemberFile) {
  Portfolio pf;
  pf.SetMarketSystems(1, 1, {"/a.qvx"});
  Analysis& a = pf.m_members[0].m_analysis;
  // The values all differ, so a field that lands under the wrong method or in the wrong parameter
  // shows in the table below.
  a.m_sizingMethod = kSizingPercentEquity;
  a.m_fixedUnits = 3;
  a.m_fixedRatioDelta = 4000;
  a.m_initialSize = 2;
  a.m_genRatioDeltaFraction = 0.5;
  a.m_genRatioDelta = 3000;
  a.m_genRatioExponent = 0.7;
  a.m_kellyF = 0.25;
  a.m_profitRiskProfitPct = 10;
  a.m_profitRiskInitialPct = 1.5;
  a.m_equityPct = 20;
  PortPSData& d = pf.m_memberSizing[0];
  // The choice is made for each parameter, not for each method: parameters 1 and 3 of this method
  // are still 0 and get 4000 and 0.5, while the 7 stays in place of the initial size 2.
  d.m_userParam2[kSizingFixedRatio] = 7;  // set by the user: kept
  d.m_userParam1[kSizingKelly] = 9;       // worked out from the trades: replaced
  d.m_userParam1[kSizingNone] = -1;       // a method without parameters: left as it is

  pf.SetDefaultMemberParams(0);
  EXPECT_EQ(pf.m_memberMethod[0], kSizingPercentEquity);
  EXPECT_EQ(pf.m_memberParamSource[0], ParameterSource::MemberFile);
  // Expected user parameters 1 to 3 for each method, then the first optimized parameter. Kelly is
  // the one row whose value, 0.25, must appear in both places.
  const struct {
    int method;
    std::array<double, 3> user;
    double opt1;
  } cases[] = {
      {kSizingFixedUnits, {3, 0, 0}, 0},
      {kSizingFixedRatio, {4000, 7, 0.5}, 0},
      {kSizingGeneralizedRatio, {3000, 0.7, 0}, 0},
      {kSizingNone, {-1, 0, 0}, 0},
      {kSizingKelly, {0.25, 0, 0}, 0.25},
      {kSizingProfitRisk, {10, 1.5, 0}, 0},
      {kSizingPercentEquity, {20, 0, 0}, 0},
      {kSizingMaxPossible, {0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    const auto k = static_cast<std::size_t>(c.method);
    EXPECT_EQ((std::array<double, 3>{d.m_userParam1[k], d.m_userParam2[k], d.m_userParam3[k]}), c.user)
        << c.method;
    EXPECT_EQ(d.m_optParam1[k], c.opt1) << c.method;
  }
}

TEST(PortfolioTest, CopyFromMakesAnIndependentWorkerCopy) {
  Portfolio master;
  Interleaved(master);
  Mark(master, 1, ParameterSource::User);
  master.m_ignoreMemberDependency = 1;
  ASSERT_EQ(porttest::Pass(master), kPassDone);
  // The master needs correlations of its own, or finding none in the copy would not show that they
  // are left out of copying.
  master.CalcCorrelations();

  Portfolio copy;
  copy.CopyFrom(master);
  EXPECT_EQ(copy.m_memberCount, 2);
  EXPECT_EQ(copy.m_memberPaths, master.m_memberPaths);
  EXPECT_EQ(copy.m_memberMethod, master.m_memberMethod);
  EXPECT_EQ(copy.m_memberSizing[1].m_userParam1[kSizingFixedRisk], 11);
  EXPECT_EQ(copy.m_ignoreMemberDependency, 1);
  // Three trades of member 0 and four of member 1.
  EXPECT_EQ(copy.m_combined.m_sequence.m_orderLength, 7);
  EXPECT_EQ(copy.m_combined.m_info.isCombined, 1);
  EXPECT_TRUE(copy.m_portOrderMember.empty());  // rebuilt by the copy's own pass
  EXPECT_TRUE(copy.m_correlations.empty());

  // The copy's pass gives the master's curve, and changing the copy leaves the master alone.
  ASSERT_EQ(porttest::Pass(copy), kPassDone);
  // Eight points are the starting equity and one point after each of the seven trades.
  EXPECT_EQ(porttest::Head(copy.m_combined.Curve().equity, 8), porttest::Head(master.m_combined.Curve().equity, 8));
  copy.m_members[0].m_sequence.m_order[0] = 2;
  copy.m_memberSizing[1].m_userParam1[kSizingFixedRisk] = 99;
  EXPECT_EQ(master.m_members[0].m_sequence.m_order[0], 0);
  EXPECT_EQ(master.m_memberSizing[1].m_userParam1[kSizingFixedRisk], 11);

  Portfolio empty;
  empty.m_ignoreMemberCrossover = 1;
  // The target still holds two members and their trades, so this checks that copying replaces the
  // old content instead of adding to it.
  copy.CopyFrom(empty);
  EXPECT_EQ(copy.m_memberCount, 0);
  EXPECT_TRUE(copy.m_members.empty());
  EXPECT_EQ(copy.m_ignoreMemberCrossover, 1);
  EXPECT_EQ(copy.m_combined.m_sequence.m_tradeCount, 0);
  EXPECT_EQ(copy.m_combined.m_info.isCombined, 1);
}

TEST(PortfolioTest, TradeRangeGivesEachMemberItsTradesWithinTheStretch) {
  Portfolio pf;
  Build(pf, {DatedMember({Day(1, 0, 1), Day(2, 2, 3)}), DatedMember({Day(3, 0, 2), Day(4, 3, 4)}),
             DatedMember({Day(5, 5, 9)})});
  // Combined storage by exit date: m0 t0, m1 t0, m0 t1, m1 t1, m2 t0.
  pf.SetTradeRange(2, 4);
  const Sequence& c = pf.m_combined.m_sequence;
  // The range given counts trades from 1 and includes both ends, while m_firstTrade counts from 0:
  // trades 2 to 4 become first index 1 and length 4 - 2 + 1 = 3.
  EXPECT_EQ(c.m_firstTrade, 1);
  EXPECT_EQ(c.m_orderLength, 3);
  // The stretch holds m1 t0, m0 t1 and m1 t1. Member 0 therefore starts at its second trade, index
  // 1, and has just that one.
  EXPECT_EQ(pf.m_members[0].m_sequence.m_firstTrade, 1);
  EXPECT_EQ(pf.m_members[0].m_sequence.m_orderLength, 1);
  EXPECT_EQ(pf.m_members[1].m_sequence.m_orderLength, 2);
  EXPECT_EQ(pf.m_members[2].m_sequence.m_orderLength, 0);
  // A member without trades in the stretch still has the starting point of its curve.
  EXPECT_EQ(pf.m_members[2].Curve().pointCount, 1);
  EXPECT_EQ(pf.m_combined.Curve().pointCount, 4);
}

TEST(PortfolioTest, RebuiltCombinedOrderFollowsTheMembersOrders) {
  Portfolio pf;
  Interleaved(pf);
  const Sequence& c = pf.m_combined.m_sequence;
  // Storage by exit date: m0 t0 (day 1), m1 t0 (2), m0 t1 (3), m1 t1 (4), m0 t2 (5), m1 t2 (6), m1 t3 (7).
  pf.m_members[0].m_sequence.m_order = {2, 0, 1};
  pf.m_members[1].m_sequence.m_order = {3, 2, 1, 0};
  pf.RebuildTradeOrder();
  // Storage places 0, 2 and 4 belong to member 0, whose order 2, 0, 1 puts trades 4, 0 and 2
  // there. Places 1, 3, 5 and 6 belong to member 1, whose order 3, 2, 1, 0 puts 6, 5, 3 and 1
  // there.
  EXPECT_EQ(c.m_order, (std::vector<std::int32_t>{4, 6, 0, 5, 2, 3, 1}));
  // Reordering exchanges trades within a member only, so each combined place stays with the member
  // that owns it in storage.
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(c.m_trades[c.m_order[k]].m_memberIndex, c.m_trades[k].m_memberIndex) << k;

  // The orders above were assigned by hand; the flag is set too so that restoring has something to
  // clear.
  pf.m_members[0].m_sequence.m_randomized = 1;
  pf.RestoreTradeOrder();
  EXPECT_EQ(c.m_order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(pf.m_members[0].m_sequence.m_order, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(pf.m_members[1].m_sequence.m_order, (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(pf.m_members[0].m_sequence.m_randomized, 0);
  EXPECT_EQ(c.m_randomized, 0);
}

TEST(PortfolioTest, ShuffleKeepsEveryMemberTradeOnceAndTheCombinedOrderInStep) {
  Portfolio pf;
  std::vector<Trade> a, b;
  for (int i = 0; i < 20; ++i) a.push_back(Day(i, 2 * i, 2 * i + 1));
  for (int i = 0; i < 15; ++i) b.push_back(Day(-i, 3 * i, 3 * i + 2));
  a[4].m_isFixed = 1;
  Build(pf, {DatedMember(a), DatedMember(b)});
  platform::RandomSource rng(7);
  // A first argument of 0 permutes each member's trades; the resampling test passes 1 with the
  // number of trades to predict.
  pf.RandomizeTrades(0, 0, rng);

  for (int m = 0; m < 2; ++m) {
    std::vector<std::int32_t> order = pf.m_members[m].m_sequence.m_order;
    std::sort(order.begin(), order.end());
    std::vector<std::int32_t> identity(order.size());
    std::iota(identity.begin(), identity.end(), 0);
    // Sorted, the order equals 0 to n - 1 only if no trade was lost or repeated.
    EXPECT_EQ(order, identity);
    EXPECT_EQ(pf.m_members[m].m_sequence.m_randomized, 1);
  }
  std::vector<std::int32_t> natural(20);
  std::iota(natural.begin(), natural.end(), 0);
  EXPECT_NE(pf.m_members[0].m_sequence.m_order, natural);
  EXPECT_EQ(pf.m_members[0].m_sequence.m_order[4], 4);  // the fixed trade stays
  EXPECT_EQ(pf.m_combined.m_sequence.m_randomized, 1);

  // Each combined position holds the combined copy of the trade its member puts there.
  const Sequence& c = pf.m_combined.m_sequence;
  std::vector<int> seen(2, 0);
  for (int k = 0; k < c.m_orderLength; ++k) {
    const Trade& natural = c.m_trades[k];
    const Trade& placed = c.m_trades[c.m_order[k]];
    const int m = natural.m_memberIndex;
    EXPECT_EQ(placed.m_memberIndex, m);
    // The nth storage place of a member must hold the trade at position n of that member's own
    // order. For member 0 the fifth place holds index 4, the fixed trade.
    EXPECT_EQ(placed.m_indexInMember, pf.m_members[m].m_sequence.m_order[seen[m]++]);
  }
}

TEST(PortfolioTest, ResamplingRedrawsOnlyEachMembersTradesOfThePredictedPart) {
  Portfolio pf;
  // Member 0 exits on days 1..10, member 1 on days 11..20 and 21..25: predicting the last 8
  // exits touches only member 1.
  std::vector<Trade> a, b;
  for (int i = 0; i < 10; ++i) a.push_back(Day(10 + i, i, i + 1));
  for (int i = 0; i < 15; ++i) b.push_back(Day(20 + i, 10 + i, 11 + i));
  Build(pf, {DatedMember(a), DatedMember(b)});
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
  const std::vector<std::int32_t> before0 = pf.m_members[0].m_sequence.m_order;
  const std::vector<std::int32_t> before1 = pf.m_members[1].m_sequence.m_order;

  platform::RandomSource rng(3);
  // Of 25 trades the last 8 take combined places 17 to 24. The first 10 places are member 0's, so
  // these are positions 7 to 14 of member 1.
  pf.RandomizeTrades(1, 8, rng);
  EXPECT_EQ(pf.m_members[0].m_sequence.m_order, before0);
  // The member is marked as randomized even though none of its trades fell in the predicted part.
  EXPECT_EQ(pf.m_members[0].m_sequence.m_randomized, 1);
  const std::vector<std::int32_t>& after1 = pf.m_members[1].m_sequence.m_order;
  ASSERT_EQ(after1.size(), 15u);
  for (int p = 0; p < 7; ++p) EXPECT_EQ(after1[p], before1[p]);
  // Eight positions are filled from seven earlier ones, so at least one trade repeats: unlike a
  // shuffle, the result is no permutation.
  for (int p = 7; p < 15; ++p) EXPECT_LT(after1[p], 7) << "drawn from the earlier positions";
  EXPECT_EQ(pf.m_combined.m_sequence.m_randomized, 1);

  // A count that is not below the number of trades changes no member.
  Portfolio other;
  Build(other, {DatedMember(a), DatedMember(b)});
  ASSERT_EQ(porttest::Pass(other), kPassDone);
  // With 25 of 25 trades predicted, no earlier trade is left to draw from.
  other.RandomizeTrades(1, 25, rng);
  // The order saved from the first portfolio serves as reference, since both were built from the
  // same trades.
  EXPECT_EQ(other.m_members[1].m_sequence.m_order, before1);
  EXPECT_EQ(other.m_members[1].m_sequence.m_randomized, 0);
  // The combined system is marked even here, while the member checked above keeps its flag at 0.
  EXPECT_EQ(other.m_combined.m_sequence.m_randomized, 1);
}
