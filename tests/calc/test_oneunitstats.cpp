#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "calc/calcfixture.h"
#include "engine/calc/samplestats.h"

using namespace calctest;

namespace {

// Ralph Vince, Portfolio Management Formulas (1990), chapter 1: the nine-trade example whose
// optimal f he gives as .24 (TWR 1.0956) on a search in steps of .01. The exact maximum of the
// TWR lies at f = 0.2367.
const std::vector<double> kVinceTrades = {9, 18, 7, 1, 10, -5, -3, -17, -7};

void LoadValues(MarketSystem& ms, const std::vector<double>& pls) {
  std::vector<Trade> trades;
  trades.reserve(pls.size());
  for (double pl : pls) trades.push_back(PlTrade(pl));
  Load(ms, trades);
}

}  // namespace

TEST(KellyAndOptimalF, VinceNineTrades) {
  MarketSystem ms;
  LoadValues(ms, kVinceTrades);
  ms.m_analysis.m_sizingMethod = kSizingFixedRisk;
  ms.CalcKellyAndOptimalF();
  // Kelly: average win 9, average loss 8, R = 1.125, p = 5/9:
  // ((2.125 x 5/9) - 1) x 100 / 1.125 = 16.04938..., truncated to four decimals.
  EXPECT_DOUBLE_EQ(ms.m_analysis.m_kellyF, 16.0493);
  EXPECT_NEAR(ms.m_analysis.m_optimalF, 23.67, 0.05);
  EXPECT_EQ(ms.m_analysis.m_sizingMethod, kSizingFixedRisk);  // restored
  // The one-unit curve falls from 45 to 13.
  EXPECT_EQ(ms.m_oneUnit.maxDrawdown, 32);
}

TEST(KellyAndOptimalF, OptimalFStaysRightOnALongList) {
  // 99,999 trades: the terminal wealth relative itself overflows a double long before the end
  // (1.0957 to the 11,111th power), but its maximum lies at the same f as for nine trades.
  std::vector<double> pls;
  for (int i = 0; i < 11111; ++i) pls.insert(pls.end(), kVinceTrades.begin(), kVinceTrades.end());
  MarketSystem ms;
  LoadValues(ms, pls);
  const OneUnitFigures f = ms.MeasureOneUnit();
  EXPECT_NEAR(f.optimalFPct, 23.67, 0.05);
  EXPECT_DOUBLE_EQ(f.kellyPct, 16.0493);

  // And on a list of losers only (the product underflows to 0 for every f), f goes to 0.
  MarketSystem losers;
  LoadValues(losers, std::vector<double>(100000, -3));
  EXPECT_LT(losers.MeasureOneUnit().optimalFPct, 0.1);
}

TEST(KellyAndOptimalF, EdgeLists) {
  struct EdgeCase {
    const char* name;
    std::vector<double> pls;
    double kelly;
    double optimalF;
  };
  const EdgeCase cases[] = {
      {"no trades", {}, 0, 0},
      // B = 0 gives R = 100: K = (101 x 1 - 1) x 100 / 100.
      {"only winners", {5, 10, 1}, 100, 100},
      // R = 0/B = 0: K = 0; the search moves towards f = 0.
      {"no winners", {-5, -10}, 0, 0},
      // R = 0.5, p = 1/3: K = (1.5/3 - 1) x 100 / 0.5 = -100.
      {"a losing system", {1, -2, -2}, -100, 0},
  };
  for (const EdgeCase& c : cases) {
    MarketSystem ms;
    LoadValues(ms, c.pls);
    const OneUnitFigures f = ms.MeasureOneUnit();
    EXPECT_DOUBLE_EQ(f.kellyPct, c.kelly) << c.name;
    EXPECT_NEAR(f.optimalFPct, c.optimalF, 0.1) << c.name;
    ms.CalcKellyAndOptimalF();
    EXPECT_DOUBLE_EQ(ms.m_analysis.m_kellyF, std::fabs(c.kelly)) << c.name;  // stored as magnitude
  }
}

TEST(KellyAndOptimalF, CostsMoveTheCurveAndFlowsMoveNothing) {
  MarketSystem ms;
  Load(ms, {PlTrade(10), OfType(PlTrade(-30), kTradeCostFee), PlTrade(10),
            OfType(PlTrade(-1000), kTradeAmountAddWithdraw), OfType(PlTrade(-50), kTradePercentAddWithdraw)});
  const OneUnitFigures f = ms.MeasureOneUnit();
  EXPECT_EQ(f.maxDrawdown, 30);
  EXPECT_EQ(f.kellyPct, 100);  // the regular trades only win
  EXPECT_EQ(f.optimalFPct, 100);

  // Trading costs count in the one-unit result, spread over the stated size.
  MarketSystem costly;
  Load(costly, {PlTrade(100, 2), PlTrade(-60, 3)});
  costly.m_analysis.m_futuresCommission = 5;
  costly.m_analysis.m_futuresSlippage = 5;
  // One-unit net results 40 and -30: R = 40/30, p = 1/2, K = 12.5 (truncated to four
  // decimals after rounding, so 12.4999 or 12.5).
  EXPECT_NEAR(costly.MeasureOneUnit().kellyPct, 12.5, 2e-4);
}

