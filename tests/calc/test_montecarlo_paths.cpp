// Every vector path this processor has (platform/simd.h) gives the same Monte Carlo run bit for
// bit: market systems and portfolios, iterations side by side and one at a time, every sizing
// method, rules, costs and flows, short columns and long ones, and the merge's band scan on its
// own. A path the processor lacks is left out, and the test says which.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "calc/calcfixture.h"
#include "calc/portfoliofixture.h"
#include "calc/simdpaths.h"
#include "engine/calc/montecarlo.h"
#include "engine/calc/montecarlomerge.h"
#include "engine/calc/portfolio.h"
#include "platform/random.h"
#include "platform/simd.h"

namespace {

using namespace calctest;
using platform::SimdPath;

using simdtest::OnEveryPath;

template <class Values>
bool SameBits(const Values& a, const Values& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
}

void ExpectSameRun(const MonteCarloOutcome& a, const MonteCarloOutcome& b) {
  ASSERT_EQ(a.status, MonteCarloOutcome::kDone);
  ASSERT_EQ(b.status, MonteCarloOutcome::kDone);
  EXPECT_TRUE(SameBits(a.results, b.results));
  EXPECT_TRUE(SameBits(a.levelReturnPct, b.levelReturnPct));
  EXPECT_TRUE(SameBits(a.levelMaxDDPct, b.levelMaxDDPct));
  EXPECT_TRUE(SameBits(a.levelReturnDD, b.levelReturnDD));
  EXPECT_TRUE(SameBits(a.levelModSharpe, b.levelModSharpe));
  EXPECT_TRUE(SameBits(a.lowEquity, b.lowEquity));
  EXPECT_TRUE(SameBits(a.medianEquity, b.medianEquity));
  EXPECT_TRUE(SameBits(a.highEquity, b.highEquity));
  EXPECT_EQ(a.fallProbability, b.fallProbability);
  EXPECT_EQ(a.riseProbability, b.riseProbability);
}

// `count` dated trades, each open for three days so that neighbours overlap, with a risk; every
// ninth a loss of `bigLoss` (ruin for some orders when it is large).
std::vector<Trade> Overlapping(int count, double bigLoss) {
  std::vector<Trade> trades;
  for (int i = 0; i < count; ++i) {
    double pl = (i % 5 == 1 || i % 7 == 3) ? -(40.0 + 13 * (i % 4)) : 25.0 + 9 * (i % 6) + 0.01 * i;
    if (i % 9 == 4) pl = bigLoss;
    trades.push_back(Dated(WithRisk(PlTrade(pl, 1, i % 4 == 0 ? -1 : 1), 30 + i % 5), 40000.0 + i, 40003.0 + i));
  }
  return trades;
}

struct SystemCase {
  const char* name;
  int trades;
  int samples;
  double bigLoss;
  std::function<void(std::vector<Trade>&)> records = {};
  std::function<void(Analysis&)> settings = {};
  std::optional<bool> lightWork = {};
};

// Every figure a run can give asked for: the confidence bands and both equity tests.
void AskEveryMonteCarloFigure(Analysis& a) {
  a.m_mcConfidence = 95;
  a.m_mcFallTestOn = a.m_mcRiseTestOn = 1;
  a.m_mcFallPercent = 1;
  a.m_mcRisePercent = 2;
  a.m_mcFallTrades = 4;
  a.m_mcRiseTrades = 9;
}

}  // namespace

// A market system's run, on the lanes where its settings allow them and one iteration at a time
// elsewhere, gives the scalar path's figures on every path; with the lanes, also the figures of
// the same run with every iteration on its own.
TEST(MonteCarloOnEveryPath, MarketSystemRunsGiveTheSameBits) {
  const auto costAndFlows = [](std::vector<Trade>& ts) {
    ts[6] = OfType(Dated(PlTrade(-25), 40006.5, 40006.5), kTradeCostFee);
    ts[17] = OfType(Dated(PlTrade(5000), 40017.5, 40017.5), kTradeAmountAddWithdraw);
    ts[31] = OfType(Dated(PlTrade(-4), 40031.5, 40031.5), kTradePercentAddWithdraw);
  };
  const SystemCase cases[] = {
      // Short columns (under 256 iterations), a last block of eight part full.
      {"fixed fraction, 101 samples", 300, 101, -150},
      // Long columns, read within bands.
      {"fixed fraction, 700 samples", 120, 700, -150},
      // Some orders fall below zero: their iterations leave the lanes.
      {"ruin in some lanes", 90, 203, -3500},
      // A long list, the lanes' work light (a window of positions).
      {"light work", 6000, 24, -150, {}, {}, true},
      {"costs and flows", 200, 300, -150, costAndFlows},
      {"a rule after losses", 200, 300, -150, {},
       [](Analysis& a) {
         a.m_lossRule = kRuleUnitsAfterLosses;
         a.m_unitsLossesCount = 1;
         a.m_unitsLossesDecrease = 1;
         a.m_unitsLossesUnits = 2;
       }},
  };
  for (const SystemCase& c : cases) {
    SCOPED_TRACE(c.name);
    MarketSystem ms;
    std::vector<Trade> trades = Overlapping(c.trades, c.bigLoss);
    if (c.records) c.records(trades);
    Load(ms, trades, true);
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = kSizingFixedRisk;
    a.m_fixedFraction = 2;
    a.m_startingEquity = 100000;
    a.m_mcSamples = c.samples;
    AskEveryMonteCarloFigure(a);
    if (c.settings) c.settings(a);
    Pass(ms);  // ruined or not
    MonteCarloOptions options;
    options.seed = 57;
    options.workers = 3;
    options.lightWork = c.lightWork;
    std::optional<MonteCarloOutcome> scalar;
    OnEveryPath([&](SimdPath path) {
      const MonteCarloOutcome out = RunMonteCarlo(ms, options);
      if (!scalar) {
        scalar = out;
        MonteCarloOptions alone = options;
        alone.sideBySide = false;
        ExpectSameRun(*scalar, RunMonteCarlo(ms, alone));
        return;
      }
      (void)path;
      ExpectSameRun(*scalar, out);
    });
  }
}

