// Performance statistics of all, long and short trades, checked against figures worked out by
// hand from small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "calc/statsfixture.h"

using statstest::Day;
using statstest::Fill;
using statstest::Pos;
using statstest::Results;

namespace {

constexpr double kTol = 1e-9;

// Eight undated positions, starting at 10000 (stocks, so the position value is price x size):
//   0 long  size 2  +500  risk -200  margin 1000  entry price 50
//   1 short size 1  -300  risk -150  margin  500  entry price 100
//   2 long  size 0     0  (regular, not sized)
//   3 cost  size 0   -50
//   4 short size 3     0  risk -300  margin 1500  (a zero result is a loss)
//   5 addition     +1000
//   6 long  size 1  +200  no risk    margin  500
//   7 long  size 2  -400  risk -400  margin  800
// Equity: 10000 10500 10200 10200 10150 10150 11150 11350 10950.
std::vector<Pos> MixedPositions() {
  std::vector<Pos> p(8);
  p[0] = {500, 2, kTradeRegular, 1, -200, 1000, 50};
  p[1] = {-300, 1, kTradeRegular, -1, -150, 500, 100};
  p[2] = {0, 0, kTradeRegular, 1};
  p[3] = {-50, 0, kTradeCostFee, 0};
  p[4] = {0, 3, kTradeRegular, -1, -300, 1500};
  p[5] = {1000, 0, kTradeAmountAddWithdraw, 0};
  p[6] = {200, 1, kTradeRegular, 1, 0, 500};
  p[7] = {-400, 2, kTradeRegular, 1, -400, 800};
  return p;
}

class MixedFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Fill(ms, 10000, MixedPositions());
    ms.m_analysis.m_vehicle = 1;
    ms.CalcPerfStats(1);
  }
  MarketSystem ms;
  const PerfStats& all() const { return ms.m_analysis.m_statsAll; }
  const PerfStats& lng() const { return ms.m_analysis.m_statsLong; }
  const PerfStats& sht() const { return ms.m_analysis.m_statsShort; }
};

// Percent returns of the sized positions, each on the equity before it.
const double q0 = 5.0, q1 = -300 * 100 / 10500.0, q4 = 0.0, q6 = 200 * 100 / 11150.0,
             q7 = -400 * 100 / 11350.0;

TEST_F(MixedFixture, MoneyCountsAndLargestTradesOfAllTrades) {
  const PerfStats& s = all();
  EXPECT_EQ(s.m_totalTrades, 6);  // regular positions, sized or not
  EXPECT_EQ(s.m_winCount, 2);
  EXPECT_EQ(s.m_lossCount, 3);  // the sized zero result counts as a loss
  EXPECT_DOUBLE_EQ(s.m_grossProfit, 700);     // the addition is no profit
  EXPECT_DOUBLE_EQ(s.m_grossLoss, -750);      // the unsized cost is a loss
  EXPECT_DOUBLE_EQ(s.m_netProfit, -50);
  EXPECT_DOUBLE_EQ(s.m_additions, 1000);
  EXPECT_DOUBLE_EQ(s.m_withdrawals, 0);
  EXPECT_NEAR(s.m_profitFactor, 700.0 / 750.0, kTol);
  EXPECT_DOUBLE_EQ(s.m_percentProfitable, 40);
  EXPECT_DOUBLE_EQ(s.m_returnPct, -0.5);
  EXPECT_DOUBLE_EQ(s.m_highestEquity, 11350);
  EXPECT_DOUBLE_EQ(s.m_lowestEquity, 10000);
  EXPECT_DOUBLE_EQ(s.m_finalEquity, 10950);  // the addition raises it

  EXPECT_DOUBLE_EQ(s.m_largestWin, 500);
  EXPECT_DOUBLE_EQ(s.m_largestWinPctOfEquity, 5);
  EXPECT_DOUBLE_EQ(s.m_largestWinPct, 5);
  EXPECT_DOUBLE_EQ(s.m_largestWinPctValue, 500);
  EXPECT_DOUBLE_EQ(s.m_largestLoss, -400);
  EXPECT_NEAR(s.m_largestLossPctOfEquity, q7, kTol);
  EXPECT_NEAR(s.m_largestLossPct, q7, kTol);
  EXPECT_DOUBLE_EQ(s.m_largestLossPctValue, -400);
}

