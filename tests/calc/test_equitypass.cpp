#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "calc/calcfixture.h"
#include "platform/random.h"

using namespace calctest;

namespace {

template <class Values>
std::vector<typename Values::value_type> Head(const Values& v, int n) {
  return {v.begin(), v.begin() + n};
}

// Fixed units of one per trade on trades given by their one-unit P/L.
void FixedOne(MarketSystem& ms, std::initializer_list<double> pls, double start = 1000) {
  LoadPl(ms, pls);
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_fixedUnits = 1;
  ms.m_analysis.m_startingEquity = start;
}

}  // namespace

TEST(EquityPass, EmptyRangeResetsTheStatistics) {
  MarketSystem ms;
  ms.m_analysis.m_statsAll.m_netProfit = 5;
  int missing = -1;
  EXPECT_EQ(ms.CalcEquity(missing), kPassNoTrades);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(ms.m_analysis.m_statsAll.m_netProfit, 0);
  EXPECT_TRUE(ms.Curve().equity.empty());
}

TEST(EquityPass, TradesWithoutDatesRunOneAfterTheOther) {
  MarketSystem ms;
  LoadPl(ms, {100, -50, 30, 0});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedAmount;
  a.m_amountPerUnit = 500;  // one unit per 500 of equity
  a.m_startingEquity = 1000;
  a.m_futuresMargin = 100;
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(ms.Curve().pointCount, 5);
  EXPECT_EQ(Head(ms.Curve().sizes, 4), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(Head(ms.Curve().equity, 5), (std::vector<double>{1000, 1200, 1100, 1160, 1160}));
  EXPECT_EQ(Head(ms.Curve().netProfitLoss, 4), (std::vector<double>{200, -100, 60, 0}));
  // No other position is open at an entry.
  EXPECT_EQ(Head(ms.Curve().marginInUse, 4), (std::vector<double>{200, 200, 200, 200}));
  EXPECT_EQ(Head(ms.Curve().paramUsed, 4), (std::vector<double>{500, 500, 500, 500}));
  // A break-even trade counts as a loss.
  EXPECT_EQ(Head(ms.Curve().streak, 4), (std::vector<int>{1, -1, 1, -1}));
  EXPECT_TRUE(ms.Curve().equityDates[0].isNull());
}

TEST(EquityPass, OverlappingTradesShareEquityAndMargin) {
  MarketSystem ms;
  // Position 0 is open from day 1 to day 4, position 1 from day 2 to day 3.
  Load(ms, {Dated(PlTrade(100), 1, 4), Dated(PlTrade(-40), 2, 3)}, true);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 3;
  a.m_startingEquity = 5000;
  a.m_futuresMargin = 1000;
  EXPECT_EQ(Pass(ms), kPassDone);
  // The second entry sees 3000 committed by the first: 2000 free buys 2 contracts.
  EXPECT_EQ(Head(ms.Curve().sizes, 2), (std::vector<int>{3, 2}));
  EXPECT_EQ(Head(ms.Curve().positionMargin, 2), (std::vector<double>{3000, 2000}));
  EXPECT_EQ(Head(ms.Curve().marginInUse, 2), (std::vector<double>{3000, 5000}));
  // Points follow the positions: [2] is after position 1, which exits first.
  EXPECT_EQ(Head(ms.Curve().equity, 3), (std::vector<double>{5000, 5220, 4920}));
  EXPECT_DOUBLE_EQ(ms.Curve().equityDates[1].value(), 4);
  EXPECT_DOUBLE_EQ(ms.Curve().equityDates[0].value(), 1);
}

TEST(EquityPass, ThePassKeepsItsDatesInTheCurveOnlyWhileNothingElseWritesIt) {
  MarketSystem ms;
  Load(ms, {Dated(PlTrade(100), 1, 4), Dated(PlTrade(-40), 2, 3), Dated(PlTrade(30), 5, 6)}, true);
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_fixedUnits = 1;
  ms.m_analysis.m_startingEquity = 5000;
  const auto dates = [&] {
    std::vector<double> v;
    for (int p = 0; p <= 3; ++p) v.push_back(ms.Curve().equityDates[static_cast<std::size_t>(p)].value());
    return v;
  };
  ASSERT_EQ(Pass(ms), kPassDone);
  const std::vector<double> passed = dates();
  EXPECT_EQ(passed, (std::vector<double>{1, 4, 3, 6}));
  const double winLength = ms.m_analysis.m_statsAll.m_averageWinLength.days();
  ASSERT_GT(winLength, 0);
  // Written from outside the pass, trades and settings unchanged: the next pass, which would
  // take everything else as it stands, gathers the dates again rather than read these.
  for (platform::OleDate& d : ms.WritableCurve().equityDates) d = platform::OleDate(100);
  ASSERT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(dates(), passed);
  EXPECT_EQ(ms.m_analysis.m_statsAll.m_averageWinLength.days(), winLength);
  // A pass that leaves the dates out gathers its own and leaves the curve's as they were.
  ms.WritableCurve().equityDates[1] = platform::OleDate(100);
  ms.LeaveOutOfStats(StatsLeftOut::kAllButMonteCarloResults);
  ASSERT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(ms.Curve().equityDates[1].value(), 100);
}

TEST(EquityPass, AnExitAtTheSameInstantAsAnEntryComesFirst) {
  MarketSystem ms;
  Load(ms, {Dated(PlTrade(100), 1, 2), Dated(PlTrade(10), 2, 3)}, true);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedAmount;
  a.m_amountPerUnit = 1000;
  a.m_startingEquity = 10000;
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(Head(ms.Curve().sizes, 2), (std::vector<int>{10, 11}));
}

TEST(EquityPass, EquityBelowZeroStopsThePass) {
  MarketSystem ms;
  FixedOne(ms, {100, -2000, 500, 50});
  EXPECT_EQ(Pass(ms), kPassEquityBelowZero);
  EXPECT_EQ(Head(ms.Curve().sizes, 4), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(Head(ms.Curve().equity, 5), (std::vector<double>{1000, 1100, -900, -900, -900}));
  EXPECT_EQ(Head(ms.Curve().netProfitLoss, 4), (std::vector<double>{100, -2000, 0, 0}));
  EXPECT_EQ(Head(ms.Curve().paramUsed, 4), (std::vector<double>{1, 1, 1, 1}));
}

TEST(EquityPass, UndefinedProfitLossStopsAfterSizingItsEntry) {
  MarketSystem ms;
  Load(ms, {PlTrade(100), Trade{}, PlTrade(50)});
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_fixedUnits = 1;
  ms.m_analysis.m_startingEquity = 1000;
  EXPECT_EQ(Pass(ms), kPassProfitLossUndefined);
  // The entry of position 1 was sized, but its exit and everything after it are not booked.
  EXPECT_EQ(Head(ms.Curve().sizes, 3), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Head(ms.Curve().equity, 4), (std::vector<double>{1000, 1100, 1100, 1100}));

  // With an equity-curve rule on, the first pass finds the undefined P/L and the second books
  // nothing at all.
  ms.m_analysis.m_eqStopOn = 1;
  ms.m_analysis.m_maLength = 1;
  EXPECT_EQ(Pass(ms), kPassProfitLossUndefined);
  EXPECT_EQ(Head(ms.Curve().sizes, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Head(ms.Curve().equity, 4), (std::vector<double>{1000, 1000, 1000, 1000}));
}

TEST(EquityPass, MissingDataCodes) {
  struct CodeCase {
    int method;
    Trade trade;
    int expected;
  };
  const CodeCase cases[] = {
      {kSizingFixedRisk, PlTrade(100), kMissingRisk},
      {kSizingFixedRisk, WithRisk(PlTrade(100), 50), kMissingNothing},
      {kSizingConstantValue, PlTrade(100), kMissingEntryPrice},
      {kSizingPercentVolatility, PlTrade(100), kMissingAtr},
  };
  for (const CodeCase& c : cases) {
    MarketSystem ms;
    Load(ms, {PlTrade(100), c.trade});
    Trade& first = ms.m_sequence.m_trades.Edit()[0];
    first.m_atr = 1;
    first = WithEntry(WithRisk(first, 10), 20);
    ms.m_analysis.m_sizingMethod = c.method;
    ms.m_analysis.m_startingEquity = 10000;
    int missing = -1;
    EXPECT_EQ(ms.CalcEquity(missing), kPassDone);
    EXPECT_EQ(missing, c.expected) << c.method;
  }
}

TEST(EquityPass, StatedSizesUnderMethodNone) {
  MarketSystem ms;
  Load(ms, {PlTrade(300, 3), PlTrade(-100, 5), PlTrade(70, 7)});
  ms.m_analysis.m_startingEquity = 10000;
  ASSERT_EQ(ms.m_analysis.m_sizingMethod, kSizingNone);
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(Head(ms.Curve().sizes, 3), (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(ms.Curve().equity[3], 10000 + 300 - 100 + 70);
  // The net risk is the loss at the stop of the traded size.
  ms.m_sequence.m_trades.Edit()[1] = WithRisk(ms.m_sequence.m_trades.Edit()[1], 250);
  ms.m_analysis.m_futuresCommission = 2;
  Pass(ms);
  EXPECT_EQ(ms.Curve().netRisk[1], (-50 - 2) * 5);
  EXPECT_EQ(ms.Curve().netRisk[0], 0);
}

TEST(EquityPass, StreaksFollowTheOneUnitResult) {
  MarketSystem ms;
  // A break-even trade extends a run of losses.
  Load(ms, {PlTrade(100), PlTrade(50), OfType(PlTrade(-5), kTradeCostFee), PlTrade(-10),
            PlTrade(-20), PlTrade(0), PlTrade(30), PlTrade(0)});
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_fixedUnits = 0;  // every trade skipped: the streak still counts
  ms.m_analysis.m_startingEquity = 1000;
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(Head(ms.Curve().streak, 8), (std::vector<int>{1, 2, 2, -1, -2, -3, 1, -1}));
  EXPECT_EQ(ms.Curve().equity[8], 995);  // only the cost was booked
}

TEST(EquityPass, EquityCurveRuleWatchesTheFirstPassCurve) {
  MarketSystem ms;
  FixedOne(ms, {100, 100, -300, 100, 100});
  Analysis& a = ms.m_analysis;
  a.m_maLength = 2;
  // Without the rule there is no first pass, and no array for its curve.
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_TRUE(ms.Curve().firstPassEquity.empty());
  EXPECT_EQ(Head(ms.Curve().sizes, 5), (std::vector<int>{1, 1, 1, 1, 1}));
  // The rule switched on in the system that has run without it, and in a copy of it.
  a.m_eqStopOn = 1;
  a.m_eqStopBelow = 1;
  MarketSystem copy = ms;
  for (MarketSystem* system : {&ms, &copy}) {
    EXPECT_EQ(Pass(*system), kPassDone);
    EXPECT_EQ(Head(system->Curve().firstPassEquity, 6), (std::vector<double>{1000, 1100, 1200, 900, 1000, 1100}));
    // After the loss the curve stands below its two-point average: the next trade is skipped.
    EXPECT_EQ(Head(system->Curve().sizes, 5), (std::vector<int>{1, 1, 1, 0, 1}));
    EXPECT_EQ(Head(system->Curve().equity, 6), (std::vector<double>{1000, 1100, 1200, 900, 900, 1000}));
  }
}

TEST(EquityPass, SkipAfterWinsAndAddUnitsAfterLosses) {
  struct RuleRun {
    const char* name;
    std::initializer_list<double> pls;
    std::function<void(Analysis&)> settings;
    std::vector<int> sizes;
  };
  const RuleRun runs[] = {
      {"skip three after two wins", {10, 10, -5, -5, -5, -5},
       [](Analysis& a) {
         a.m_winRule = kRuleSkipAfterWins;
         a.m_skipWinsCount = 2;
         a.m_skipWinsTrades = 3;
       },
       {1, 1, 0, 0, 0, 1}},
      {"a skipped winner extends the skip", {10, 10, 10, -5, -5, -5, -5},
       [](Analysis& a) {
         a.m_winRule = kRuleSkipAfterWins;
         a.m_skipWinsCount = 2;
         a.m_skipWinsTrades = 3;
       },
       {1, 1, 0, 0, 0, 0, 1}},
      {"add a unit per entry after two losses, take one away after a win",
       {-5, -5, -5, -5, 10, 10, -5, 10},
       [](Analysis& a) {
         a.m_lossRule = kRuleAddUnitsAfterLosses;
         a.m_addLossesCount = 2;
         a.m_addLossesUnits = 1;
       },
       {1, 1, 2, 3, 4, 3, 2, 2}},
      {"negative dependency", {10, -5, -5, 10, 10},
       [](Analysis& a) { a.m_winRule = kRuleNegativeDependency; }, {1, 0, 1, 1, 0}},
  };
  for (const RuleRun& r : runs) {
    MarketSystem ms;
    FixedOne(ms, r.pls);
    r.settings(ms.m_analysis);
    EXPECT_EQ(Pass(ms), kPassDone) << r.name;
    EXPECT_EQ(Head(ms.Curve().sizes, static_cast<int>(r.sizes.size())), r.sizes) << r.name;
  }
}

TEST(EquityPass, FixedRatioStateRestartsWithEveryPass) {
  MarketSystem ms;
  FixedOne(ms, {600, 600, 600, 600, -900, 600}, 10000);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 1000;
  a.m_initialSize = 1;
  a.m_maLength = 2;
  a.m_eqIncreaseOn = 1;  // a first pass runs before the second: the state starts again
  a.m_eqIncreasePct = 0;
  EXPECT_EQ(Pass(ms), kPassDone);
  const std::vector<int> first = Head(ms.Curve().sizes, 6);
  EXPECT_EQ(first, (std::vector<int>{1, 1, 2, 2, 3, 1}));
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(Head(ms.Curve().sizes, 6), first);
}

TEST(EquityPass, ReorderedTradesGiveTheSameResultsAsAFreshSystem) {
  // Overlapping dated trades: the sorted events are kept across passes while the range and the
  // dates stay; a reordering must still be replayed exactly.
  std::vector<Trade> trades;
  for (int i = 0; i < 40; ++i) {
    const double pl = (i % 3 == 0) ? -150.0 - i : 90.0 + 7 * i;
    trades.push_back(WithRisk(Dated(PlTrade(pl), 10 + i, 12.5 + i + (i % 4)), 100));
  }
  std::stable_sort(trades.begin(), trades.end(), [](const Trade& x, const Trade& y) {
    return x.m_exitDate.value() < y.m_exitDate.value();
  });
  const auto configure = [](MarketSystem& ms) {
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = kSizingFixedRisk;
    a.m_fixedFraction = 3;
    a.m_startingEquity = 20000;
    a.m_futuresMargin = 1500;
    a.m_maLength = 5;
    a.m_eqDecreaseOn = 1;
    a.m_eqDecreasePct = 50;
  };
  MarketSystem reused;
  Load(reused, trades, true);
  configure(reused);
  Pass(reused);

  platform::RandomSource rng(7);
  for (int round = 0; round < 3; ++round) {
    reused.m_sequence.Randomize(0, 0, rng);
    if (round == 2) reused.m_sequence.SetRange(5, 30);
    if (round == 1) {
      // A changed exit date reorders the events.
      reused.m_sequence.m_trades.Edit()[3].m_exitDate = platform::OleDate(60);
    }
    const int result = Pass(reused);

    MarketSystem fresh;
    Load(fresh, std::vector<Trade>(reused.m_sequence.m_trades.begin(), reused.m_sequence.m_trades.end()), true);
    fresh.m_sequence = reused.m_sequence;
    configure(fresh);
    ASSERT_EQ(Pass(fresh), result);
    const int n = reused.m_sequence.m_orderLength;
    EXPECT_EQ(Head(reused.Curve().sizes, n), Head(fresh.Curve().sizes, n)) << round;
    EXPECT_EQ(Head(reused.Curve().equity, n + 1), Head(fresh.Curve().equity, n + 1)) << round;
    EXPECT_EQ(Head(reused.Curve().marginInUse, n), Head(fresh.Curve().marginInUse, n)) << round;
  }
}

TEST(EquityPass, AnOrderLongerThanTheWorkArraysDoesNotOverrun) {
  MarketSystem ms;
  FixedOne(ms, {10, 20, 30});
  ms.SizeWorkArrays(1);  // arrays for one slot only
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(ms.Curve().equity[3], 1060);
}

TEST(EquityPass, AnExitDatedBeforeItsEntryBooksNothingAndPassesRepeatExactly) {
  // A damaged trade file can give an exit before the entry: the exit event then comes before
  // the entry event. It books nothing, in every pass, instead of whatever an earlier pass left.
  MarketSystem ms;
  Load(ms, {Dated(PlTrade(100), 1, 2), Dated(PlTrade(50), 5, 3), Dated(PlTrade(10), 4, 6)}, true);
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_fixedUnits = 2;
  ms.m_analysis.m_startingEquity = 1000;
  ms.m_analysis.m_eqIncreaseOn = 1;  // a first pass runs before the second
  ms.m_analysis.m_maLength = 1;
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(ms.Curve().netProfitLoss[1], 0);
  const std::vector<double> equity = Head(ms.Curve().equity, 4);
  EXPECT_EQ(equity, (std::vector<double>{1000, 1200, 1200, 1220}));
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(Head(ms.Curve().equity, 4), equity);
}

// `reused` passes with plenty of equity and then runs dry from 1,500; `fresh` only runs dry
// from 1,500. What the reused system leaves must be what the fresh one has.
namespace {
template <class SetUp>
void PassDryAfterAFullPass(const SetUp& setUp, MarketSystem& reused, MarketSystem& fresh) {
  setUp(reused, 100000);
  ASSERT_EQ(Pass(reused), kPassDone);
  reused.m_analysis.m_startingEquity = 1500;
  setUp(fresh, 1500);
  ASSERT_EQ(Pass(fresh), kPassEquityBelowZero);
  ASSERT_EQ(Pass(reused), kPassEquityBelowZero);
}
}  // namespace

TEST(EquityPass, APassThatRunsDryLeavesNoStreakOrStopLossOfAnEarlierPass) {
  // Exits in the order of their positions, a cost record copying the streak before it and a
  // dependency rule reading the streaks: the positions a pass that runs dry never closes
  // read as in a system that never passed, whatever the full pass before it wrote.
  const std::vector<Trade> trades = {
      Dated(WithRisk(PlTrade(100), 50), 1, 2), Dated(WithRisk(PlTrade(200), 50), 2, 3),
      Dated(WithRisk(PlTrade(-900), 50), 3, 4), Dated(OfType(PlTrade(-5), kTradeCostFee), 4, 5),
      Dated(WithRisk(PlTrade(50), 50), 5, 6),   Dated(WithRisk(PlTrade(-20), 50), 6, 7)};
  const auto setUp = [&](MarketSystem& ms, double start) {
    Load(ms, trades, true);
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = kSizingFixedUnits;
    a.m_fixedUnits = 2;
    a.m_startingEquity = start;
    a.m_winRule = kRuleUnitsAfterWins;
    a.m_unitsWinsCount = 1;
    a.m_unitsWinsUnits = 1;
  };
  MarketSystem reused, fresh;
  PassDryAfterAFullPass(setUp, reused, fresh);
  EXPECT_EQ(Head(reused.Curve().streak, 6), (std::vector<int>{1, 2, -1, 0, 0, 0}));
  EXPECT_EQ(Head(reused.Curve().streak, 6), Head(fresh.Curve().streak, 6));
  EXPECT_EQ(Head(reused.Curve().netRisk, 6), Head(fresh.Curve().netRisk, 6));
  EXPECT_EQ(Head(reused.Curve().sizes, 6), Head(fresh.Curve().sizes, 6));
  EXPECT_EQ(Head(reused.Curve().equity, 7), Head(fresh.Curve().equity, 7));
}

TEST(EquityPass, APassThatRunsDryAfterAFullOneGivesWhatAFreshSystemGives) {
  // Overlapping dated trades, each entry before its exit: a pass that stops when the account
  // runs dry leaves the positions it never reached as a system that never passed has them,
  // whatever the full pass before it wrote.
  const std::vector<Trade> trades = {Dated(PlTrade(100), 1, 4), Dated(PlTrade(-900), 2, 3),
                                     Dated(PlTrade(50), 3, 6), Dated(PlTrade(-20), 5, 7),
                                     Dated(PlTrade(30), 6, 8)};
  for (const bool curveRule : {false, true}) {
    SCOPED_TRACE(curveRule ? "with a first pass" : "one pass");
    const auto setUp = [&](MarketSystem& ms, double start) {
      Load(ms, trades, true);
      Analysis& a = ms.m_analysis;
      a.m_sizingMethod = kSizingFixedUnits;
      a.m_fixedUnits = 2;
      a.m_futuresMargin = 100;
      a.m_startingEquity = start;
      a.m_eqIncreaseOn = curveRule ? 1 : 0;
      a.m_maLength = 1;
    };
    MarketSystem reused, fresh;
    PassDryAfterAFullPass(setUp, reused, fresh);
    EXPECT_EQ(Head(reused.Curve().sizes, 5), Head(fresh.Curve().sizes, 5));
    // Position 0 is still open when the account runs dry: it ends unsized.
    EXPECT_EQ(Head(reused.Curve().sizes, 5), (std::vector<int>{0, 2, 0, 0, 0}));
    EXPECT_EQ(Head(reused.Curve().positionMargin, 5), Head(fresh.Curve().positionMargin, 5));
    EXPECT_EQ(Head(reused.Curve().netProfitLoss, 5), Head(fresh.Curve().netProfitLoss, 5));
    EXPECT_EQ(Head(reused.Curve().equity, 6), Head(fresh.Curve().equity, 6));
  }
}