// Every sizing method with plain settings runs its iterations side by side, and gives on every
// path the figures of the same run with each iteration on its own, bit for bit: each lane's
// formula takes the one-at-a-time pass's steps. The trades carry entry prices, stated sizes and
// ATRs, some of them missing (no size from them), and their results move the fixed-ratio levels
// both ways; some cases cap the sizes at the maximum, or ruin some orders.
TEST(MonteCarloOnEveryPath, EverySizingMethodSideBySideGivesThePassFigures) {
  struct MethodCase {
    const char* name;
    int method;
    double p1, p2, p3;
    std::function<void(Analysis&)> settings = {};
    double bigLoss = -150;
    int trades = 200;
    std::optional<bool> lightWork = {};
    std::function<void(std::vector<Trade>&)> records = {};
    bool sideBySide = true;  // false: every lane is left to a worker copy, with the same figures
  };
  const auto maxSize = [](int size) { return [size](Analysis& a) { a.m_maxSize = size; }; };
  // Two sets of settings, the second's over the first's (the maximum size among them).
  const auto both = [](std::function<void(Analysis&)> first, std::function<void(Analysis&)> second) {
    return [=](Analysis& a) {
      first(a);
      second(a);
    };
  };
  // Units of trading (0: none), a size fixed until an equity (0: none), a minimum size (0: none)
  // and the maximum size.
  const auto steps = [](int unit, double untilEquity, int untilSize, int least, int most = 5000) {
    return [=](Analysis& a) {
      a.m_tradeInUnits = unit > 0;
      a.m_unitSize = unit;
      a.m_fixedUntilOn = untilEquity > 0;
      a.m_fixedUntilEquity = untilEquity;
      a.m_fixedUntilSize = untilSize;
      a.m_minSizeOn = least > 0;
      a.m_minSize = least;
      a.m_maxSize = most;
    };
  };
  const auto predict = [](int count) {
    return [count](Analysis& a) {
      a.m_mcMode = 1;
      a.m_mcPredictTrades = count;
    };
  };
  const auto fixedTrades = [](std::vector<int> which) {
    return [which](std::vector<Trade>& ts) {
      for (int i : which) ts[static_cast<std::size_t>(i)].m_isFixed = 1;
    };
  };
  // Futures with a margin of `margin` a unit, or stocks with a margin of `pct` percent (the
  // stock costs of `costs` a share, commission and slippage); the size capped at `cap`.
  const auto futures = [](double margin, int cap = 5000) {
    return [=](Analysis& a) {
      a.m_futuresMargin = margin;
      a.m_maxSize = cap;
    };
  };
  const auto stocks = [](double pct, double costs = 0, int cap = 5000) {
    return [=](Analysis& a) {
      a.m_vehicle = 1;
      a.m_stockMarginPct = pct;
      a.m_stockCommission = costs;
      a.m_stockSlippage = 2 * costs;
      a.m_commissionPerTrade = a.m_slippagePerTrade = 0;
      a.m_maxSize = cap;
    };
  };
  // Every trade's result from its prices, from an entry price of 900 and more.
  const auto fromPrices = [](std::vector<Trade>& ts) {
    for (std::size_t i = 0; i < ts.size(); ++i) {
      Trade& t = ts[i];
      t.m_entryPrice = 900 + 7.0 * static_cast<double>(i % 13);
      t.m_hasEntryPrice = 1;
      t.m_exitPrice = t.m_entryPrice + t.m_profitLoss * 0.1 * t.m_direction;
      t.m_hasExitPrice = 1;
      t.m_hasProfitLoss = 0;
    }
  };
  // Records among the trades, each in the place and on the dates of the trade at its index (the
  // exits in the order of the positions): a cost or fee, an addition or withdrawal of an amount or
  // of a percent of the equity; an amount that is not a number stands for a record without a
  // result.
  struct Record {
    int at;
    int type;
    double amount;
  };
  const auto records = [](std::vector<Record> which) {
    return [which](std::vector<Trade>& ts) {
      for (const Record& r : which) {
        Trade& t = ts[static_cast<std::size_t>(r.at)];
        Trade record = OfType(PlTrade(r.amount), r.type);
        record.m_hasProfitLoss = !std::isnan(r.amount);
        record.m_entryDate = t.m_entryDate;
        record.m_exitDate = t.m_exitDate;
        t = record;
      }
    };
  };
  // Fees in amounts (and a refund), additions and withdrawals of amounts and of percents.
  const auto flows = records({{6, kTradeCostFee, -25},
                              {17, kTradeAmountAddWithdraw, 5000},
                              {31, kTradePercentAddWithdraw, -4},
                              {44, kTradeCostFee, 12},
                              {60, kTradeAmountAddWithdraw, -30000},
                              {90, kTradePercentAddWithdraw, 3},
                              {120, kTradeCostFee, -1400},
                              {150, kTradePercentAddWithdraw, -0.5}});
  // The equity-curve rule over an average of `type` and `length`: a stop where the first pass's
  // curve lies below it (1) or above it (2), or none (0); a size raised by `increase` percent
  // below the average and cut by `decrease` percent above it (0: not on).
  const auto curveRule = [](int type, int length, int stop, double increase = 0, double decrease = 0) {
    return [=](Analysis& a) {
      a.m_maType = type;
      a.m_maLength = length;
      a.m_eqStopOn = stop != 0;
      a.m_eqStopBelow = stop == 1;
      a.m_eqIncreaseOn = increase != 0;
      a.m_eqIncreasePct = increase;
      a.m_eqIncreaseBelow = 1;
      a.m_eqDecreaseOn = decrease != 0;
      a.m_eqDecreasePct = decrease;
      a.m_eqDecreaseAbove = 1;
    };
  };
  // The streak rules of the two slots, with their parameters set by `terms`.
  const auto streakRules = [](int win, int loss, std::function<void(Analysis&)> terms = {}) {
    return [=](Analysis& a) {
      a.m_winRule = win;
      a.m_lossRule = loss;
      if (terms) terms(a);
    };
  };
  const auto skipAfterWins = [](int count, int trades) {
    return [=](Analysis& a) {
      a.m_skipWinsCount = count;
      a.m_skipWinsTrades = trades;
    };
  };
  const auto skipAfterLosses = [](int count, int trades) {
    return [=](Analysis& a) {
      a.m_skipLossesCount = count;
      a.m_skipLossesTrades = trades;
    };
  };
  const auto unitsAfter = [](int wins, int winUnits, int winDecrease, int losses, int lossUnits, int lossDecrease) {
    return [=](Analysis& a) {
      a.m_unitsWinsCount = wins;
      a.m_unitsWinsUnits = winUnits;
      a.m_unitsWinsDecrease = winDecrease;
      a.m_unitsLossesCount = losses;
      a.m_unitsLossesUnits = lossUnits;
      a.m_unitsLossesDecrease = lossDecrease;
    };
  };
  const auto percentAfter = [](int wins, double winPct, int winDecrease, int losses, double lossPct, int lossDecrease) {
    return [=](Analysis& a) {
      a.m_pctWinsCount = wins;
      a.m_pctWinsPercent = winPct;
      a.m_pctWinsDecrease = winDecrease;
      a.m_pctLossesCount = losses;
      a.m_pctLossesPercent = lossPct;
      a.m_pctLossesDecrease = lossDecrease;
    };
  };
  const auto addAfterLosses = [](int count, int units) {
    return [=](Analysis& a) {
      a.m_addLossesCount = count;
      a.m_addLossesUnits = units;
    };
  };
  // Percents of the equity added and withdrawn alone, and fees alone; a fee held at position 0 in
  // every order, another among the trades.
  const auto percentFlows = records(
      {{31, kTradePercentAddWithdraw, -4}, {90, kTradePercentAddWithdraw, 3}, {150, kTradePercentAddWithdraw, -0.5}});
  const auto fees = records({{6, kTradeCostFee, -25}, {44, kTradeCostFee, 12}, {120, kTradeCostFee, -1400}});
  const auto feeFirst = [=](std::vector<Trade>& ts) {
    records({{0, kTradeCostFee, -25}, {44, kTradeCostFee, 12}})(ts);
    fixedTrades({0})(ts);
  };
  // Whole results, a tenth of each trade's.
  const auto tenths = [](std::vector<Trade>& ts) {
    for (Trade& t : ts) t.m_profitLoss = std::round(t.m_profitLoss / 10);
  };
  const MethodCase cases[] = {
      {"fixed units", kSizingFixedUnits, 3, 0, 0},
      // Every order ends above zero, about half of them fall below it on the way.
      {"fixed units, ruin in some lanes", kSizingFixedUnits, 1, 0, 0, [](Analysis& a) { a.m_startingEquity = 41900; },
       -3500},
      {"fixed amount", kSizingFixedAmount, 20000, 0, 0},
      {"fixed risk", kSizingFixedRisk, 2, 0, 0},
      {"fixed ratio", kSizingFixedRatio, 60, 2, 0.5},
      {"fixed ratio, a whole step back", kSizingFixedRatio, 40, 1, 0, maxSize(9)},
      {"generalized ratio", kSizingGeneralizedRatio, 300, 0.6, 0},
      {"none", kSizingNone, 0, 0, 0},
      {"none, a default size", kSizingNone, 0, 0, 0, [](Analysis& a) { a.m_defaultSize = 4; }},
      {"Kelly", kSizingKelly, 4, 0, 0},
      {"optimal f", kSizingOptimalF, 4, 0, 0},
      {"profit risk", kSizingProfitRisk, 30, 2, 0},
      {"margin target without margins", kSizingMarginTarget, 10, 0, 0, maxSize(7)},
      {"leverage target", kSizingLeverageTarget, 0.4, 0, 0},
      // At the starting equity, a trade entered at 970 takes exactly 10 units by the formula's
      // grouping (equity * 0.01 * p1 / value), and 9 by the product with p1 * 0.01.
      {"percent equity", kSizingPercentEquity, 9.7, 0, 0},
      {"percent equity, capped", kSizingPercentEquity, 10, 0, 0, maxSize(60)},
      {"percent equity, light work", kSizingPercentEquity, 10, 0, 0, {}, -150, 6000, true},
      {"max drawdown", kSizingMaxDrawdown, 50, 0, 0},
      {"max possible without margins", kSizingMaxPossible, 0, 0, 0, maxSize(5)},
      {"constant value", kSizingConstantValue, 5000, 0, 0},
      {"percent volatility", kSizingPercentVolatility, 1, 0, 0},
      {"undefined", kSizingUndefined, 0, 0, 0},
      // The steps after the method's size: units of trading (of the formula's size, then of the
      // size booked), a size fixed until an equity that some orders reach and fall back from,
      // a minimum size (not a whole number of units, or above the maximum size).
      {"fixed units in units of trading", kSizingFixedUnits, 3, 0, 0, steps(4, 0, 0, 0, 10)},
      {"fixed risk in units, a minimum size", kSizingFixedRisk, 0.3, 0, 0, steps(5, 0, 0, 7)},
      {"fixed risk, a size fixed until an equity", kSizingFixedRisk, 2, 0, 0, steps(0, 104000, 3, 0)},
      {"fixed amount in units", kSizingFixedAmount, 20000, 0, 0, steps(2, 0, 0, 0)},
      {"Kelly in units, a minimum size", kSizingKelly, 4, 0, 0, steps(3, 0, 0, 4)},
      {"percent equity, fixed until an equity, a minimum size", kSizingPercentEquity, 9.7, 0, 0,
       steps(0, 103000, 2, 5)},
      {"fixed ratio in units, a minimum size", kSizingFixedRatio, 60, 2, 0.5, steps(2, 0, 0, 3, 9)},
      {"generalized ratio, fixed until an equity", kSizingGeneralizedRatio, 300, 0.6, 0, steps(0, 102500, 1, 0)},
      // Whole results and a delta of 1: a profit of k(k - 1)/2 makes the base of the square root
      // (2k - 1)^2 and the size exactly k, which a power a unit in the last place low truncates to
      // k - 1.
      {"generalized ratio, square roots of whole squares", kSizingGeneralizedRatio, 1, 0.5, 0, {}, -150, 200, {},
       tenths},
      // Whole results and a delta of 8: the base of the power is one more than the profit, so
      // the exponents 1 and 2 give whole sizes exactly at every even profit and 1.5 at the odd
      // squares, and every exponent at the starting equity (a base of 1): a power a unit in the
      // last place low truncates each to one unit less.
      {"generalized ratio at 0.3 by whole profits", kSizingGeneralizedRatio, 8, 0.3, 0, {}, -150, 200, {}, tenths},
      {"generalized ratio at 0.6 by whole profits", kSizingGeneralizedRatio, 8, 0.6, 0, {}, -150, 200, {}, tenths},
      {"generalized ratio at 0.9 by whole profits", kSizingGeneralizedRatio, 8, 0.9, 0, {}, -150, 200, {}, tenths},
      {"generalized ratio at 1 by whole profits", kSizingGeneralizedRatio, 8, 1, 0, {}, -150, 200, {}, tenths},
      {"generalized ratio at 1.5 by whole profits", kSizingGeneralizedRatio, 8, 1.5, 0, {}, -150, 200, {}, tenths},
      {"generalized ratio at 2 by whole profits", kSizingGeneralizedRatio, 8, 2, 0, maxSize(60), -150, 200, {}, tenths},
      // Exponents that take the lanes' short power: at 3, every even profit gives a whole size
      // (an odd base cubed), which a power below it truncates to a unit less; at 40 and a delta
      // of 0.01, powers from the starting equity up to beyond the largest double.
      {"generalized ratio at 3 by whole profits", kSizingGeneralizedRatio, 8, 3, 0, maxSize(700), -150, 200, {},
       tenths},
      {"generalized ratio at 40, powers beyond the doubles", kSizingGeneralizedRatio, 0.01, 40, 0, {}, -150, 200, {},
       tenths},
      {"none, a minimum size above the maximum", kSizingNone, 0, 0, 0, steps(0, 0, 0, 12, 9)},
      {"max drawdown in units, light work", kSizingMaxDrawdown, 50, 0, 0, steps(3, 101000, 5, 2), -150, 6000, true},
      // Each iteration reorders the trades as a copy's Randomize does: fixed trades back in their
      // places, prediction's draws with replacement into the last trades.
      {"fixed risk, fixed trades", kSizingFixedRisk, 2, 0, 0, {}, -150, 200, {}, fixedTrades({0, 3, 50, 51, 199})},
      {"fixed units, prediction", kSizingFixedUnits, 3, 0, 0, predict(70)},
      {"percent equity, prediction over fixed trades", kSizingPercentEquity, 10, 0, 0, predict(40), -150, 200, {},
       fixedTrades({2, 170, 171, 190})},
      {"fixed ratio, prediction, light work", kSizingFixedRatio, 60, 2, 0.5, predict(900), -150, 6000, true,
       fixedTrades({5500})},
      // Margins: futures margins that bind (about half the fixed-fraction size at the start,
      // less while other positions are open) and that do not.
      {"fixed risk, a futures margin that binds", kSizingFixedRisk, 2, 0, 0, futures(3100)},
      {"fixed units, a futures margin that does not bind", kSizingFixedUnits, 3, 0, 0, futures(500)},
      {"fixed units, a futures margin, ruin in some lanes", kSizingFixedUnits, 1, 0, 0,
       [&](Analysis& a) {
         futures(900)(a);
         a.m_startingEquity = 41900;
       },
       -3500},
      {"fixed ratio, a futures margin", kSizingFixedRatio, 60, 2, 0.5, futures(25000)},
      {"margin target, futures", kSizingMarginTarget, 40, 0, 0, futures(1500)},
      {"max possible, futures", kSizingMaxPossible, 0, 0, 0, futures(4000, 120)},
      {"max drawdown, a futures margin", kSizingMaxDrawdown, 50, 0, 0, futures(2000)},
      // Stocks take a margin of the entry price's percent, none without an entry price: at 100 %
      // a position of fixed fraction takes about half the equity.
      {"fixed risk, stocks at 100 %", kSizingFixedRisk, 2, 0, 0, stocks(100)},
      {"percent equity, stocks at 50 %", kSizingPercentEquity, 70, 0, 0, stocks(50)},
      {"percent equity, stocks at 50 %, light work", kSizingPercentEquity, 70, 0, 0, stocks(50), -150, 6000, true},
      {"generalized ratio, stocks at 100 %", kSizingGeneralizedRatio, 300, 0.6, 0,
       [&](Analysis& a) {
         stocks(100)(a);
         a.m_startingEquity = 4000;
       }},
      {"profit risk, stocks at 25 %", kSizingProfitRisk, 30, 2, 0, stocks(25)},
      {"margin target, stocks at 100 %", kSizingMarginTarget, 60, 0, 0, stocks(100, 0, 80)},
      {"margin target, stocks at 50 %", kSizingMarginTarget, 45, 0, 0, stocks(50, 0, 150)},
      {"max possible, stocks at 100 %", kSizingMaxPossible, 0, 0, 0, stocks(100, 0, 140)},
      {"max possible, stocks at 50 %", kSizingMaxPossible, 0, 0, 0, stocks(50, 0, 300)},
      {"max drawdown, stocks at 100 %", kSizingMaxDrawdown, 50, 0, 0, stocks(100)},
      // Near the ruin, the margin of the positions open leaves no size to some.
      {"fixed units, stocks at 100 %, ruin in some lanes", kSizingFixedUnits, 1, 0, 0,
       [&](Analysis& a) {
         stocks(100)(a);
         a.m_startingEquity = 41900;
       },
       -3500},
      // Stock costs per share, and per trade.
      {"fixed risk, stock costs a share", kSizingFixedRisk, 2, 0, 0, stocks(0, 0.013)},
      {"fixed risk, stocks at 100 %, costs a share", kSizingFixedRisk, 2, 0, 0, stocks(100, 0.013)},
      {"percent equity, stock costs a trade", kSizingPercentEquity, 90, 0, 0,
       [&](Analysis& a) {
         stocks(60, 1.7)(a);
         a.m_commissionPerTrade = a.m_slippagePerTrade = 1;
       }},
      {"fixed units, stock costs a share and the slippage a trade", kSizingFixedUnits, 7, 0, 0,
       [&](Analysis& a) {
         stocks(100, 0.3)(a);
         a.m_slippagePerTrade = 1;
         a.m_startingEquity = 15000;
       }},
      {"fixed units, stock results from prices with their slippage", kSizingFixedUnits, 9, 0, 0,
       [&](Analysis& a) {
         stocks(100, 0.21)(a);
         a.m_pricesIncludeSlippage = 1;
         a.m_startingEquity = 19000;
       },
       -150, 200, {}, fromPrices},
      // Margins with the steps after the method's size and with the trades reordered: the
      // margin's limit comes after the maximum size, then the whole units again (a binding limit
      // that is no whole number of units), and the margin methods' divisor of 0 (a stock trade
      // without an entry price) gives the maximum size before the steps, also where the target
      // is 0 (the product with its infinite inverse is not a number).
      {"fixed risk in units, a futures margin that binds", kSizingFixedRisk, 2, 0, 0,
       both(futures(3100), steps(7, 0, 0, 0))},
      {"fixed units in units, a minimum size, a futures margin, ruin in some lanes", kSizingFixedUnits, 1, 0, 0,
       [&](Analysis& a) {
         both(futures(900), steps(2, 0, 0, 3))(a);
         a.m_startingEquity = 41900;
       },
       -3500},
      {"percent equity, stocks at 50 %, fixed until an equity, a minimum size", kSizingPercentEquity, 70, 0, 0,
       both(stocks(50, 0.013), steps(0, 103000, 2, 5))},
      {"max drawdown, stocks at 100 %, in units", kSizingMaxDrawdown, 50, 0, 0, both(stocks(100), steps(3, 0, 0, 2))},
      // A target of 0: a size of 0 where the trade has a margin, the maximum size where it has none.
      {"margin target of 0, stocks at 50 %, in units, a minimum size", kSizingMarginTarget, 0, 0, 0,
       both(stocks(50), steps(2, 0, 0, 3, 40))},
      {"max possible, stocks at 50 %, a minimum size, prediction over fixed trades", kSizingMaxPossible, 0, 0, 0,
       both(both(stocks(50), steps(4, 0, 0, 6, 300)), predict(40)), -150, 200, {}, fixedTrades({2, 170, 171, 190})},
      {"margin target, futures in units, fixed trades, light work", kSizingMarginTarget, 40, 0, 0,
       both(futures(1500), steps(5, 101000, 10, 0)), -150, 6000, true, fixedTrades({7, 4000})},
      // Costs and flows among the trades: each lane books them at its own equity, holds the flows
      // out of its drawdowns and takes the costs into its gross profit and loss; the records take
      // no size, leave the sizing's state as it was, and take no margin.
      {"fixed risk, costs and flows", kSizingFixedRisk, 2, 0, 0, {}, -150, 200, {}, flows},
      {"fixed units, costs and flows", kSizingFixedUnits, 3, 0, 0, {}, -150, 200, {}, flows},
      {"fixed ratio, costs and flows", kSizingFixedRatio, 60, 2, 0.5, {}, -150, 200, {}, flows},
      {"generalized ratio, costs and flows", kSizingGeneralizedRatio, 300, 0.6, 0, {}, -150, 200, {}, flows},
      {"percent equity, fixed until an equity, a minimum size, costs and flows", kSizingPercentEquity, 9.7, 0, 0,
       steps(0, 103000, 2, 5), -150, 200, {}, flows},
      {"none, costs and flows", kSizingNone, 0, 0, 0, {}, -150, 200, {}, flows},
      {"fixed risk, costs and flows, light work", kSizingFixedRisk, 2, 0, 0, {}, -150, 6000, true,
       records({{6, kTradeCostFee, -25},
                {1700, kTradeAmountAddWithdraw, 5000},
                {3100, kTradePercentAddWithdraw, -4},
                {5990, kTradeAmountAddWithdraw, -20000}})},
      // A withdrawal that takes below zero the orders where it comes before an addition.
      {"fixed units, a withdrawal that ruins some lanes", kSizingFixedUnits, 3, 0, 0, {}, -150, 200, {},
       records({{6, kTradeCostFee, -25}, {50, kTradeAmountAddWithdraw, 60000}, {150, kTradeAmountAddWithdraw, -100000}})},
      {"fixed risk, a futures margin that binds, costs and flows", kSizingFixedRisk, 2, 0, 0, futures(3100), -150,
       200, {}, flows},
      {"fixed units in units, stocks at 50 %, costs a share, costs and flows", kSizingFixedUnits, 30, 0, 0,
       both(stocks(50, 0.013), steps(4, 0, 0, 0)), -150, 200, {}, flows},
      {"percent equity, stocks at 50 %, costs and flows, prediction", kSizingPercentEquity, 70, 0, 0,
       both(stocks(50), predict(60)), -150, 200, {}, flows},
      // A record without a result (and a trade without one) stops each lane at its entry: every
      // event after it is booked flat.
      {"fixed ratio, a fee without a result", kSizingFixedRatio, 60, 2, 0.5, {}, -150, 200, {},
       records({{17, kTradeAmountAddWithdraw, 5000}, {150, kTradeCostFee, std::nan("")}})},
      {"fixed risk, a futures margin, a trade without a result", kSizingFixedRisk, 2, 0, 0, futures(3100), -150, 200,
       {}, records({{31, kTradePercentAddWithdraw, -4}, {120, kTradeRegular, std::nan("")}})},
      // The equity-curve rule, each lane keeping the curve of its first pass without the rules
      // and the average over it: each kind of average, a stop on either side, sizes raised below
      // it and cut above it by a percent of the method's exact size.
      {"fixed risk, an equity stop below a simple average", kSizingFixedRisk, 2, 0, 0,
       curveRule(kMovingAverageSimple, 10, 1)},
      {"fixed units, an equity stop above a weighted average", kSizingFixedUnits, 4, 0, 0,
       curveRule(kMovingAverageWeighted, 7, 2)},
      {"percent equity, raised 37 % below an exponential average", kSizingPercentEquity, 9.7, 0, 0,
       curveRule(kMovingAverageExponential, 5, 0, 37)},
      {"fixed amount, cut 30 % above a triple exponential average", kSizingFixedAmount, 20000, 0, 0,
       curveRule(kMovingAverageTrix, 4, 0, 0, 30)},
      {"Kelly, raised and cut about a simple average of 3", kSizingKelly, 4, 0, 0,
       curveRule(kMovingAverageSimple, 3, 0, 45, 25)},
      // An average longer than the trades never exists, and the rule never acts; an exponential
      // one always does.
      {"fixed risk, a simple average longer than the trades", kSizingFixedRisk, 2, 0, 0,
       curveRule(kMovingAverageSimple, 500, 1)},
      {"fixed risk, an exponential average longer than the trades", kSizingFixedRisk, 2, 0, 0,
       curveRule(kMovingAverageExponential, 500, 0, 60, 40)},
      // The streak rules, each alone.
      {"fixed risk, positive dependency", kSizingFixedRisk, 2, 0, 0, streakRules(kRulePositiveDependency, 0)},
      {"fixed units, negative dependency", kSizingFixedUnits, 3, 0, 0, streakRules(kRuleNegativeDependency, 0)},
      {"fixed risk, two wins skip the next three", kSizingFixedRisk, 2, 0, 0,
       streakRules(kRuleSkipAfterWins, 0, skipAfterWins(2, 3))},
      {"percent equity, two losses skip the next two", kSizingPercentEquity, 10, 0, 0,
       streakRules(0, kRuleSkipAfterLosses, skipAfterLosses(2, 2))},
      {"fixed units, two units more after two wins", kSizingFixedUnits, 3, 0, 0,
       streakRules(kRuleUnitsAfterWins, 0, unitsAfter(2, 2, 0, 0, 0, 0))},
      {"fixed ratio, a unit less after a win", kSizingFixedRatio, 60, 2, 0.5,
       streakRules(kRuleUnitsAfterWins, 0, unitsAfter(1, 1, 1, 0, 0, 0))},
      {"profit risk, 35 % less after two wins", kSizingProfitRisk, 30, 2, 0,
       streakRules(kRulePercentAfterWins, 0, percentAfter(2, 35, 1, 0, 0, 0))},
      {"fixed amount, three units less after two losses", kSizingFixedAmount, 20000, 0, 0,
       streakRules(0, kRuleUnitsAfterLosses, unitsAfter(0, 0, 0, 2, 3, 1))},
      {"percent equity, 50 % more after a loss", kSizingPercentEquity, 9.7, 0, 0,
       streakRules(0, kRulePercentAfterLosses, percentAfter(0, 0, 0, 1, 50, 0))},
      {"fixed risk, units added after each loss", kSizingFixedRisk, 1, 0, 0,
       streakRules(0, kRuleAddUnitsAfterLosses, addAfterLosses(1, 2))},
      // A rule adds to the method's exact size, not to the product with an inverse: at the
      // starting equity a trade of unit risk 32/3 takes exactly 525 units at 5.6 %, and one
      // entered at 956 exactly 25 at 23.9 % of the equity, where the products lie a unit in the
      // last place below (the rule after no win acts on the first entries, whose streak is 0).
      // A percent is taken of the size, then over 100: 25 less 56 % is 11, and 10 by a factor
      // of 0.56.
      {"fixed risk of 5.6 %, two units more after no win", kSizingFixedRisk, 5.6, 0, 0,
       both(maxSize(5000), streakRules(kRuleUnitsAfterWins, 0, unitsAfter(0, 2, 0, 0, 0, 0)))},
      {"percent equity of 23.9 %, two units more after no win", kSizingPercentEquity, 23.9, 0, 0,
       streakRules(kRuleUnitsAfterWins, 0, unitsAfter(0, 2, 0, 0, 0, 0))},
      {"fixed units of 25, 56 % less after a loss", kSizingFixedUnits, 25, 0, 0,
       streakRules(0, kRulePercentAfterLosses, percentAfter(0, 0, 0, 1, 56, 1))},
      {"fixed units of 25, cut 56 % above an exponential average", kSizingFixedUnits, 25, 0, 0,
       curveRule(kMovingAverageExponential, 5, 0, 0, 56)},
      // Rules that skip every trade: in every lane (a run of 0 wins, which every streak ends,
      // the first entries' streak of 0 among them), and in the lanes whose trades reach a loss
      // early (every trade after it skipped).
      {"fixed risk, every trade skipped", kSizingFixedRisk, 2, 0, 0,
       streakRules(kRuleSkipAfterWins, 0, skipAfterWins(0, 1))},
      {"fixed units, every trade after the first loss skipped", kSizingFixedUnits, 2, 0, 0,
       streakRules(0, kRuleSkipAfterLosses, skipAfterLosses(1, 100000))},
      // With margins (the first pass books its own), with units of trading and the steps after
      // the size, on other methods, with ruin in some lanes, reordered trades and a light work.
      {"fixed risk, a futures margin that binds, raised below an average", kSizingFixedRisk, 2, 0, 0,
       both(futures(3100), curveRule(kMovingAverageSimple, 6, 0, 80))},
      {"percent equity, stocks at 50 %, more after a loss", kSizingPercentEquity, 70, 0, 0,
       both(stocks(50, 0.013), streakRules(0, kRulePercentAfterLosses, percentAfter(0, 0, 0, 1, 40, 0)))},
      {"fixed risk in units of 5, two units more after two wins", kSizingFixedRisk, 2, 0, 0,
       both(steps(5, 0, 0, 0), streakRules(kRuleUnitsAfterWins, 0, unitsAfter(2, 2, 0, 0, 0, 0)))},
      // At 100 % of the price a stock position takes most of the equity's margin, and the next
      // entries take what is left: the first pass's curve, without the rules, books its own.
      {"percent equity, stocks at 100 %, a stop above a simple average", kSizingPercentEquity, 70, 0, 0,
       both(stocks(100), curveRule(kMovingAverageSimple, 4, 2))},
      {"fixed units in units, units added after losses", kSizingFixedUnits, 1, 0, 0,
       both(steps(5, 0, 0, 0, 60), streakRules(0, kRuleAddUnitsAfterLosses, addAfterLosses(2, 1)))},
      {"fixed risk in units, a minimum size, an equity stop", kSizingFixedRisk, 1, 0, 0,
       both(steps(3, 0, 0, 4), curveRule(kMovingAverageWeighted, 5, 2))},
      {"max drawdown, stocks, fixed until an equity, cut after wins", kSizingMaxDrawdown, 50, 0, 0,
       both(both(stocks(100), steps(0, 103000, 2, 0)), streakRules(kRuleUnitsAfterWins, 0, unitsAfter(1, 1, 1, 0, 0, 0)))},
      {"generalized ratio, a stop below an exponential average", kSizingGeneralizedRatio, 300, 0.6, 0,
       curveRule(kMovingAverageExponential, 8, 1)},
      {"fixed units, ruin in some lanes, negative dependency", kSizingFixedUnits, 1, 0, 0,
       [&](Analysis& a) {
         a.m_startingEquity = 41900;
         streakRules(kRuleNegativeDependency, 0)(a);
       },
       -3500},
      // The first pass falls below zero in some lanes and stops there (its curve kept at that
      // equity), where the stop keeps the pass itself above zero.
      {"fixed units, ruin in some lanes, an equity stop below a simple average", kSizingFixedUnits, 1, 0, 0,
       [&](Analysis& a) {
         a.m_startingEquity = 41900;
         curveRule(kMovingAverageSimple, 3, 1)(a);
       },
       -3500},
      {"fixed risk, fixed trades, prediction, skip after losses", kSizingFixedRisk, 2, 0, 0,
       both(predict(60), streakRules(0, kRuleSkipAfterLosses, skipAfterLosses(1, 2))), -150, 200, {},
       fixedTrades({0, 3, 50, 190})},
      {"percent equity, light work, a weighted average and units after losses", kSizingPercentEquity, 10, 0, 0,
       both(curveRule(kMovingAverageWeighted, 40, 0, 20, 20),
            streakRules(0, kRuleUnitsAfterLosses, unitsAfter(0, 0, 0, 2, 5, 0))),
       -150, 6000, true},
      // The rules together: the curve's stop with skips after wins and units added after losses;
      // raised and cut about the average with percents after wins and units after losses; the
      // same rule in both slots, which applies twice.
      {"fixed risk, a stop, skips after wins, units added after losses", kSizingFixedRisk, 2, 0, 0,
       both(curveRule(kMovingAverageTrix, 6, 1),
            streakRules(kRuleSkipAfterWins, kRuleAddUnitsAfterLosses,
                        both(skipAfterWins(3, 1), addAfterLosses(1, 1))))},
      {"fixed ratio, raised and cut, percents after wins, units after losses", kSizingFixedRatio, 60, 2, 0.5,
       both(curveRule(kMovingAverageSimple, 4, 0, 50, 50),
            streakRules(kRulePercentAfterWins, kRuleUnitsAfterLosses,
                        both(percentAfter(1, 25, 0, 0, 0, 0), unitsAfter(0, 0, 0, 1, 2, 1))))},
      {"fixed units, units added after losses in both slots", kSizingFixedUnits, 2, 0, 0,
       streakRules(kRuleAddUnitsAfterLosses, kRuleAddUnitsAfterLosses, addAfterLosses(2, 1))},
      // The rules with costs and flows among the trades, each lane meeting them at its own
      // positions: a record is no trade to the rules (the streaks, the runs the skips look back
      // for and the units added stay as they were, and the curve's average takes no point of it,
      // its next point showing the equity the record moved), and the first pass books each flow
      // at its own equity.
      {"fixed risk, an equity stop below a simple average, costs and flows", kSizingFixedRisk, 2, 0, 0,
       curveRule(kMovingAverageSimple, 10, 1), -150, 200, {}, flows},
      {"fixed units, an equity stop above a weighted average, costs and flows", kSizingFixedUnits, 4, 0, 0,
       curveRule(kMovingAverageWeighted, 7, 2), -150, 200, {}, flows},
      {"percent equity, raised 37 % below an exponential average, costs and flows", kSizingPercentEquity, 9.7, 0, 0,
       curveRule(kMovingAverageExponential, 5, 0, 37), -150, 200, {}, flows},
      {"fixed amount, cut 30 % above a triple exponential average, percent flows", kSizingFixedAmount, 20000, 0, 0,
       curveRule(kMovingAverageTrix, 4, 0, 0, 30), -150, 200, {}, percentFlows},
      {"fixed risk, a futures margin, raised and cut about a simple average of 3, costs and flows", kSizingFixedRisk,
       2, 0, 0, both(futures(3100), curveRule(kMovingAverageSimple, 3, 0, 45, 25)), -150, 200, {}, flows},
      {"fixed risk, two wins skip the next three, costs and flows", kSizingFixedRisk, 2, 0, 0,
       streakRules(kRuleSkipAfterWins, 0, skipAfterWins(2, 3)), -150, 200, {}, flows},
      {"percent equity, two losses skip the next two, percent flows", kSizingPercentEquity, 10, 0, 0,
       streakRules(0, kRuleSkipAfterLosses, skipAfterLosses(2, 2)), -150, 200, {}, percentFlows},
      {"fixed units, negative dependency, fees", kSizingFixedUnits, 3, 0, 0, streakRules(kRuleNegativeDependency, 0),
       -150, 200, {}, fees},
      {"fixed risk, units added after losses, costs and flows", kSizingFixedRisk, 1, 0, 0,
       streakRules(0, kRuleAddUnitsAfterLosses, addAfterLosses(1, 2)), -150, 200, {}, flows},
      {"fixed ratio, a stop, percents after wins, units after losses, costs and flows", kSizingFixedRatio, 60, 2, 0.5,
       both(curveRule(kMovingAverageTrix, 6, 1),
            streakRules(kRulePercentAfterWins, kRuleUnitsAfterLosses,
                        both(percentAfter(1, 25, 0, 0, 0, 0), unitsAfter(0, 0, 0, 1, 2, 1)))),
       -150, 200, {}, flows},
      // Before the first exit the skips look back at position 0 alone, and pass over a fee there.
      {"fixed risk, a win skips the next trade, a fee held first", kSizingFixedRisk, 2, 0, 0,
       streakRules(kRuleSkipAfterWins, 0, skipAfterWins(0, 1)), -150, 200, {}, feeFirst},
      // A record without a result stops each lane at its entry, whatever its rules.
      {"fixed ratio, a unit less after a win, a fee without a result", kSizingFixedRatio, 60, 2, 0.5,
       streakRules(kRuleUnitsAfterWins, 0, unitsAfter(1, 1, 1, 0, 0, 0)), -150, 200, {},
       records({{17, kTradeAmountAddWithdraw, 5000}, {150, kTradeCostFee, std::nan("")}})},
      {"fixed units, a loss skips the next three, a trade without a result", kSizingFixedUnits, 2, 0, 0,
       streakRules(0, kRuleSkipAfterLosses, skipAfterLosses(1, 3)), -150, 200, {},
       records({{31, kTradePercentAddWithdraw, -4}, {120, kTradeRegular, std::nan("")}})},
      {"percent equity, light work, a weighted average, units after losses, costs and flows", kSizingPercentEquity,
       10, 0, 0,
       both(curveRule(kMovingAverageWeighted, 40, 0, 20, 20),
            streakRules(0, kRuleUnitsAfterLosses, unitsAfter(0, 0, 0, 2, 5, 0))),
       -150, 6000, true, flows},
      // With the equity-curve rule, a record without a result stops the rule's first pass, and
      // the pass then books the whole main pass flat: every lane meets it in its first pass and
      // is left to a worker copy.
      {"fixed risk, a stop below a simple average, a trade without a result", kSizingFixedRisk, 2, 0, 0,
       curveRule(kMovingAverageSimple, 10, 1), -150, 200, {},
       records({{31, kTradePercentAddWithdraw, -4}, {120, kTradeRegular, std::nan("")}}), false},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Trade> trades = Overlapping(c.trades, c.bigLoss);
    for (std::size_t i = 0; i < trades.size(); ++i) {
      Trade& t = trades[i];
      if (i % 11 != 5) t = WithEntry(t, 900 + 7.0 * static_cast<double>(i % 13));
      if (i % 13 != 7) t = WithAtr(t, 15 + static_cast<double>(i % 9));
      t.m_size = i % 4 == 2 ? 0 : 1 + static_cast<int>(i % 5);
    }
    if (c.records) c.records(trades);
    MarketSystem ms;
    Load(ms, trades, true);
    // The one-unit figures that Kelly, optimal f and the drawdown method read.
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    Analysis& a = ms.m_analysis;
    a.m_sizingMethod = c.method;
    a.SetMethodParams(c.p1, c.p2, c.p3);
    a.m_startingEquity = 100000;
    a.m_mcSamples = 203;
    AskEveryMonteCarloFigure(a);
    if (c.settings) c.settings(a);
    Pass(ms);
    MonteCarloOptions options;
    options.seed = 31;
    options.workers = 2;
    options.lightWork = c.lightWork;
    MonteCarloOptions alone = options;
    alone.sideBySide = false;
    const MonteCarloOutcome each = RunMonteCarlo(ms, alone);
    ASSERT_EQ(each.laneIterations, 0);
    OnEveryPath([&](SimdPath) {
      const MonteCarloOutcome side = RunMonteCarlo(ms, options);
      if (c.sideBySide)
        EXPECT_GT(side.laneIterations, 0);
      else
        EXPECT_EQ(side.laneIterations, 0);
      ExpectSameRun(each, side);
    });
  }
}