TEST_F(MixedFixture, AveragesRatiosAndDeviationsOfAllTrades) {
  const PerfStats& s = all();
  EXPECT_DOUBLE_EQ(s.m_averageWin, 350);
  EXPECT_NEAR(s.m_averageWinPct, (q0 + q6) / 2, kTol);
  EXPECT_NEAR(s.m_averageLoss, -700.0 / 3, kTol);
  EXPECT_NEAR(s.m_averageLossPct, (q1 + q4 + q7) / 3, kTol);
  EXPECT_NEAR(s.m_winLossRatio, 1.5, kTol);
  EXPECT_NEAR(s.m_winLossRatioPct, ((q0 + q6) / 2) / std::fabs((q1 + q4 + q7) / 3), kTol);
  EXPECT_NEAR(s.m_averageTrade, 0, kTol);
  EXPECT_NEAR(s.m_averageTradePct, (q0 + q1 + q4 + q6 + q7) / 5, kTol);
  // Sample deviation of 500, -300, 0, 200, -400: sqrt(540000 / 4).
  EXPECT_NEAR(s.m_tradeStdDev, std::sqrt(135000.0), 1e-9);
  const double qs[] = {q0, q1, q4, q6, q7};
  const double qMean = (q0 + q1 + q4 + q6 + q7) / 5;
  double qSquares = 0;
  for (double q : qs) qSquares += (q - qMean) * (q - qMean);
  EXPECT_NEAR(s.m_tradeStdDevPct, std::sqrt(qSquares / 4), kTol);
  EXPECT_NEAR(s.m_modifiedSharpe, qMean / std::sqrt(qSquares / 4), kTol);
  // ((W - sqrt W) x average win) / ((L + sqrt L) x |average loss|)
  EXPECT_NEAR(s.m_pessimisticReturnRatio,
              ((2 - std::sqrt(2.0)) * 350) / ((3 + std::sqrt(3.0)) * (700.0 / 3)), kTol);
  EXPECT_EQ(s.m_maxConsecutiveWins, 1);
  EXPECT_EQ(s.m_maxConsecutiveLosses, 1);  // the zero return breaks the loss run
  EXPECT_EQ(s.m_maxSize, 3);
  EXPECT_EQ(s.m_minSize, 1);
  EXPECT_EQ(s.m_averageSize, 1);  // 9 / 5 in whole units
  EXPECT_DOUBLE_EQ(s.m_riskOfRuin, ms.CalcRiskOfRuin());
}

TEST_F(MixedFixture, RiskMarginLeverageAndRMultiples) {
  const PerfStats& s = all();
  EXPECT_DOUBLE_EQ(s.m_averageRisk, 1050.0 / 5);
  EXPECT_NEAR(s.m_averageRiskPct,
              (2 + 150 * 100 / 10500.0 + 300 * 100 / 10150.0 + 0 + 400 * 100 / 11350.0) / 5, kTol);
  EXPECT_DOUBLE_EQ(s.m_averageMargin, 4300.0 / 5);
  EXPECT_NEAR(s.m_averageMarginPct,
              (10 + 500 * 100 / 10500.0 + 1500 * 100 / 10150.0 + 500 * 100 / 11150.0 +
               800 * 100 / 11350.0) / 5,
              kTol);
  EXPECT_NEAR(s.m_maxMarginPct, 1500 * 100 / 10150.0, kTol);
  EXPECT_DOUBLE_EQ(s.m_maxMarginValue, 1500);
  EXPECT_NEAR(s.m_averageLeverage, (50 * 2 / 10000.0 + 100 * 1 / 10500.0) / 5, kTol);
  // R-multiples 2.5, -2, 0, (no risk: 0), -1.
  EXPECT_NEAR(s.m_averageRMultiple, -0.1, kTol);
  EXPECT_NEAR(s.m_averageRMultipleWins, 2.5 / 2, kTol);
  EXPECT_NEAR(s.m_averageRMultipleLosses, 3.0 / 3, kTol);
  EXPECT_NEAR(s.m_rMultipleStdDev, std::sqrt(11.2 / 4), kTol);
}

TEST_F(MixedFixture, DrawdownsOfAllTrades) {
  const PerfStats& s = all();
  // Peak 10500 after the first trade; the addition of 1000 is held out until the peak is
  // reached again, so the last point stands 550 below it.
  const std::vector<double> expected = {0, 0, 300, 300, 350, 350, 350, 150, 550};
  for (std::size_t j = 0; j < expected.size(); ++j) EXPECT_NEAR(ms.Curve().drawdown[j], expected[j], kTol) << j;
  EXPECT_NEAR(ms.Curve().drawdownPct[4], 350 * 100 / 10500.0, kTol);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdown, 550);
  EXPECT_EQ(s.m_maxDrawdownTrade, 8);
  EXPECT_NEAR(s.m_maxDrawdownPct, 550 * 100 / 10500.0, kTol);
  EXPECT_EQ(s.m_drawdownCount, 1);  // open at the end, still counted
  EXPECT_EQ(s.m_maxDrawdownTrades, 4);  // sized positions 1, 4, 6, 7
  EXPECT_EQ(s.m_averageDrawdownTrades, 4);
  EXPECT_DOUBLE_EQ(s.m_averageDrawdown, 550);
  EXPECT_NEAR(s.m_averageDrawdownPct, 550 * 100 / 10500.0, kTol);
  EXPECT_NEAR(s.m_maxDrawdownPctOfPeak, 550 * 100 / 10500.0, kTol);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdownPctValue, 550);
  EXPECT_EQ(s.m_maxDrawdownPctTrade, 8);
  EXPECT_EQ(s.m_maxDrawdownPctTrades, 4);
  EXPECT_DOUBLE_EQ(s.m_returnDrawdownRatio, 0);  // a negative return
}

