/*
 * Checks two rules that change or veto a trade's raw size: one compares the equity after the last
 * exit with its moving average, the other looks at the run of wins or losses up to that exit. Both
 * are tested the same way: load trades so the curve has room, overwrite its first-pass equity or
 * streaks by hand, then call the rule with a raw size of 10. The rule answers through two
 * reference arguments, a signed adjustment to the size and a flag that the trade is not to be
 * sized. Hand-written curves keep the expected values independent of the simulation that normally
 * fills them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "calc/calcfixture.h"

using namespace calctest;

namespace {

// A system of five positions whose first-pass curve is given directly.
class EquityCurveRule : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five positions need six equity points: entry 0 is the equity before the first trade and
    // entry i + 1 the equity after the exit of position i. So Apply(2) looks at 90 and Apply(4) at
    // 130.
    LoadPl(ms, {0, 0, 0, 0, 0});
    ms.WritableCurve().firstPassEquity = {100, 110, 120, 90, 95, 130};
    Analysis& a = ms.m_analysis;
    a.m_maLength = 3;
    a.m_maType = kMovingAverageSimple;
  }
  // Adjustment and not-sized flag for a raw size of 10 after the exit of position i.
  std::pair<double, int> Apply(int i) {
    // Both start at zero, so whatever comes back nonzero was written by the rule.
    double adjustment = 0;
    int notSized = 0;
    ms.ApplyEquityCurveRule(i, 10, adjustment, notSized);
    return {adjustment, notSized};
  }
  MarketSystem ms;
};

}  // namespace

TEST_F(EquityCurveRule, StopWhileTheEquityIsOnTheChosenSide) {
  Analysis& a = ms.m_analysis;
  a.m_eqStopOn = 1;
  a.m_eqStopBelow = 1;
  a.m_eqIncreaseOn = 1;
  a.m_eqIncreasePct = 50;
  // The starting equity of 100 is not part of the average. After position 1 it covers only 110 and
  // 120, one short of the length of 3.
  EXPECT_EQ(Apply(1), std::make_pair(0.0, 0));  // two points: no simple average yet
  EXPECT_EQ(Apply(2), std::make_pair(0.0, 1));  // 90 below (110 + 120 + 90) / 3
  // 130 above (90 + 95 + 130) / 3: traded, and the increase rule is not applied either.
  EXPECT_EQ(Apply(4), std::make_pair(0.0, 0));
  // The result is that of Apply(4), the last position, rather than a read past the curve.
  EXPECT_EQ(Apply(9), std::make_pair(0.0, 0));  // clamped to the last position
  a.m_eqStopBelow = 0;
  // The same point as before, 130 against an average of 105, now stops the trade because the
  // chosen side is above.
  EXPECT_EQ(Apply(4), std::make_pair(0.0, 1));
}

TEST_F(EquityCurveRule, IncreaseAndDecreaseSides) {
  Analysis& a = ms.m_analysis;
  a.m_eqIncreaseOn = 1;
  a.m_eqIncreasePct = 50;
  a.m_eqIncreaseBelow = 0;  // above
  a.m_eqDecreaseOn = 1;
  a.m_eqDecreasePct = 30;
  a.m_eqDecreaseAbove = 0;  // below
  // 130 lies above 105, so the increase applies: 50 % of the raw size 10.
  EXPECT_EQ(Apply(4).first, 5);
  // 90 lies below 106.67, so the decrease applies: 30 % of 10, with a negative sign.
  EXPECT_EQ(Apply(2).first, -3);
  // Both on the same side: the decrease wins.
  a.m_eqDecreaseAbove = 1;
  // The two percentages are not netted, which would give 5 - 3 = 2.
  EXPECT_EQ(Apply(4).first, -3);
  // Below the average neither rule is set to act now, so the size is left alone.
  EXPECT_EQ(Apply(2).first, 0);
}

TEST_F(EquityCurveRule, AverageTypesAndLengths) {
  Analysis& a = ms.m_analysis;
  a.m_eqStopOn = 1;
  a.m_eqStopBelow = 0;  // stop while above
  a.m_maLength = 1;     // the average is the equity itself: neither side
  // Equality counts as neither above nor below, otherwise a length of 1 would stop trades.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Apply(i).second, 0) << i;

  a.m_maLength = 3;
  a.m_maType = kMovingAverageExponential;  // exists from the first point
  EXPECT_EQ(Apply(0).second, 0);           // equal to the first value
  EXPECT_EQ(Apply(1).second, 1);           // 110 + (120 - 110) / 2 = 115 below 120
  a.m_maType = kMovingAverageWeighted;
  EXPECT_EQ(Apply(1).second, 0);  // needs three points
  // 130 is the highest of its three points, so their weighted average lies below it.
  EXPECT_EQ(Apply(4).second, 1);
  a.m_maType = kMovingAverageTrix;
  EXPECT_EQ(Apply(0).second, 0);

  // The whole-curve average the pass prepares gives the same decisions as the one-point form.
  for (int type = 0; type < 4; ++type) {
    a.m_maType = type;
    std::vector<int> onePoint;
    // The decisions are collected before the average is prepared, because Apply gives the
    // one-point form only while no prepared average is present.
    for (int i = 0; i < 5; ++i) onePoint.push_back(Apply(i).second);
    // The preparation has to follow the change of type, since the average it builds depends on the
    // type.
    ms.PrepareFirstPassAverage(5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Apply(i).second, onePoint[i]) << type << " " << i;
    // Released before the next type, so that its first five calls use the one-point form again.
    ms.ReleaseFirstPassAverage();
  }
}

TEST(DependencyRules, EachRuleOnTheLastClosedRun) {
  // One call of the dependency rule. The streak holds one signed entry per position: 2 is the
  // second win in a row, -3 the third loss in a row, 0 no run yet. The last exit is an index into
  // it, and the expected adjustment is for a raw size of 10.
  struct RuleCase {
    const char* name;
    std::function<void(Analysis&)> settings;
    std::vector<int> streak;
    int lastExit;
    double expectedAdjustment;
    int expectedNotSized;
  };
  // Builds a setting that only picks the rule of the win slot. The number is captured by value
  // because the returned function runs after this call has ended.
  const auto win = [](int rule) { return [rule](Analysis& a) { a.m_winRule = rule; }; };
  const RuleCase cases[] = {
      {"positive dependency after a loss", win(1), {-1}, 0, 0, 1},
      {"positive dependency after a win", win(1), {1}, 0, 0, 0},
      {"negative dependency after a win", win(2), {1}, 0, 0, 1},
      {"negative dependency after a loss", win(2), {-3}, 0, 0, 0},
      {"no streak before the first exit", win(2), {0}, 0, 0, 0},
      {"skip after two wins: first trade after the run",
       [](Analysis& a) {
         // The rule looks back over as many exits as trades are to be skipped, here 3, for a run
         // that reached 2. With the last exit at position 1 the run is found at once.
         a.m_winRule = 3;
         a.m_skipWinsCount = 2;
         a.m_skipWinsTrades = 3;
       },
       {1, 2, -1}, 1, 0, 1},
      {"skip after two wins: third trade after the run",
       [](Analysis& a) {
         // From exit 3 the look back covers positions 3, 2 and 1, and position 1 still holds the
         // 2.
         a.m_winRule = 3;
         a.m_skipWinsCount = 2;
         a.m_skipWinsTrades = 3;
       },
       {1, 2, -1, -2}, 3, 0, 1},
      {"skip after two wins: the run is out of sight",
       [](Analysis& a) {
         // From exit 4 it covers positions 4, 3 and 2 only, so the run at position 1 no longer
         // counts.
         a.m_winRule = 3;
         a.m_skipWinsCount = 2;
         a.m_skipWinsTrades = 3;
       },
       {1, 2, -1, -2, -3}, 4, 0, 0},
      {"skip after losses in the loss slot",
       [](Analysis& a) {
         a.m_lossRule = 4;
         a.m_skipLossesCount = 2;
         a.m_skipLossesTrades = 1;
       },
       {-1, -2}, 1, 0, 1},
      {"units after wins, in trading units",
       [](Analysis& a) {
         // The 3 units are converted to shares or contracts by the unit size: 3 x 10 = 30.
         a.m_winRule = 5;
         a.m_unitsWinsCount = 2;
         a.m_unitsWinsUnits = 3;
         a.m_tradeInUnits = 1;
         a.m_unitSize = 10;
       },
       {1, 2}, 1, 30, 0},
      {"units after wins as a decrease",
       [](Analysis& a) {
         a.m_winRule = 5;
         a.m_unitsWinsCount = 2;
         a.m_unitsWinsUnits = 3;
         a.m_unitsWinsDecrease = 1;
       },
       {1, 2}, 1, -3, 0},
      {"units after wins, run too short",
       [](Analysis& a) {
         a.m_winRule = 5;
         a.m_unitsWinsCount = 2;
         a.m_unitsWinsUnits = 3;
       },
       {-1, 1}, 1, 0, 0},
      {"percent decrease limited to 100",
       [](Analysis& a) {
         // 150 % of 10 would be 15, more than the raw size. The cap makes the decrease exactly 10.
         a.m_winRule = 6;
         a.m_pctWinsCount = 1;
         a.m_pctWinsDecrease = 1;
         a.m_pctWinsPercent = 150;
       },
       {1}, 0, -10, 0},
      {"percent increase limited to -100",
       [](Analysis& a) {
         // A negative percentage turns the increase into a reduction, which is capped in the same
         // way.
         a.m_winRule = 6;
         a.m_pctWinsCount = 1;
         a.m_pctWinsPercent = -150;
       },
       {1}, 0, -10, 0},
      {"units after losses",
       [](Analysis& a) {
         a.m_lossRule = 7;
         a.m_unitsLossesCount = 1;
         a.m_unitsLossesUnits = 2;
       },
       {-1}, 0, 2, 0},
      // A damaged document may hold any count: the run test still compares with -N as a
      // number, without overflowing the negation.
      {"units after losses with the lowest count a document can hold",
       [](Analysis& a) {
         // The negation of this count is 2,147,483,648, one more than 32 bits can hold. A streak
         // of 1 is not above that number, so the rule applies and adds its 2 units.
         a.m_lossRule = 7;
         a.m_unitsLossesCount = std::numeric_limits<std::int32_t>::min();
         a.m_unitsLossesUnits = 2;
       },
       {1}, 0, 2, 0},
      {"skip after losses with the lowest count a document can hold",
       [](Analysis& a) {
         a.m_lossRule = 4;
         a.m_skipLossesCount = std::numeric_limits<std::int32_t>::min();
         a.m_skipLossesTrades = 1;
       },
       {1}, 0, 0, 1},
      {"percent after losses as a decrease",
       [](Analysis& a) {
         a.m_lossRule = 8;
         a.m_pctLossesCount = 1;
         a.m_pctLossesDecrease = 1;
         a.m_pctLossesPercent = 20;
       },
       {-1}, 0, -2, 0},
      {"the loss slot ignores rules about winning runs",
       [](Analysis& a) {
         // Rule 1 in the win slot skips the trade after this very streak, as the first case shows.
         a.m_lossRule = 1;
       },
       {-1}, 0, 0, 0},
      {"the loss slot's adjustment replaces the win slot's",
       [](Analysis& a) {
         // On its own the win slot would add 2 after one win. The loss slot's rule finds no run of
         // two losses and contributes 0, and that 0 is what remains.
         a.m_winRule = 5;
         a.m_unitsWinsCount = 1;
         a.m_unitsWinsUnits = 2;
         a.m_lossRule = 9;
         a.m_addLossesCount = 2;
         a.m_addLossesUnits = 1;
       },
       {1}, 0, 0, 0},
      {"last exit beyond the order", win(1), {-1}, 1, 0, 0},
  };
  for (const RuleCase& c : cases) {
    MarketSystem ms;
    // One trade per streak entry gives the curve's array room for the copy below. The results of
    // the trades do not matter, since their streaks are overwritten.
    std::vector<Trade> trades(c.streak.size(), PlTrade(1));
    Load(ms, trades);
    std::copy(c.streak.begin(), c.streak.end(), ms.WritableCurve().streak.begin());
    c.settings(ms.m_analysis);
    double adjustment = 0;
    int notSized = 0;
    // In the last case the exit index equals the number of positions. The rule then leaves both
    // outputs at zero, although the same streak at index 0 skips the trade.
    ms.ApplyDependencyRule(c.lastExit, 10, adjustment, notSized);
    EXPECT_DOUBLE_EQ(adjustment, c.expectedAdjustment) << c.name;
    EXPECT_EQ(notSized, c.expectedNotSized) << c.name;
  }
}