// A portfolio's run (three members under fixed risk, a cost among them) gives the scalar path's
// figures on every path.
TEST(MonteCarloOnEveryPath, PortfolioRunsGiveTheSameBits) {
  using porttest::Day;
  using porttest::DatedMember;
  for (const int samples : {64, 400}) {
    SCOPED_TRACE(samples);
    Portfolio pf;
    porttest::Build(pf,
                    {DatedMember({Day(120, 0, 3), Day(-80, 2, 6), Day(45, 5, 9), Day(-30, 8, 12), Day(200, 11, 15)}),
                     DatedMember({Day(-60, 1, 4), Day(90, 4, 7), OfType(Day(-15, 5, 5), kTradeCostFee),
                                  Day(-150, 6, 10), Day(75, 9, 14)}),
                     DatedMember({Day(30, 3, 5), Day(-45, 7, 11), Day(130, 10, 13), Day(-20, 12, 16)})},
                    2000);
    for (std::size_t i = 0; i < pf.m_members.size(); ++i) {
      pf.m_memberMethod[i] = kSizingFixedRisk;
      pf.m_memberSizing[i].m_userParam1[kSizingFixedRisk] = 10;
      pf.m_members[i].m_analysis.m_maxSize = 1000;
      for (Trade& t : pf.m_members[i].m_sequence.m_trades.Edit()) {
        t.m_risk = 50;
        t.m_hasRisk = 1;
      }
    }
    Analysis& a = pf.m_combined.m_analysis;
    a.m_mcSamples = samples;
    a.m_mcConfidence = 90;
    a.m_mcFallTestOn = 1;
    a.m_mcFallPercent = 5;
    a.m_mcFallTrades = 4;
    ASSERT_EQ(porttest::Pass(pf), kPassDone);
    MonteCarloOptions options;
    options.seed = 77;
    options.workers = 2;
    std::optional<MonteCarloOutcome> scalar;
    OnEveryPath([&](SimdPath) {
      const MonteCarloOutcome out = RunPortMonteCarlo(pf, options);
      if (!scalar)
        scalar = out;
      else
        ExpectSameRun(*scalar, out);
    });
  }
}