TEST_F(MixedFixture, LongAndShortRecords) {
  const PerfStats& l = lng();
  EXPECT_EQ(l.m_hasTrades, 1);
  EXPECT_EQ(l.m_totalTrades, 4);  // regular long positions, the unsized one included
  EXPECT_EQ(l.m_winCount, 2);
  EXPECT_EQ(l.m_lossCount, 1);
  EXPECT_DOUBLE_EQ(l.m_grossProfit, 700);
  EXPECT_DOUBLE_EQ(l.m_grossLoss, -400);
  EXPECT_DOUBLE_EQ(l.m_netProfit, 300);
  EXPECT_DOUBLE_EQ(l.m_profitFactor, 1.75);
  EXPECT_DOUBLE_EQ(l.m_returnPct, 3);
  EXPECT_NEAR(l.m_percentProfitable, 200.0 / 3, kTol);
  EXPECT_NEAR(l.m_averageTrade, 100, kTol);
  EXPECT_NEAR(l.m_averageTradePct, (q0 + q6 + q7) / 3, kTol);  // returns on the whole account
  EXPECT_EQ(l.m_maxConsecutiveWins, 2);
  EXPECT_EQ(l.m_averageSize, 1);
  EXPECT_EQ(l.m_minSize, 1);
  // The long equity 10000, 10500, 10700, 10300: one open episode of 400.
  EXPECT_DOUBLE_EQ(l.m_maxDrawdown, 400);
  EXPECT_NEAR(l.m_maxDrawdownPct, 400 * 100 / 10700.0, kTol);
  EXPECT_EQ(l.m_maxDrawdownTrade, 8);  // numbered by the overall position
  EXPECT_EQ(l.m_drawdownCount, 1);
  EXPECT_NEAR(l.m_returnDrawdownRatio, 3 / (400 * 100 / 10700.0), kTol);
  // Fields the direction records never fill.
  EXPECT_EQ(l.m_highestEquity, 0);
  EXPECT_EQ(l.m_finalEquity, 0);
  EXPECT_EQ(l.m_averageRisk, 0);
  EXPECT_EQ(l.m_riskOfRuin, 0);

  const PerfStats& s = sht();
  EXPECT_EQ(s.m_totalTrades, 2);
  EXPECT_EQ(s.m_winCount, 0);
  EXPECT_EQ(s.m_lossCount, 2);
  EXPECT_DOUBLE_EQ(s.m_grossLoss, -300);
  EXPECT_DOUBLE_EQ(s.m_profitFactor, 0);
  EXPECT_DOUBLE_EQ(s.m_averageLoss, -150);
  EXPECT_DOUBLE_EQ(s.m_pessimisticReturnRatio, 0);
  EXPECT_EQ(s.m_maxSize, 3);
  EXPECT_EQ(s.m_minSize, 1);
  EXPECT_EQ(s.m_averageSize, 2);
  EXPECT_DOUBLE_EQ(s.m_returnPct, -3);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdown, 300);
  EXPECT_NEAR(s.m_modifiedSharpe, -1 / std::sqrt(2.0), 1e-12);  // mean / deviation of q1, 0
}

TEST_F(MixedFixture, RemainingFiguresOfTheLongAndShortRecords) {
  // Long sized: +500 (q0, size 2), +200 (q6, size 1), -400 (q7, size 2); long equity
  // 10000, 10500, 10700, 10300. Short sized: -300 (q1, size 1), 0 (size 3); short equity
  // 10000, 9700, 9700.
  const PerfStats& l = lng();
  const PerfStats& s = sht();
  const double longMeanPct = (q0 + q6 + q7) / 3;
  const double longDevPct =
      std::sqrt(((q0 - longMeanPct) * (q0 - longMeanPct) + (q6 - longMeanPct) * (q6 - longMeanPct) +
                 (q7 - longMeanPct) * (q7 - longMeanPct)) / 2);
  const struct {
    const char* what;
    double actual, expected;
  } cases[] = {
      {"long largest win", l.m_largestWin, 500},
      {"long largest win pct of equity", l.m_largestWinPctOfEquity, q0},
      {"long largest win pct", l.m_largestWinPct, q0},
      {"long largest win pct value", l.m_largestWinPctValue, 500},
      {"long largest loss", l.m_largestLoss, -400},
      {"long largest loss pct of equity", l.m_largestLossPctOfEquity, q7},
      {"long largest loss pct", l.m_largestLossPct, q7},
      {"long largest loss pct value", l.m_largestLossPctValue, -400},
      {"long average win", l.m_averageWin, 350},
      {"long average win pct", l.m_averageWinPct, (q0 + q6) / 2},
      {"long average loss", l.m_averageLoss, -400},
      {"long average loss pct", l.m_averageLossPct, q7},
      {"long win/loss ratio", l.m_winLossRatio, 350.0 / 400},
      {"long win/loss ratio pct", l.m_winLossRatioPct, ((q0 + q6) / 2) / -q7},
      {"long pessimistic return ratio", l.m_pessimisticReturnRatio,
       ((2 - std::sqrt(2.0)) * 350) / ((1 + 1) * 400.0)},
      {"long max consecutive losses", static_cast<double>(l.m_maxConsecutiveLosses), 1},
      {"long max size", static_cast<double>(l.m_maxSize), 2},
      {"long trade deviation", l.m_tradeStdDev, std::sqrt(420000.0 / 2)},
      {"long trade deviation pct", l.m_tradeStdDevPct, longDevPct},
      {"long modified Sharpe", l.m_modifiedSharpe, longMeanPct / longDevPct},
      {"long average drawdown", l.m_averageDrawdown, 400},
      {"long average drawdown pct", l.m_averageDrawdownPct, 400 * 100 / 10700.0},
      {"long max drawdown pct of peak", l.m_maxDrawdownPctOfPeak, 400 * 100 / 10700.0},
      {"long max drawdown pct value", l.m_maxDrawdownPctValue, 400},
      {"long max drawdown pct trade", static_cast<double>(l.m_maxDrawdownPctTrade), 8},
      {"long max drawdown trades", static_cast<double>(l.m_maxDrawdownTrades), 1},
      {"long average drawdown trades", static_cast<double>(l.m_averageDrawdownTrades), 1},

      {"short has trades", static_cast<double>(s.m_hasTrades), 1},
      {"short gross profit", s.m_grossProfit, 0},
      {"short net profit", s.m_netProfit, -300},
      {"short percent profitable", s.m_percentProfitable, 0},
      {"short largest win", s.m_largestWin, 0},
      {"short largest loss", s.m_largestLoss, -300},
      {"short largest loss pct of equity", s.m_largestLossPctOfEquity, q1},
      {"short largest loss pct", s.m_largestLossPct, q1},
      {"short largest loss pct value", s.m_largestLossPctValue, -300},
      {"short average loss pct", s.m_averageLossPct, q1 / 2},
      {"short win/loss ratio", s.m_winLossRatio, 0},
      {"short win/loss ratio pct", s.m_winLossRatioPct, 0},
      {"short max consecutive wins", static_cast<double>(s.m_maxConsecutiveWins), 0},
      {"short max consecutive losses", static_cast<double>(s.m_maxConsecutiveLosses), 1},
      {"short average trade", s.m_averageTrade, -150},
      {"short average trade pct", s.m_averageTradePct, q1 / 2},
      {"short trade deviation", s.m_tradeStdDev, std::sqrt(45000.0)},
      {"short trade deviation pct", s.m_tradeStdDevPct, -q1 / std::sqrt(2.0)},
      {"short return/drawdown ratio", s.m_returnDrawdownRatio, 0},
      {"short max drawdown pct", s.m_maxDrawdownPct, 3},
      {"short max drawdown trade", static_cast<double>(s.m_maxDrawdownTrade), 2},
      {"short max drawdown trades", static_cast<double>(s.m_maxDrawdownTrades), 2},
      {"short drawdown count", static_cast<double>(s.m_drawdownCount), 1},
      {"short average drawdown", s.m_averageDrawdown, 300},
      {"short average drawdown pct", s.m_averageDrawdownPct, 3},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.actual, c.expected, kTol) << c.what;
}

