/*
 * Checks how a trade's size comes about: which parameters the sizing method gets, what its formula
 * gives, and how limits, margin and trading units cut the result. Most tests load trades, set
 * fields of the analysis and call SizeOf, which passes the output of GetSizingParams on to
 * CalcPositionSize. Others run a whole pass and read the sizes and parameters it recorded on the
 * curve. The fixed ratio method keeps its size and levels inside the market system, so it must be
 * initialised first and the order of its queries matters. The last tests cover sliding windows,
 * whose parameters belong to trades and not to places in the order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "calc/calcfixture.h"
#include "engine/calc/sizingoptimizer.h"

using namespace calctest;

namespace {

// The inputs of one sizing call. Equity and starting equity are equal by default, which means no
// profit so far. The next entry price and range matter only for a position past the last one.
// Designated initialisers must name the fields in this order.
struct SizeQuery {
  int position = 0;
  double unitRisk = 0;
  double equity = 10000;
  double start = 10000;
  double nextEntry = 0;
  double nextAtr = 0;
};

// The size the method's formula gives with the user's parameters, with its out code.
double SizeOf(MarketSystem& ms, const SizeQuery& q, int* code = nullptr) {
  // Left unset on purpose of the call below: GetSizingParams has to write all three parameters and
  // the flag before they are read.
  double p1, p2, p3;
  int notSized;
  const int method = ms.m_analysis.m_sizingMethod;
  ms.GetSizingParams(q.position, method, p1, p2, p3, notSized);
  // The level starts at 0 on each call, so a fixed-until level reached in one call is forgotten by
  // the next. Tests of that memory call CalcPositionSize themselves.
  int c = 0, level = 0;
  const double s = ms.CalcPositionSize({.position = q.position,
                                        .method = method,
                                        .unitRisk = q.unitRisk,
                                        .equity = q.equity,
                                        .notSized = notSized,
                                        .p1 = p1,
                                        .p2 = p2,
                                        .p3 = p3,
                                        .startingEquity = q.start,
                                        .nextEntryPrice = q.nextEntry,
                                        .nextAtr = q.nextAtr},
                                       level, c);
  if (code) *code = c;
  return s;
}

Trade Atr(Trade t, double atr) {
  t.m_atr = atr;
  // The flag goes with the value: a trade without a range gets size 0 and code 6 from the percent
  // volatility method.
  t.m_hasAtr = 1;
  return t;
}

Trade Converted(Trade t, double factor) {
  // Prices and ranges are multiplied by this factor. A price of 100 at 0.5 counts as 50, so a
  // constant value of 1,000 still buys 20.
  t.m_conversionFactor = factor;
  return t;
}

Trade ConvertedAtr(Trade t, double atr, double factor) { return Converted(Atr(t, atr), factor); }

}  // namespace

TEST(SizingFormulas, EveryMethod) {
  // The setup changes a fresh system, and the code tells why a size could not be worked out: 4 for
  // no risk, 5 for no entry price, 6 for no average true range, 0 otherwise. A code may come with
  // a nonzero size, as for a stock margin target without an entry price, which gives the largest
  // size and code 5.
  struct MethodCase {
    const char* name;
    int method;
    std::function<void(MarketSystem&)> setup;
    Trade trade;
    SizeQuery query;
    double expected;
    int code;
  };
  // Vehicle 0 selects futures. The lambda captures by value because it runs long after the
  // arguments are gone.
  const auto futures = [](double margin, double pv) {
    return [=](MarketSystem& ms) {
      ms.m_analysis.m_vehicle = 0;
      ms.m_analysis.m_futuresMargin = margin;
      ms.m_analysis.m_pointValue = pv;
    };
  };
  const auto stocks = [](double marginPct) {
    return [=](MarketSystem& ms) {
      ms.m_analysis.m_vehicle = 1;
      ms.m_analysis.m_stockMarginPct = marginPct;
    };
  };
  // The second setup runs after the first, so it wins where both set the same field.
  const auto both = [](std::function<void(MarketSystem&)> a, std::function<void(MarketSystem&)> b) {
    return [=](MarketSystem& ms) {
      a(ms);
      b(ms);
    };
  };
  const Trade plain = PlTrade(100);
  const Trade at50 = WithEntry(PlTrade(100), 50);
  const double maxQ = 5000;  // the default largest size
  const MethodCase cases[] = {
      {"fixed units in trading units of 100", 0,
       [](MarketSystem& ms) {
         // 3 trading units of 100 each give 300.
         ms.m_analysis.m_fixedUnits = 3;
         ms.m_analysis.m_tradeInUnits = 1;
         ms.m_analysis.m_unitSize = 100;
         ms.m_analysis.m_maxSize = 100000;
       },
       plain, {}, 300, 0},
      {"fixed amount per unit", 1, [](MarketSystem& ms) { ms.m_analysis.m_amountPerUnit = 2500; },
       plain, {}, 4, 0},
      {"fixed amount per unit 0 divides by 0.01", 1,
       [](MarketSystem& ms) { ms.m_analysis.m_amountPerUnit = 0; }, plain, {.equity = 10}, 1000, 0},
      {"fixed amount on a negative equity", 1, [](MarketSystem&) {}, plain, {.equity = -10}, 0, 0},
      {"fixed risk", 2, [](MarketSystem& ms) { ms.m_analysis.m_fixedFraction = 2; }, plain,
       {.unitRisk = -50}, 4, 0},
      {"fixed risk without a risk", 2, [](MarketSystem&) {}, plain, {.unitRisk = 0}, 0, 4},
      {"generalized ratio below the starting equity", 4, [](MarketSystem&) {}, plain,
       {.equity = 9000}, 1, 0},
      {"generalized ratio, profit equal to delta", 4,
       [](MarketSystem& ms) {
         // A profit of 1,000 is one delta: (1 + sqrt(1 + 8 x 1)) / 2 = 2.
         ms.m_analysis.m_genRatioDelta = 1000;
         ms.m_analysis.m_genRatioExponent = 0.5;
       },
       plain, {.equity = 11000}, 2, 0},
      {"none: the trade's own size", 5, [](MarketSystem&) {}, PlTrade(100, 7), {}, 7, 0},
      {"none: the default size", 5, [](MarketSystem& ms) { ms.m_analysis.m_defaultSize = 3; }, plain,
       {}, 3, 0},
      {"none: one unit when nothing is given", 5, [](MarketSystem& ms) { ms.m_analysis.m_defaultSize = 0; },
       plain, {}, 1, 0},
      {"undefined sizes like none", 16, [](MarketSystem&) {}, PlTrade(100, 9), {}, 9, 0},
      {"Kelly before a largest loss is known", 6, [](MarketSystem&) {}, plain, {}, maxQ, 0},
      {"optimal f before a largest loss is known", 7, [](MarketSystem&) {}, plain, {}, maxQ, 0},
      {"Kelly", 6,
       [](MarketSystem& ms) {
         // 10 % of 100,000 is 10,000, and 10,000 / 500 = 20.
         ms.m_analysis.m_kellyF = 10;
         ms.m_oneUnit.largestNetLoss = 500;
       },
       plain, {.equity = 100000}, 20, 0},
      {"optimal f", 7,
       [](MarketSystem& ms) {
         // 25 % of 100,000 is 25,000, and 25,000 / 500 = 50.
         ms.m_analysis.m_optimalF = 25;
         ms.m_oneUnit.largestNetLoss = 500;
       },
       plain, {.equity = 100000}, 50, 0},
      {"Kelly in trading units of 5", 6,
       [](MarketSystem& ms) {
         // Here the largest loss of 500 is that of a whole trading unit: 10,000 / 500 = 20 units
         // of 5, or 100.
         ms.m_analysis.m_kellyF = 10;
         ms.m_oneUnit.largestNetLoss = 500;
         ms.m_analysis.m_tradeInUnits = 1;
         ms.m_analysis.m_unitSize = 5;
       },
       plain, {.equity = 100000}, 100, 0},
      {"profit risk", 8,
       [](MarketSystem& ms) {
         // Profit and starting equity are risked at their own rates: 5 % of 2,000 plus 2 % of
         // 10,000 is 300, and 300 / 100 = 3.
         ms.m_analysis.m_profitRiskProfitPct = 5;
         ms.m_analysis.m_profitRiskInitialPct = 2;
       },
       plain, {.unitRisk = 100, .equity = 12000, .start = 10000}, 3, 0},
      {"profit risk without a risk", 8, [](MarketSystem&) {}, plain, {.unitRisk = 0}, 0, 4},
      {"margin target, futures", 9, futures(2000, 1), plain, {.equity = 100000}, 25, 0},
      {"margin target, futures without a margin", 9, futures(0, 1), plain, {}, maxQ, 0},
      {"margin target, stocks", 9, stocks(50), at50, {}, 200, 0},
      {"margin target, stocks without an entry price", 9, stocks(50), plain, {}, maxQ, 5},
      {"leverage target", 10,
       both(futures(0, 50), [](MarketSystem& ms) { ms.m_analysis.m_leverageTarget = 2; }),
       WithEntry(plain, 100), {.equity = 100000}, 40, 0},
      {"leverage target without an entry price", 10, futures(0, 50), plain, {}, 0, 5},
      {"percent of equity", 11, stocks(100), at50, {}, 50, 0},
      {"percent of equity without an entry price", 11, stocks(100), plain, {}, 0, 5},
      {"maximum drawdown", 12,
       both(futures(1000, 1),
            [](MarketSystem& ms) {
              // The margin of one contract is set aside first: (31,000 - 1,000) / (150 % of 2,000)
              // = 10.
              ms.m_analysis.m_maxDrawdownPct = 150;
              ms.m_oneUnit.maxDrawdown = 2000;
            }),
       plain, {.equity = 31000}, 10, 0},
      {"maximum drawdown before the drawdown is known", 12, futures(1000, 1), plain, {}, maxQ, 0},
      {"maximum drawdown, stocks without an entry price", 12,
       both(stocks(50), [](MarketSystem& ms) { ms.m_oneUnit.maxDrawdown = 1000; }), plain, {}, 10000 / 1500.0, 5},
      {"maximum possible, futures", 13, futures(2500, 1), plain, {}, 4, 0},
      {"maximum possible, stocks", 13, stocks(50), WithEntry(plain, 40), {}, 500, 0},
      {"maximum possible, stocks without an entry price", 13, stocks(50), plain, {}, maxQ, 5},
      {"constant value", 14, stocks(100), at50, {}, 20, 0},
      {"constant value, price quoted at a conversion factor of 0.5", 14, stocks(100),
       Converted(WithEntry(plain, 100), 0.5), {}, 20, 0},
      {"constant value without an entry price", 14, stocks(100), plain, {}, 0, 5},
      {"percent volatility", 15, futures(0, 50), Atr(plain, 4), {.equity = 100000}, 5, 0},
      {"percent volatility, range quoted at a conversion factor of 0.5", 15, futures(0, 50),
       ConvertedAtr(plain, 8, 0.5), {.equity = 100000}, 5, 0},
      {"percent volatility without an average true range", 15, futures(0, 50), plain, {}, 0, 6},
      {"an unknown method", 20, [](MarketSystem&) {}, plain, {}, 0, 0},
  };
  for (const MethodCase& c : cases) {
    MarketSystem ms;
    Load(ms, {c.trade});
    ms.m_analysis.m_sizingMethod = c.method;
    // The setup runs last, so a case can override anything set before it.
    c.setup(ms);
    // Starts at a value no case expects, so an expected 0 must really have been written.
    int code = -1;
    EXPECT_NEAR(SizeOf(ms, c.query, &code), c.expected, 1e-9) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
  }
}

// Kelly and optimal f are fitted on the one-unit results after costs: the size divides the
// fraction by the largest of those losses, so the loss at the largest loss is the fraction
// of equity and no more. Ten futures trades on $50,000, commission $50 a contract: the
// largest one-unit loss is $450 after costs (Kelly 27.857 %, optimal f 29.20 %).
TEST(SizingFormulas, KellyAndOptimalFDivideByTheLargestLossAfterCosts) {
  // A unit size of 0 turns trading units off. The first size is that of position 0, which is sized
  // on the starting equity alone.
  struct Case {
    const char* name;
    int method;
    double commission;
    int unitSize;
    int firstSize;
  };
  // The sizes are truncated, as in 13,928 / 450 = 30.95, which gives 30. In units of 5 the loss of
  // one unit is 5 x 450 = 2,250, so 14,600 / 2,250 = 6.49 gives 6 units, or 30 contracts.
  const Case cases[] = {
      {"Kelly with costs", kSizingKelly, 50, 0, 30},         // 50,000 x 27.857 % / 450
      {"optimal f with costs", kSizingOptimalF, 50, 0, 32},  // 50,000 x 29.20 % / 450
      {"optimal f with costs in units of 5", kSizingOptimalF, 50, 5, 30},
      {"Kelly without costs", kSizingKelly, 0, 0, 43},       // 50,000 x 34.8387 % / 400
      {"optimal f without costs", kSizingOptimalF, 0, 0, 47},  // 50,000 x 37.8806 % / 400
  };
  for (const Case& c : cases) {
    MarketSystem ms;
    std::vector<Trade> trades;
    // After costs of 50 the six wins average 466.67 and the four losses 375, a ratio of 1.2444.
    // Kelly is then 0.6 - 0.4 / 1.2444 = 27.857 %.
    for (double pl : {900.0, -400.0, 300.0, 600.0, -200.0, 500.0, -400.0, 700.0, -300.0, 100.0})
      trades.push_back(PlTrade(pl, 1));
    Load(ms, trades);
    Analysis& a = ms.m_analysis;
    a.m_vehicle = 0;
    a.m_startingEquity = 50000;
    a.m_futuresCommission = c.commission;
    a.m_sizingMethod = c.method;
    a.m_tradeInUnits = c.unitSize > 0;
    a.m_unitSize = c.unitSize;
    // The fits come after the settings, because commission and unit size change the one-unit
    // results, and before the pass, which divides by the largest loss. While that loss is unknown
    // both methods give the largest size instead.
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ASSERT_EQ(Pass(ms), kPassDone) << c.name;
    EXPECT_EQ(ms.Curve().sizes[0], c.firstSize) << c.name;
    // The one-unit largest loss before costs stays what it was.
    EXPECT_EQ(ms.m_oneUnit.largestLoss, c.unitSize > 0 ? 400.0 * c.unitSize : 400.0) << c.name;
  }
}

TEST(SizingFormulas, NextTradeValuesStandInBeyondTheLastPosition) {
  MarketSystem ms;
  Load(ms, {WithEntry(PlTrade(100), 10)});
  ms.m_analysis.m_vehicle = 1;
  ms.m_analysis.m_sizingMethod = kSizingConstantValue;
  ms.m_analysis.m_positionValue = 1000;
  // Position 0 has a trade, so its own entry price of 10 counts and the next entry price is
  // ignored: 1,000 / 10.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {.position = 0, .nextEntry = 50}), 100);
  // Position 1 is one past the end, where the next entry price takes over: 1,000 / 50.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {.position = 1, .nextEntry = 50}), 20);
  ms.m_analysis.m_sizingMethod = kSizingPercentVolatility;
  ms.m_analysis.m_volatilityPct = 1;
  // 1 % of 10,000 is 100, divided by the next range of 2.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {.position = 1, .equity = 10000, .nextAtr = 2}), 50);
}

TEST(SizingLimits, MaximumRoundingMinimumAndFixedSize) {
  MarketSystem ms;
  Load(ms, {PlTrade(100)});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedAmount;
  a.m_amountPerUnit = 1000;
  EXPECT_DOUBLE_EQ(SizeOf(ms, {.equity = 7900}), 7.9);  // the caller truncates to 7

  a.m_tradeInUnits = 1;
  a.m_unitSize = 5;
  a.m_amountPerUnit = 5000;  // 1.58 units of 5 shares: 7.9 shares
  // 7.9 shares are rounded down to a whole unit of 5.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {.equity = 7900}), 5);

  a.m_sizingMethod = kSizingFixedUnits;
  // The maximum applies before the rounding to trading units.
  a.m_fixedUnits = 3;
  a.m_maxSize = 12;
  // 3 units of 5 are 15, cut to 12, then rounded down to 10. In the opposite order the result
  // would be 12, which is not a whole number of units.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {}), 10);

  // The minimum and the fixed size may exceed the maximum.
  a.m_tradeInUnits = 0;
  a.m_fixedUnits = 0;
  a.m_minSizeOn = 1;
  a.m_minSize = 20;
  // The formula gives 0 here, and the minimum of 20 lifts it past the largest size of 12.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {}), 20);
  a.m_minSizeOn = 0;
  a.m_fixedUntilOn = 1;
  a.m_fixedUntilSize = 30;
  a.m_fixedUntilEquity = 20000;
  a.m_fixedUnits = 4;
  // 15,000 is below the level of 20,000, so the fixed size replaces the method's 4 units and also
  // passes the largest size of 12.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {.equity = 15000}), 30);
}

TEST(SizingLimits, FixedSizeUntilTheLevelThenTheMethodForTheRestOfThePass) {
  MarketSystem ms;
  Load(ms, {PlTrade(100)});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 4;
  a.m_fixedUntilOn = 1;
  a.m_fixedUntilSize = 1;
  a.m_fixedUntilEquity = 20000;
  // The level belongs to the caller. It is passed by reference and kept between calls, as it would
  // be over one pass.
  int level = 0, code = 0;
  const auto size = [&](double equity) {
    // The parameter of 4 is handed over directly, since GetSizingParams is not involved here.
    return ms.CalcPositionSize({.equity = equity, .p1 = 4, .startingEquity = 10000}, level, code);
  };
  EXPECT_EQ(size(15000), 1);
  EXPECT_EQ(level, 0);
  // Equity equal to the level already counts as reaching it.
  EXPECT_EQ(size(20000), 4);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(size(12000), 4);  // the level stays reached
}

TEST(SizingLimits, SkippedTradesGetTheMinimumSize) {
  MarketSystem ms;
  Load(ms, {PlTrade(100)});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_minSizeOn = 1;
  a.m_minSize = 2;
  int code = 0;
  // Without a risk the formula gives 0 and the minimum raises it to 2, but the code still reports
  // the missing risk.
  EXPECT_DOUBLE_EQ(SizeOf(ms, {.unitRisk = 0}, &code), 2);
  EXPECT_EQ(code, kMissingRisk);
  int level = 0;
  // The flag alone rules out the method: the parameter of 9 has no effect and only the minimum is
  // left.
  EXPECT_DOUBLE_EQ(ms.CalcPositionSize({.equity = 10000, .notSized = 1, .p1 = 9}, level, code), 2);
}

TEST(SizingLimits, NonRegularRecordsAreNotSized) {
  MarketSystem ms;
  Load(ms, {OfType(PlTrade(-30), kTradeCostFee)});
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_minSizeOn = 1;
  double p1, p2, p3;
  int notSized = 0;
  ms.GetSizingParams(0, 0, p1, p2, p3, notSized);
  // The record type is enough to set the flag and to clear the parameter, whatever the method.
  EXPECT_EQ(notSized, 1);
  EXPECT_EQ(p1, 0);
  // The size stays 0 although the minimum is switched on, unlike that of a regular trade that is
  // skipped.
  EXPECT_EQ(SizeOf(ms, {}), 0);
}

TEST(FixedRatio, SizeGrowsAtEachLevelAndStepsBackOnALoss) {
  MarketSystem ms;
  Load(ms, {PlTrade(100)});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 5000;
  a.m_initialSize = 1;
  a.m_genRatioDeltaFraction = 1;
  const double start = 100000;
  // Sets the size and the two levels that later queries move. The arguments are the starting
  // equity, the delta, the initial size and the decrease fraction, the same values as in the
  // fields above.
  ms.InitFixedRatio(start, 5000, 1, 1);
  // All queries share the state in the market system, so each result depends on the ones before
  // it.
  const auto size = [&](double equity) { return SizeOf(ms, {.equity = equity, .start = start}); };

  // Delta 5000 from one unit: 2 units from a profit of 5,000, 3 from 15,000, 4 from 30,000,
  // 5 from 50,000.
  const std::pair<double, double> rising[] = {{0, 1},     {4999, 1},  {5000, 2},  {14999, 2},
                                              {15000, 3}, {30000, 4}, {49999, 4}, {50000, 5}};
  // Each level lies the current size times the delta above the last: 5,000, then 10,000 more, then
  // 15,000, then 20,000.
  for (auto [profit, units] : rising) EXPECT_EQ(size(start + profit), units) << profit;

  // The size falls back one unit when equity drops a full step below the next level.
  EXPECT_EQ(size(start + 49999), 4);
  // At 4 units the next level is 50,000 and a step is 4 x 5,000, so the size holds until the
  // profit falls to 30,000.
  EXPECT_EQ(size(start + 40000), 4);
  EXPECT_EQ(size(start + 29999), 3);
  // One query can step back more than once: from 3 units through 2 to 1.
  EXPECT_EQ(size(start), 1);
  EXPECT_EQ(size(start - 50000), 1);  // never below the initial size
}

TEST(FixedRatio, JumpsSeveralLevelsAtOnceAndHonoursTheDecreaseFraction) {
  MarketSystem ms;
  Load(ms, {PlTrade(100)});
  ms.m_analysis.m_sizingMethod = kSizingFixedRatio;
  ms.m_analysis.m_fixedRatioDelta = 1000;
  ms.m_analysis.m_initialSize = 2;
  ms.m_analysis.m_genRatioDeltaFraction = 0.5;
  ms.InitFixedRatio(0, 1000, 2, 0.5);
  // The first step is the initial size times the delta, 2 x 1,000, and the level for stepping back
  // lies half of that below.
  EXPECT_EQ(ms.SaveSizingState().ratioUpLevel, 2000);
  EXPECT_EQ(ms.SaveSizingState().ratioDownLevel, 1000);
  EXPECT_EQ(SizeOf(ms, {.equity = 7000, .start = 0}), 4);  // levels 2000 (3) and 5000 (4)
  // At 4 units the step is 4,000, added to the level of 5,000 just passed.
  EXPECT_EQ(ms.SaveSizingState().ratioUpLevel, 9000);
  EXPECT_EQ(ms.SaveSizingState().ratioDownLevel, 7000);  // half a step below 9000
  // The same equity now gives a smaller size, because it sits exactly on the step-back level that
  // the previous query set.
  EXPECT_EQ(SizeOf(ms, {.equity = 7000, .start = 0}), 3);
}

TEST(FixedRatio, SizeStopsGrowingAtTheLargestSizeInTradingUnits) {
  // Units of 10 and a largest size of 25: the state machine climbs while the size in units is
  // at most 25 / 10 = 2, so it reaches 3 units (30, cut to 25, rounded to 20) and then stays,
  // also after a loss, since it no longer moves at all.
  MarketSystem ms;
  LoadPl(ms, {5000, 10000, 10000, -20000, 100});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 5000;
  a.m_initialSize = 1;
  a.m_genRatioDeltaFraction = 0;  // a step back needs a full delta
  a.m_startingEquity = 100000;
  a.m_tradeInUnits = 1;
  a.m_unitSize = 10;
  a.m_maxSize = 25;
  // The pass sets up the fixed ratio itself from the fields above, so no separate initialisation
  // is needed here.
  EXPECT_EQ(Pass(ms), kPassDone);
  EXPECT_EQ(std::vector<int>(ms.Curve().sizes.begin(), ms.Curve().sizes.end()), (std::vector<int>{10, 20, 20, 20, 20}));
  // The state counts in trading units and keeps its own 3, untouched by the cut to 20 contracts.
  EXPECT_EQ(ms.SaveSizingState().ratioSize, 3);
  // The first trade adds 10 x 5,000. The other four, at size 20, sum to 20 x 100, since 10,000 +
  // 10,000 - 20,000 cancels out. That is 100,000 + 50,000 + 2,000.
  EXPECT_EQ(ms.Curve().equity[5], 152000);
}

TEST(GeneralizedRatio, ExponentOneHalfMatchesTheFixedRatioOnRisingEquity) {
  MarketSystem fixed, general;
  Load(fixed, {PlTrade(100)});
  Load(general, {PlTrade(100)});
  fixed.m_analysis.m_sizingMethod = kSizingFixedRatio;
  fixed.m_analysis.m_fixedRatioDelta = 5000;
  fixed.m_analysis.m_initialSize = 1;
  // A starting equity of 0 matches the queries below, where equity and profit are then the same
  // number.
  fixed.InitFixedRatio(0, 5000, 1, 1);
  general.m_analysis.m_sizingMethod = kSizingGeneralizedRatio;
  general.m_analysis.m_genRatioDelta = 5000;
  general.m_analysis.m_genRatioExponent = 0.5;
  // These profits are exactly the levels of the fixed ratio. At 75,000, or 15 deltas, the formula
  // gives (1 + sqrt(121)) / 2 = 6.
  for (double profit : {0.0, 5000.0, 15000.0, 30000.0, 50000.0, 75000.0}) {
    const double g = SizeOf(general, {.equity = profit, .start = 0});
    // The general formula is whole at the levels only, so this guards the choice of profits.
    EXPECT_DOUBLE_EQ(g, std::trunc(g)) << profit;
    EXPECT_EQ(SizeOf(fixed, {.equity = profit, .start = 0}), g) << profit;
  }
}

TEST(MarginLimit, FuturesStocksAndUnits) {
  MarketSystem ms;
  Load(ms, {WithEntry(PlTrade(100), 50)});
  Analysis& a = ms.m_analysis;
  a.m_futuresMargin = 2500;
  // The call cuts the size in place, adds the new margin to the committed amount, reports the
  // margin per unit and returns the margin of this trade.
  double committed = 4000, perUnit = 0;
  int size = 5;
  // 10,000 - 4,000 leaves 6,000, enough for two contracts at 2,500 each.
  EXPECT_EQ(ms.ApplyMarginLimit(committed, 0, 10000, size, 0, perUnit), 5000);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(committed, 9000);
  EXPECT_EQ(perUnit, 2500);

  // Equity already committed: nothing more.
  committed = 12000;
  size = 3;
  // More is committed than the equity holds. The shortfall gives a size of 0, not a negative one.
  EXPECT_EQ(ms.ApplyMarginLimit(committed, 0, 10000, size, 0, perUnit), 0);
  EXPECT_EQ(size, 0);

  a.m_vehicle = 1;
  a.m_stockMarginPct = 50;
  a.m_maxSize = 100000;
  committed = 0;
  perUnit = 0;
  size = 1000;
  // Each share needs 50 % of its price of 50, so 10,000 / 25 = 400 shares use up the whole equity.
  EXPECT_EQ(ms.ApplyMarginLimit(committed, 0, 10000, size, 0, perUnit), 10000);
  EXPECT_EQ(size, 400);

  a.m_tradeInUnits = 1;
  a.m_unitSize = 150;
  committed = 0;
  size = 1000;
  ms.ApplyMarginLimit(committed, 0, 10000, size, 0, perUnit);
  // The 400 affordable shares are rounded down to two units of 150.
  EXPECT_EQ(size, 300);

  // No margin requirement: only the maximum and the rounding apply, the margin is the
  // caller's per-unit value times the size.
  a.m_stockMarginPct = 0;
  a.m_maxSize = 500;
  committed = 0;
  perUnit = 0;
  size = 1000;
  EXPECT_EQ(ms.ApplyMarginLimit(committed, 0, 10000, size, 0, perUnit), 0);
  // 1,000 is cut to 500 and rounded down to three units of 150. The returned margin is 0 because
  // the per-unit value passed in was 0.
  EXPECT_EQ(size, 450);
}

// A fixed risk system with a stored window result, used to check which source a parameter comes
// from: the window arrays, the stored optimum or the user's own fraction of 2. Tests change the
// switches or the arrays and ask again.
class SlidingWindowParams : public ::testing::Test {
 protected:
  void SetUp() override {
    // Six trades, the range covers trades 3 to 5: three positions.
    std::vector<Trade> trades(6, PlTrade(100));
    Load(ms, trades);
    // Position i of the range is trade 3 + i, so the two indices never agree here and a mix-up
    // shows.
    ms.m_sequence.SetRange(3, 5);
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = kSizingFixedRisk;
    a.m_fixedFraction = 2;
    a.m_useSlidingWindow = 1;
    // Window results are stored 17 entries after the plain optimum of the same method, which sits
    // at the method's own index.
    OptimData& w = a.m_optimData[17 + kSizingFixedRisk];
    w.m_valid = 1;
    w.m_slidingWindow = 1;
    w.m_optimalParam2 = 7;
    w.m_optimalParam3 = 8;
    w.m_tradeCount = 3;
    // The middle trade has a value in both arrays, the first only in sample and the last in
    // neither, which covers the fallbacks one by one.
    w.m_inSampleParam = {1.5, 2.5, kNoWindowParam};
    w.m_outOfSampleParam = {kNoWindowParam, 3.5, kNoWindowParam};
  }
  // Also checks that the second and third parameter come from the window record, wherever the
  // first one came from.
  void Params(int position, double& p1, int& notSized) {
    double p2, p3;
    ms.GetSizingParams(position, kSizingFixedRisk, p1, p2, p3, notSized);
    EXPECT_EQ(p2, 7);
    EXPECT_EQ(p3, 8);
  }
  MarketSystem ms;
};

TEST_F(SlidingWindowParams, ReadByPositionInTheRange) {
  double p1;
  int notSized;
  // The per-trade arrays have one entry per position; reading them at the trade index (3 to
  // 5) would run past their end.
  Params(1, p1, notSized);
  EXPECT_EQ(p1, 2.5);
  EXPECT_EQ(notSized, 0);
  Params(0, p1, notSized);
  EXPECT_EQ(p1, 1.5);

  // With this switch off the out-of-sample array decides, so the same position now gives 3.5
  // instead of 2.5.
  ms.m_analysis.m_inSample = 0;  // walk-forward
  Params(1, p1, notSized);
  EXPECT_EQ(p1, 3.5);
  EXPECT_EQ(notSized, 0);
}

TEST_F(SlidingWindowParams, NoWindowValueSkipsTheTradeAndRecordsTheInSampleOrUserValue) {
  ms.m_analysis.m_inSample = 0;
  double p1;
  int notSized;
  Params(0, p1, notSized);
  // The missing out-of-sample value is what skips the trade. The fallback is only there to be
  // recorded.
  EXPECT_EQ(notSized, 1);
  EXPECT_EQ(p1, 1.5);  // the in-sample value
  Params(2, p1, notSized);
  EXPECT_EQ(notSized, 1);
  EXPECT_EQ(p1, 2);  // the user's fixed fraction

  // An array shorter than the range gives no value past its end.
  ms.m_analysis.m_optimData[17 + kSizingFixedRisk].m_outOfSampleParam = {4.5};
  // With the in-sample values gone too, position 1 lies past the single out-of-sample entry and
  // ends at the user's value.
  ms.m_analysis.m_optimData[17 + kSizingFixedRisk].m_inSampleParam.clear();
  Params(1, p1, notSized);
  EXPECT_EQ(notSized, 1);
  EXPECT_EQ(p1, 2);

  // Without the arrays the user value stands and the trade is sized.
  ms.m_analysis.m_optimData[17 + kSizingFixedRisk].m_outOfSampleParam.clear();
  // An empty array differs from a short one: it means there are no windows at all, so nothing is
  // skipped.
  Params(1, p1, notSized);
  EXPECT_EQ(notSized, 0);
  EXPECT_EQ(p1, 2);
}

TEST_F(SlidingWindowParams, ThePassSkipsTradesWithoutAWindowValueButRecordsTheirParameter) {
  // The fixed risk method needs a risk per unit. Without it every size would be 0 and skipped
  // trades could not be told apart.
  for (Trade& t : ms.m_sequence.m_trades.Edit()) t = WithRisk(t, 50);
  ms.m_analysis.m_inSample = 0;
  ms.m_analysis.m_startingEquity = 10000;
  EXPECT_EQ(Pass(ms), kPassDone);
  // Position 1 risks 3.5 % of 10000 at 50 a unit: 7 units.
  EXPECT_EQ(std::vector<int>(ms.Curve().sizes.begin(), ms.Curve().sizes.begin() + 3), (std::vector<int>{0, 7, 0}));
  // The parameter is recorded for skipped trades as well: in sample 1.5 for the first, the user's
  // 2 for the last.
  EXPECT_EQ(std::vector<double>(ms.Curve().paramUsed.begin(), ms.Curve().paramUsed.begin() + 3),
            (std::vector<double>{1.5, 3.5, 2}));
  ms.m_analysis.m_minSizeOn = 1;
  ms.m_analysis.m_minSize = 1;
  EXPECT_EQ(Pass(ms), kPassDone);
  // The minimum lifts only the two skipped trades. The 7 of the middle one already exceeds it.
  EXPECT_EQ(std::vector<int>(ms.Curve().sizes.begin(), ms.Curve().sizes.begin() + 3), (std::vector<int>{1, 7, 1}));
}

// The window arrays are indexed by a trade's distance from the first trade of the range, so
// shuffling the order must carry each value along with its trade.
TEST(SlidingWindowTrades, EachTradeKeepsItsWindowValueInAnyOrder) {
  struct Case {
    const char* name;
    int first;  // first trade of a four-trade range
    std::vector<std::int32_t> order;
    std::vector<double> used;  // parameter of positions 0 to 3
  };
  // In-sample values 10, 20, 30, 40 for the range's trades in natural order.
  const std::vector<Case> cases = {
      {"natural", 0, {0, 1, 2, 3}, {10, 20, 30, 40}},
      {"randomised", 0, {2, 0, 3, 1}, {30, 10, 40, 20}},
      {"range from trade 3", 3, {5, 3, 6, 4}, {30, 10, 40, 20}},
  };
  for (const Case& c : cases) {
    MarketSystem ms;
    Load(ms, std::vector<Trade>(7, WithRisk(PlTrade(100), 50)));
    // In the last case position 0 holds trade 5, which is entry 5 - 3 = 2 of the array and gives
    // 30.
    ms.m_sequence.SetOrder(4, c.order.data(), c.first, c.first + 3);
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = kSizingFixedRisk;
    a.m_useSlidingWindow = 1;
    a.m_inSample = 1;
    a.m_startingEquity = 1000000;
    OptimData& w = a.m_optimData[17 + kSizingFixedRisk];
    w.m_valid = 1;
    w.m_inSampleParam = {10, 20, 30, 40};
    ASSERT_EQ(Pass(ms), kPassDone) << c.name;
    EXPECT_EQ(std::vector<double>(ms.Curve().paramUsed.begin(), ms.Curve().paramUsed.begin() + 4), c.used) << c.name;
    double p1, p2, p3;
    int notSized;
    ms.GetSizingParams(9, kSizingFixedRisk, p1, p2, p3, notSized);  // beyond: the last position's trade
    // Position 9 is past the end, so the value is that of the trade at position 3: 40 in natural
    // order, 20 in the other two.
    EXPECT_EQ(p1, c.used[3]) << c.name;
  }
}

// The counterpart of the test above: values found per window of positions must be stored under the
// trades, so that they can be read back in another order.
TEST(SlidingWindowTrades, StoringFilesEachWindowValueUnderTheTradeAtThePosition) {
  MarketSystem ms;
  Load(ms, std::vector<Trade>(7, PlTrade(100)));
  const std::vector<std::int32_t> order = {5, 3, 6, 4};
  ms.m_sequence.SetOrder(4, order.data(), 3, 6);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_optSliding = 1;
  a.m_optWindow = 2;
  // Windows over positions {0, 1}, {1, 2}, {2, 3}.
  SizingOptimizer(ms).StoreOptimum(3, {1, 2, 3}, 0, {0, 0, 0}, 0, {0, 0, 0});
  // In sample a position takes the window that ends there, and position 0 the first window. Out of
  // sample it takes the one that ended just before it, so positions 0 and 1 have none. Trade 6 at
  // position 2 thus gets 2 in sample and 1 out of sample.
  const OptimData& r = a.m_optimData[17 + kSizingFixedRisk];
  // Position j holds trade order[j]: in sample windows 0, 0, 1, 2; out of sample -, -, 0, 1.
  EXPECT_EQ(r.m_inSampleParam, (std::vector<double>{1, 3, 1, 2}));  // trades 3, 4, 5, 6
  EXPECT_EQ(r.m_outOfSampleParam, (std::vector<double>{kNoWindowParam, 2, kNoWindowParam, 1}));
}

TEST_F(SlidingWindowParams, StoredOptimumWhenWindowsAreOff) {
  Analysis& a = ms.m_analysis;
  // The window record from the fixture remains valid, so this switch alone must keep its values
  // out.
  a.m_useSlidingWindow = 0;
  a.m_useOptimalParams = 1;
  OptimData& best = a.m_optimData[kSizingFixedRisk];
  best.m_valid = 1;
  best.m_optimalParam1 = 1.25;
  double p1, p2, p3;
  int notSized;
  ms.GetSizingParams(0, kSizingFixedRisk, p1, p2, p3, notSized);
  EXPECT_EQ(p1, 1.25);
  // A stored optimum that is not marked valid is passed over, and the user's fraction of 2 applies
  // although optimal parameters are switched on.
  best.m_valid = 0;
  ms.GetSizingParams(0, kSizingFixedRisk, p1, p2, p3, notSized);
  EXPECT_EQ(p1, 2);
}