// The merge's scan of a position's values against three bands, eight at a time on each path and
// the rest two at a time, counts, gathers (in their order) and notes what the plain scan of
// every value does: values in and around the bands, on their edges, zeros of both signs,
// infinities, NaNs, bands that fill up, and counts that are not a multiple of eight. Values
// lie in groups of eight a block apart, as in the store.
TEST(MonteCarloOnEveryPath, BandScanReadsWhatThePlainScanReads) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    int count;
    int capacity;
    std::vector<double> special;  // placed at the start of the values
  };
  const Case cases[] = {
      {"spread", 1000, 400, {}},
      {"band edges and zeros", 203, 100, {-1.0, 1.0, 2.0, 3.5, 0.0, -0.0, 7.25, 9.0, 2.0, 3.5}},
      {"infinities", 77, 60, {inf, -inf, inf, 3.0}},
      {"not a number", 300, 120, {5.0, nan, 3.0}},
      {"bands fill up", 500, 12, {}},
  };
  const double low[3] = {-1.0, 2.0, 3.5};
  const double high[3] = {1.0, 3.5, 9.0};
  constexpr std::size_t kGroup = montecarlomerge::BandScan::kGroup;
  constexpr std::size_t kStride = 5 * kGroup;  // a block apart
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RandomSource rng(11);
    std::vector<double> values(static_cast<std::size_t>(c.count));
    for (double& v : values) v = -4 + 16 * rng.uniformReal();
    std::copy(c.special.begin(), c.special.end(), values.begin());
    std::vector<double> laid((values.size() / kGroup + 1) * kStride, 1e300);
    for (std::size_t i = 0; i < values.size(); ++i) laid[i / kGroup * kStride + i % kGroup] = values[i];

    const auto scan = [&](bool wide, std::vector<double>& parts) {
      parts.assign(3 * static_cast<std::size_t>(c.capacity) + kGroup, 0.0);
      montecarlomerge::BandScan s{low,
                                  high,
                                  {parts.data(), parts.data() + c.capacity, parts.data() + 2 * c.capacity},
                                  c.capacity,
                                  kStride};
      const int from = wide ? s.ScanWide(laid.data(), c.count) : 0;
      s.ScanNarrow(laid.data(), from, c.count);
      return s;
    };
    std::vector<double> plainParts;
    const montecarlomerge::BandScan plain = scan(false, plainParts);
    OnEveryPath([&](SimdPath) {
      std::vector<double> wideParts;
      const montecarlomerge::BandScan wide = scan(true, wideParts);
      EXPECT_EQ(wide.odd, plain.odd);
      EXPECT_EQ(wide.full, plain.full);
      // The read fails on a full band or a NaN: what the scans counted past the one, or of the
      // other, is not read.
      if (plain.full || plain.odd) return;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(wide.below[k], plain.below[k]) << k;
        ASSERT_EQ(wide.used[k], plain.used[k]) << k;
        const auto band = [&](const std::vector<double>& parts) {
          const auto first = parts.begin() + static_cast<std::ptrdiff_t>(k) * c.capacity;
          return std::vector<double>(first, first + plain.used[k]);
        };
        EXPECT_TRUE(SameBits(band(wideParts), band(plainParts))) << k;
      }
    });
  }
}