TEST(PerfStats, PercentFlowsAndTradesWithoutDirection) {
  // Long +100, a percent withdrawal of 500, a sized trade of no direction +50, short -20.
  // Equity 10000, 10100, 9600, 9650, 9630.
  MarketSystem ms;
  std::vector<Pos> p = Results({100, -500, 50, -20});
  p[1].type = kTradePercentAddWithdraw;
  p[1].size = 0;
  p[1].direction = 0;
  p[2].direction = 0;
  p[3].direction = -1;
  Fill(ms, 10000, p);
  ms.CalcPerfStats(1);
  const PerfStats& all = ms.m_analysis.m_statsAll;
  const PerfStats& l = ms.m_analysis.m_statsLong;
  const PerfStats& s = ms.m_analysis.m_statsShort;
  EXPECT_DOUBLE_EQ(all.m_withdrawals, -500);
  EXPECT_DOUBLE_EQ(all.m_grossProfit, 150);
  EXPECT_DOUBLE_EQ(all.m_netProfit, 130);
  EXPECT_EQ(all.m_totalTrades, 3);
  EXPECT_EQ(all.m_winCount, 2);
  // The withdrawal right after the peak lowers the peak to 9600; only the last trade falls.
  EXPECT_DOUBLE_EQ(all.m_maxDrawdown, 20);
  // The trade without direction is in neither record.
  EXPECT_EQ(l.m_totalTrades + s.m_totalTrades, 2);
  EXPECT_EQ(l.m_winCount + l.m_lossCount, 1);
  EXPECT_EQ(s.m_winCount + s.m_lossCount, 1);
  EXPECT_DOUBLE_EQ(l.m_netProfit, 100);
  EXPECT_DOUBLE_EQ(s.m_netProfit, -20);
}

TEST(PerfStats, DatedDrawdownsOfADirection) {
  // Long +200 (3 Jan to 5 Jan), short -100 (4 Jan to 6 Jan 12:00), long +300 (6 Jan to
  // 9 Jan 15:00): the short record's one episode opens at the short entry and is still open
  // at the last exit of the range.
  MarketSystem ms;
  std::vector<Pos> p = Results({200, -100, 300});
  p[1].direction = -1;
  p[0].entry = Day(2023, 1, 3);
  p[0].exit = Day(2023, 1, 5);
  p[1].entry = Day(2023, 1, 4);
  p[1].exit = Day(2023, 1, 6, 12);
  p[2].entry = Day(2023, 1, 6);
  p[2].exit = Day(2023, 1, 9, 15);
  Fill(ms, 10000, p, Day(2023, 1, 2));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsShort;
  EXPECT_NEAR(s.m_averageLossLength.days(), 2.5, 1e-9);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdown, 100);
  EXPECT_EQ(s.m_maxDrawdownTrade, 2);
  EXPECT_TRUE(s.m_maxDrawdownDate == Day(2023, 1, 6, 12));
  EXPECT_NEAR(s.m_maxDrawdownLength.days(), 5.625, 1e-9);
  EXPECT_NEAR(s.m_averageDrawdownLength.days(), 5.625, 1e-9);
  EXPECT_TRUE(s.m_longestDrawdownStart == Day(2023, 1, 4));
  EXPECT_TRUE(s.m_longestDrawdownEnd == Day(2023, 1, 9, 15));
  EXPECT_DOUBLE_EQ(s.m_longestDrawdownPct, 1);
  // The long record never falls below its start.
  const PerfStats& l = ms.m_analysis.m_statsLong;
  EXPECT_EQ(l.m_drawdownCount, 0);
  EXPECT_NEAR(l.m_averageWinLength.days(), (2 + 3.625) / 2, 1e-9);
}