TEST(LargestLoss, OneUnitOfRegularTrades) {
  MarketSystem ms;
  Load(ms, {PlTrade(-100, 2), PlTrade(-30), OfType(PlTrade(-900), kTradeCostFee), PlTrade(400)});
  ms.CalcLargestLoss();
  EXPECT_EQ(ms.m_oneUnit.largestLoss, 50);
  ms.m_analysis.m_tradeInUnits = 1;
  ms.m_analysis.m_unitSize = 10;
  ms.CalcLargestLoss();
  EXPECT_EQ(ms.m_oneUnit.largestLoss, 500);

  MarketSystem winners;
  LoadPl(winners, {10, 20});
  winners.m_oneUnit.largestLoss = 7;
  winners.CalcLargestLoss();
  EXPECT_EQ(winners.m_oneUnit.largestLoss, 0);
}

TEST(DefaultStartingEquity, MarginPlusDrawdownTimesTheLargestSize) {
  MarketSystem ms;
  Load(ms, {PlTrade(100, 2), PlTrade(-50, 1)});
  ms.m_analysis.m_futuresMargin = 2000;
  ms.m_oneUnit.maxDrawdown = 3000;
  ms.SetDefaultStartingEquity();
  EXPECT_EQ(ms.m_analysis.m_startingEquity, 10000);
  ms.SetDefaultStartingEquity();  // a positive equity is left alone
  EXPECT_EQ(ms.m_analysis.m_startingEquity, 10000);

  MarketSystem stocks;
  Load(stocks, {WithEntry(PlTrade(100), 40.2), WithEntry(PlTrade(-50), 12)});
  stocks.m_analysis.m_vehicle = 1;
  stocks.m_analysis.m_stockMarginPct = 50;
  stocks.m_analysis.m_defaultSize = 100;
  stocks.m_oneUnit.maxDrawdown = 1.5;
  stocks.SetDefaultStartingEquity();
  EXPECT_EQ(stocks.m_analysis.m_startingEquity, 2160);  // ceil((20.1 + 1.5) x 100)

  // A drawdown from 256.10 down to 164.70 is 91.40 plus noise in a double; 500 units of it are
  // 45,700 and not a dollar more.
  MarketSystem noisy;
  Load(noisy, {PlTrade(100, 500)});
  noisy.m_oneUnit.maxDrawdown = 256.1 - 164.7;
  ASSERT_GT(noisy.m_oneUnit.maxDrawdown * 500, 45700.0);
  noisy.SetDefaultStartingEquity();
  EXPECT_EQ(noisy.m_analysis.m_startingEquity, 45700);
  noisy.m_analysis.m_startingEquity = 0;
  noisy.m_oneUnit.maxDrawdown = 91.40002;  // a real cent more still rounds up
  noisy.SetDefaultStartingEquity();
  EXPECT_EQ(noisy.m_analysis.m_startingEquity, 45701);

  MarketSystem empty;
  empty.SetDefaultStartingEquity();
  EXPECT_EQ(empty.m_analysis.m_startingEquity, 0);
}

TEST(RiskOfRuin, FormulaAndItsLimits) {
  MarketSystem ms;
  LoadPl(ms, {200, -100});
  ms.m_analysis.m_startingEquity = 1000;
  // a = 0.2, c = 0.1, p = 0.5: Z = 0.05, sd = sqrt(0.025), P = 0.65811;
  // 100 x ((1 - P) / P)^(1 / sd) = 1.58918 percent.
  EXPECT_NEAR(ms.CalcRiskOfRuin(), 1.5891781667, 1e-8);

  ms.m_analysis.m_startingEquity = 0;
  EXPECT_EQ(ms.CalcRiskOfRuin(), 100);

  MarketSystem flat;
  LoadPl(flat, {0, 0, 0});
  flat.m_analysis.m_startingEquity = 1000;
  EXPECT_EQ(flat.CalcRiskOfRuin(), 100);

  // A losing system's formula gives more than 100 percent; a probability cannot.
  MarketSystem losing;
  LoadPl(losing, {100, -300, -300});
  losing.m_analysis.m_startingEquity = 1000;
  EXPECT_EQ(losing.CalcRiskOfRuin(), 100);

  MarketSystem winning;
  LoadPl(winning, {100, 100});
  winning.m_analysis.m_startingEquity = 1000;
  EXPECT_NEAR(winning.CalcRiskOfRuin(), 0, 1e-9);
}

TEST(RiskOfRuin, DeviationSquaresBeforeWeighting) {
  // sd = sqrt(p x a^2 + (1 - p) x c^2) with p = 1/3, a = 0.03, c = 0.013: here (p x a) x a
  // differs from p x (a x a) in the last bit, and the result follows it.
  MarketSystem ms;
  LoadPl(ms, {30, -13, -13});
  ms.m_analysis.m_startingEquity = 1000;
  const double p = 1.0 / 3, a = 30 / 1000.0, c = 13 / 1000.0;
  const double z = a * p - c * (1 - p);
  const double sd = std::sqrt(p * (a * a) + (1 - p) * (c * c));
  const double edge = (z / sd + 1) * 0.5;
  ASSERT_NE(sd, std::sqrt(p * a * a + (1 - p) * c * c));
  EXPECT_EQ(ms.CalcRiskOfRuin(), 100 * std::pow((1 - edge) / edge, 1 / sd));
}

TEST(MeanAndStandardDeviation, SampleFormulas) {
  const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
  EXPECT_EQ(Mean(values, 8), 5);
  EXPECT_DOUBLE_EQ(StandardDeviation(values, 8), std::sqrt(32.0 / 7));
  EXPECT_EQ(Mean(values, 0), 0);
  EXPECT_EQ(StandardDeviation(values, 1), 0);
}