TEST(PerfStats, FlatSeriesTakeTheSignOfTheirMean) {
  // One trade: no deviation, so the modified Sharpe ratio is 100, -100 or 0.
  const struct {
    double pl, modifiedSharpe;
  } cases[] = {{100, 100}, {-50, -100}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pl);
    MarketSystem ms;
    Fill(ms, 10000, Results({c.pl}));
    ms.CalcPerfStats(1);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_modifiedSharpe, c.modifiedSharpe);
    EXPECT_EQ(ms.m_analysis.m_statsLong.m_modifiedSharpe, c.modifiedSharpe);
  }
}

TEST(PerfStats, LargestTradesInMoneyAndInPercentAreFoundApart) {
  // After a deep loss a small win is the largest in percent (+100 on 62.5, 160 percent) though
  // not in money (+1500, 150 percent), and a small loss the largest in percent (-160 on 162.5)
  // though not in money (-2437.5, -97.5 percent): each figure keeps its own trade. All short,
  // so the short record sums the same results as the all-trades record.
  std::vector<Pos> p = Results({1500, -2437.5, 100, -160});
  for (Pos& q : p) q.direction = -1;
  MarketSystem ms;
  Fill(ms, 1000, p);
  ms.CalcPerfStats(1);
  const double lossPct = -160 * 100 / 162.5;
  for (const PerfStats* s : {&ms.m_analysis.m_statsAll, &ms.m_analysis.m_statsShort}) {
    SCOPED_TRACE(s == &ms.m_analysis.m_statsAll ? "all" : "short");
    EXPECT_DOUBLE_EQ(s->m_largestWin, 1500);
    EXPECT_DOUBLE_EQ(s->m_largestWinPctOfEquity, 150);
    EXPECT_DOUBLE_EQ(s->m_largestWinPct, 160);
    EXPECT_DOUBLE_EQ(s->m_largestWinPctValue, 100);
    EXPECT_DOUBLE_EQ(s->m_largestLoss, -2437.5);
    EXPECT_DOUBLE_EQ(s->m_largestLossPctOfEquity, -97.5);
    EXPECT_DOUBLE_EQ(s->m_largestLossPct, lossPct);
    EXPECT_DOUBLE_EQ(s->m_largestLossPctValue, -160);
    EXPECT_DOUBLE_EQ(s->m_averageWin, 800);
    EXPECT_DOUBLE_EQ(s->m_averageWinPct, 155);
    EXPECT_DOUBLE_EQ(s->m_averageLoss, (-2437.5 - 160) / 2);
    EXPECT_DOUBLE_EQ(s->m_averageLossPct, (-97.5 + lossPct) / 2);
  }
}

TEST(PerfStats, WithoutDirectionsTheLongAndShortRecordsStayReset) {
  MarketSystem ms;
  Fill(ms, 10000, MixedPositions());
  ms.CalcPerfStats(0);
  PerfStats reset;
  reset.Reset();
  EXPECT_TRUE(ms.m_analysis.m_statsLong == reset);
  EXPECT_TRUE(ms.m_analysis.m_statsShort == reset);
  EXPECT_EQ(ms.m_analysis.m_statsLong.m_minSize, 0);
  EXPECT_EQ(ms.m_analysis.m_statsAll.m_totalTrades, 6);
}

TEST(PerfStats, EdgeCasesOfSmallSequences) {
  {
    SCOPED_TRACE("no position sized");
    MarketSystem ms;
    std::vector<Pos> p = Results({100, -50, 30});
    for (Pos& x : p) x.size = 0;
    p[0].pl = p[1].pl = p[2].pl = 0;
    Fill(ms, 10000, p);
    ms.CalcPerfStats(1);
    const PerfStats& s = ms.m_analysis.m_statsAll;
    EXPECT_EQ(s.m_winCount + s.m_lossCount, 0);
    EXPECT_EQ(s.m_minSize, 0);
    EXPECT_EQ(s.m_averageTrade, 0);
    EXPECT_EQ(s.m_profitFactor, 0);
    EXPECT_EQ(s.m_pessimisticReturnRatio, 100);
    EXPECT_EQ(s.m_modifiedSharpe, 0);
    EXPECT_EQ(s.m_totalTrades, 3);
    EXPECT_EQ(ms.m_analysis.m_statsLong.m_minSize, 0);
  }
  {
    SCOPED_TRACE("only winners");
    MarketSystem ms;
    Fill(ms, 10000, Results({100, 200}));
    ms.CalcPerfStats(1);
    const PerfStats& s = ms.m_analysis.m_statsAll;
    EXPECT_EQ(s.m_profitFactor, 100);
    EXPECT_EQ(s.m_winLossRatio, 100);
    EXPECT_EQ(s.m_winLossRatioPct, 100);
    EXPECT_EQ(s.m_pessimisticReturnRatio, 100);
    EXPECT_EQ(s.m_drawdownCount, 0);
    EXPECT_EQ(s.m_returnDrawdownRatio, 100);
    EXPECT_GT(s.m_modifiedSharpe, 0);
  }
  {
    SCOPED_TRACE("a run of wins continues across unsized positions");
    MarketSystem ms;
    std::vector<Pos> p = Results({100, 100, 0, 0, 100, -50, 0});
    p[2].size = p[3].size = 0;
    Fill(ms, 10000, p);
    ms.CalcPerfStats(1);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_maxConsecutiveWins, 3);
    // The sized zero at the end is a loss that starts no loss run.
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_maxConsecutiveLosses, 1);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_lossCount, 2);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_largestLoss, -50);
  }
  {
    SCOPED_TRACE("a long loss of 50 on 10000 is -0.5 percent in both records");
    MarketSystem ms;
    Fill(ms, 10000, Results({-50}));
    ms.CalcPerfStats(1);
    EXPECT_DOUBLE_EQ(ms.m_analysis.m_statsAll.m_largestLossPct, -0.5);
    EXPECT_DOUBLE_EQ(ms.m_analysis.m_statsLong.m_largestLossPct, -0.5);
    EXPECT_EQ(ms.m_analysis.m_statsShort.m_hasTrades, 0);
  }
  {
    SCOPED_TRACE("no positions");
    MarketSystem ms;
    Fill(ms, 10000, {});
    ms.m_analysis.m_statsAll.m_netProfit = 123;
    ms.CalcPerfStats(1);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_netProfit, 0);
  }
  {
    SCOPED_TRACE("a starting equity of 0");
    MarketSystem ms;
    Fill(ms, 0, Results({100, -50}));
    ms.CalcPerfStats(1);
    const PerfStats& s = ms.m_analysis.m_statsAll;
    EXPECT_EQ(s.m_returnPct, 0);
    EXPECT_EQ(s.m_largestWinPct, 0);  // no percent return on an equity of 0
    EXPECT_DOUBLE_EQ(s.m_largestLossPct, -50);  // on the 100 the first trade left
  }
}

TEST(PerfStats, ArraysShorterThanTheOrderAreNotReadPast) {
  MarketSystem ms;
  Fill(ms, 10000, Results({100, -50, 30}));
  ms.m_sequence.m_orderLength = 50;  // a damaged order length
  ms.m_sequence.m_order.resize(50, 0);
  ms.CalcPerfStats(1);
  EXPECT_EQ(ms.m_analysis.m_statsAll.m_winCount, 2);
  EXPECT_DOUBLE_EQ(ms.m_analysis.m_statsAll.m_finalEquity, 10080);
}

// ---- Dated trades -------------------------------------------------------------------------

// Three dated trades from a start on Monday 2 January 2023 at 10000:
//   entered 3 Jan 09:00, exits 5 Jan 10:00, +200
//   entered 4 Jan 00:00, exits 6 Jan 12:00, -100
//   entered 6 Jan 00:00, exits 9 Jan 15:00, +300
std::vector<Pos> JanuaryPositions() {
  std::vector<Pos> p = Results({200, -100, 300});
  p[0].entry = Day(2023, 1, 3, 9);
  p[0].exit = Day(2023, 1, 5, 10);
  p[1].entry = Day(2023, 1, 4);
  p[1].exit = Day(2023, 1, 6, 12);
  p[2].entry = Day(2023, 1, 6);
  p[2].exit = Day(2023, 1, 9, 15);
  for (Pos& x : p) x.margin = 100;
  return p;
}

TEST(PerfStats, DatedTradesGiveLengthsPeriodAndPerPeriodReturns) {
  MarketSystem ms;
  Fill(ms, 10000, JanuaryPositions(), Day(2023, 1, 2));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;

  EXPECT_NEAR(s.m_averageWinLength.days(), (2 + 1 / 24.0 + 3.625) / 2, 1e-9);
  EXPECT_NEAR(s.m_averageLossLength.days(), 2.5, 1e-9);
  EXPECT_NEAR(ms.m_analysis.m_statsLong.m_averageWinLength.days(), (2 + 1 / 24.0 + 3.625) / 2, 1e-9);

  // 2 Jan 00:00 to 9 Jan 15:00.
  EXPECT_NEAR(s.m_tradingPeriod.days(), 7.625, 1e-9);
  EXPECT_DOUBLE_EQ(s.m_days, 7.625);
  EXPECT_DOUBLE_EQ(s.m_weeks, 7.625 / 7 + 1);
  EXPECT_DOUBLE_EQ(s.m_years, 7.625 / 365.25);
  EXPECT_DOUBLE_EQ(s.m_months, 7.625 / 365.25 * 12);
  EXPECT_DOUBLE_EQ(s.m_averageDailyProfit, 400 / 7.625);
  EXPECT_DOUBLE_EQ(s.m_averageAnnualProfit, 400 / (7.625 / 365.25));
  EXPECT_NEAR(s.m_annualCompoundReturn, (std::pow(1.04, 365.25 / 7.625) - 1) * 100, 1e-6);
  EXPECT_NEAR(s.m_dailyCompoundReturn, (std::pow(1.04, 1 / 7.625) - 1) * 100, 1e-9);
  const double weeks = 7.625 / 7 + 1, months = 7.625 / 365.25 * 12;
  EXPECT_DOUBLE_EQ(s.m_averageWeeklyProfit, 400 / weeks);
  EXPECT_DOUBLE_EQ(s.m_averageMonthlyProfit, 400 / months);
  EXPECT_NEAR(s.m_weeklyCompoundReturn, (std::pow(1.04, 1 / weeks) - 1) * 100, 1e-9);
  EXPECT_NEAR(s.m_monthlyCompoundReturn, (std::pow(1.04, 1 / months) - 1) * 100, 1e-9);

  // The highest margin percent is that of the first trade (equity lowest before it).
  EXPECT_TRUE(s.m_maxMarginDate == Day(2023, 1, 5, 10));

  // One drawdown episode: entry of the losing trade to the exit that recovered it.
  EXPECT_TRUE(s.m_maxDrawdownDate == Day(2023, 1, 6, 12));
  EXPECT_NEAR(s.m_maxDrawdownLength.days(), 5.625, 1e-9);
  EXPECT_TRUE(s.m_maxDrawdownPctDate == Day(2023, 1, 6, 12));
  EXPECT_NEAR(s.m_maxDrawdownPctLength.days(), 5.625, 1e-9);
  EXPECT_NEAR(s.m_averageDrawdownLength.days(), 5.625, 1e-9);
  EXPECT_NEAR(s.m_longestDrawdownLength.days(), 5.625, 1e-9);
  EXPECT_TRUE(s.m_longestDrawdownStart == Day(2023, 1, 4));
  EXPECT_TRUE(s.m_longestDrawdownEnd == Day(2023, 1, 9, 15));
  EXPECT_NEAR(s.m_longestDrawdownPct, 100 * 100 / 10200.0, 1e-9);
}

TEST(PerfStats, AverageLengthsCountOnlyTradesWithKnownDates) {
  // Two winners, one without an entry date: the average is the other one's 4 days, not 2.
  MarketSystem ms;
  std::vector<Pos> p = Results({100, 100});
  p[0].exit = Day(2023, 1, 5);
  p[1].entry = Day(2023, 1, 6);
  p[1].exit = Day(2023, 1, 10);
  Fill(ms, 10000, p, Day(2023, 1, 1));
  ms.CalcPerfStats(1);
  EXPECT_NEAR(ms.m_analysis.m_statsAll.m_averageWinLength.days(), 4, 1e-9);
  EXPECT_NEAR(ms.m_analysis.m_statsLong.m_averageWinLength.days(), 4, 1e-9);
  EXPECT_EQ(ms.m_analysis.m_statsAll.m_averageLossLength.days(), 0);
}

TEST(PerfStats, AverageLengthsBeyondTheSpanRangeAreInvalid) {
  // Lengths of time hold at most about 3.6 million days. The long winners' sum passes that
  // (2 + 2 million days) before a winner that ends before it starts brings it back, and a
  // short loser from the first to the last day a date can hold is too long by itself: both
  // sums are invalid for good. The long losers' sum stays in range.
  MarketSystem ms;
  std::vector<Pos> p = Results({100, 100, 100, -50, -50, -50});
  const auto at = [](double days) { return platform::OleDate(days); };
  p[0].entry = at(0), p[0].exit = at(2e6);
  p[1].entry = at(0), p[1].exit = at(2e6);
  p[2].entry = at(2e6), p[2].exit = at(0);
  p[3].entry = at(10), p[3].exit = at(13);
  p[4].entry = at(platform::OleDate::kMinValue), p[4].exit = at(2958465);
  p[4].direction = -1;
  p[5].entry = at(20), p[5].exit = at(21.5);
  Fill(ms, 10000, p, at(0));
  ms.CalcPerfStats(1);
  const PerfStats& all = ms.m_analysis.m_statsAll;
  const PerfStats& longs = ms.m_analysis.m_statsLong;
  EXPECT_EQ(all.m_averageWinLength.status(), platform::DateStatus::Invalid);
  EXPECT_EQ(longs.m_averageWinLength.status(), platform::DateStatus::Invalid);
  EXPECT_EQ(all.m_averageLossLength.status(), platform::DateStatus::Invalid);
  EXPECT_EQ(ms.m_analysis.m_statsShort.m_averageLossLength.status(), platform::DateStatus::Invalid);
  EXPECT_TRUE(longs.m_averageLossLength.isValid());
  EXPECT_DOUBLE_EQ(longs.m_averageLossLength.days(), (3 + 1.5) / 2);
}

TEST(PerfStats, TradingPeriodAndNetLossWithDates) {
  MarketSystem ms;
  std::vector<Pos> p = Results({-100, -200});
  p[0].entry = Day(2023, 3, 1);
  p[0].exit = Day(2023, 3, 5);
  p[1].entry = Day(2023, 3, 6);
  p[1].exit = Day(2023, 3, 15);
  Fill(ms, 10000, p, Day(2023, 3, 1));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  // Exactly 14 days: 2 weeks count as 3.
  EXPECT_DOUBLE_EQ(s.m_days, 14);
  EXPECT_DOUBLE_EQ(s.m_weeks, 3);
  EXPECT_DOUBLE_EQ(s.m_years, 14 / 365.25);
  EXPECT_DOUBLE_EQ(s.m_averageWeeklyProfit, -100);
  EXPECT_LT(s.m_averageMonthlyProfit, 0);
  EXPECT_EQ(s.m_annualCompoundReturn, 0);
  EXPECT_EQ(s.m_monthlyCompoundReturn, 0);
  EXPECT_EQ(s.m_weeklyCompoundReturn, 0);
  EXPECT_EQ(s.m_dailyCompoundReturn, 0);
}

TEST(PerfStats, UndatedTradesLeaveTheDatedFieldsReset) {
  MarketSystem ms;
  Fill(ms, 10000, Results({100, -50}));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_EQ(s.m_days, 0);
  EXPECT_EQ(s.m_averageDailyProfit, 0);
  EXPECT_EQ(s.m_sharpe, 0);
  EXPECT_EQ(s.m_dailyCount + s.m_weeklyCount + s.m_monthlyCount + s.m_annualCount, 0);
  EXPECT_TRUE(s.m_maxDrawdownDate.isNull());
}

// ---- Monte Carlo and optimiser passes -----------------------------------------------------

// Every scalar field of a record as doubles, by name, to compare two records field by field.
std::vector<std::pair<std::string, double>> Scalars(PerfStats s) {
  std::vector<std::pair<std::string, double>> out;
  s.ForEachScalar([&](const char* name, auto& v) {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, platform::OleDate> || std::is_same_v<T, platform::OleSpan>) {
      out.emplace_back(std::string(name) + ".status", static_cast<double>(v.status()));
      if constexpr (std::is_same_v<T, platform::OleDate>)
        out.emplace_back(name, v.value());
      else
        out.emplace_back(name, v.days());
    } else if constexpr (std::is_same_v<T, PerfStats::Spare7>) {
      for (double x : v) out.emplace_back(name, x);
    } else {
      out.emplace_back(name, static_cast<double>(v));
    }
  });
  return out;
}

TEST(PerfStats, CorePassesGiveTheSameFiguresAsFullPasses) {
  // A dated mix over two years with flows and costs.
  std::vector<Pos> p;
  const double pls[] = {300, -120, 0, 450, -80, -60, 500, -700, 220, 90, -30, 1000, -250, 60};
  for (int i = 0; i < 14; ++i) {
    Pos x;
    x.pl = pls[i];
    x.direction = i % 3 == 0 ? -1 : 1;
    x.size = 1 + i % 4;
    x.risk = -100 - 10 * i;
    x.margin = 200 + 5 * i;
    x.entryPrice = 20 + i;
    if (i == 4) x.type = kTradeCostFee, x.size = 0;
    if (i == 11) x.type = kTradeAmountAddWithdraw, x.size = 0;
    x.entry = platform::OleDate(Day(2022, 1, 3).value() + 40 * i);
    x.exit = platform::OleDate(Day(2022, 1, 20).value() + 40 * i);
    p.push_back(x);
  }
  MarketSystem full, core;
  Fill(full, 5000, p, Day(2022, 1, 1));
  Fill(core, 5000, p, Day(2022, 1, 1));
  full.CalcPerfStats(1);
  core.LeaveOutOfStats(StatsLeftOut::kDirectionsAndPeriods);
  core.CalcPerfStats(1);

  const auto a = Scalars(full.m_analysis.m_statsAll);
  const auto b = Scalars(core.m_analysis.m_statsAll);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first == "m_sharpe") continue;  // from the monthly table, which core passes skip
    EXPECT_EQ(a[i].second, b[i].second) << a[i].first;
  }
  EXPECT_EQ(full.Curve().drawdown, core.Curve().drawdown);
  EXPECT_EQ(full.Curve().drawdownPct, core.Curve().drawdownPct);
  EXPECT_GT(full.m_analysis.m_statsAll.m_monthlyCount, 0);
  EXPECT_EQ(core.m_analysis.m_statsAll.m_monthlyCount, 0);
  EXPECT_EQ(core.m_analysis.m_statsLong.m_hasTrades, 0);
}

// ---- Through the equity pass --------------------------------------------------------------

TEST(PerfStats, EquityPassEndsWithTheStatistics) {
  // Fixed size of 2 units on trades of +100, -40, +60 per unit with 5 commission per trade.
  MarketSystem ms;
  std::vector<Pos> p = Results({100, -40, 60});
  Fill(ms, 1000, p);
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 2;
  a.m_vehicle = 0;
  a.m_futuresCommission = 5;
  a.m_commissionPerTrade = 1;
  int missing = 0;
  ASSERT_EQ(ms.CalcEquity(missing), kPassDone);
  const PerfStats& s = a.m_statsAll;
  EXPECT_EQ(s.m_winCount, 2);
  EXPECT_EQ(s.m_maxSize, 2);
  EXPECT_DOUBLE_EQ(s.m_finalEquity, ms.Curve().equity[3]);
  EXPECT_DOUBLE_EQ(s.m_netProfit, ms.Curve().equity[3] - 1000);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdown, ms.Curve().equity[1] - ms.Curve().equity[2]);
  EXPECT_DOUBLE_EQ(ms.Curve().drawdown[2], s.m_maxDrawdown);
  EXPECT_EQ(a.m_statsLong.m_winCount, 2);
}

TEST(PerfStats, ShuffledOrderKeepsTheDatesOfTheSlots) {
  // The second pass runs on a reversed order: results move, the period dates stay.
  MarketSystem ms;
  Fill(ms, 10000, JanuaryPositions(), Day(2023, 1, 2));
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  ms.m_analysis.m_fixedUnits = 1;
  int missing = 0;
  ASSERT_EQ(ms.CalcEquity(missing), kPassDone);
  const PerfStats first = ms.m_analysis.m_statsAll;
  std::reverse(ms.m_sequence.m_order.begin(), ms.m_sequence.m_order.end());
  ASSERT_EQ(ms.CalcEquity(missing), kPassDone);
  const PerfStats& second = ms.m_analysis.m_statsAll;
  EXPECT_DOUBLE_EQ(second.m_netProfit, first.m_netProfit);
  ASSERT_EQ(second.m_dailyCount, first.m_dailyCount);
  for (int r = 0; r < first.m_dailyCount; ++r)
    EXPECT_TRUE(second.m_dailyDates[r] == first.m_dailyDates[r]) << r;
  EXPECT_DOUBLE_EQ(second.m_dailyEndEquity[1], 10300);  // the +300 now exits on 5 January
}

}  // namespace
