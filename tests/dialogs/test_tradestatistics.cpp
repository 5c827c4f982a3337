// Trades drawn from win/loss statistics, and trade risks taken from a system's own losses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dialogs/tradestatistics.h"

namespace {

MakeTradesValues Stats(double percent, int count, double aw, double lw, double al, double ll) {
  MakeTradesValues v;
  v.percentWinners = percent;
  v.numberOfTrades = count;
  v.averageWin = aw;
  v.largestWin = lw;
  v.averageLoss = al;
  v.largestLoss = ll;
  return v;
}

std::vector<double> Generate(MakeTradesValues v, std::uint64_t seed = 7) {
  platform::RandomSource rng(seed);
  std::vector<double> out(static_cast<std::size_t>(v.numberOfTrades));
  GenerateTrades(v, rng, out.data());
  return out;
}

// A trade of `size` units with this profit/loss and type.
void AddTrade(MarketSystem& ms, double pl, int size, int type = kTradeRegular) {
  ms.m_sequence.SetNextTrade({.profitLoss = pl, .hasProfitLoss = true, .size = size, .tradeType = type});
}

}  // namespace

TEST(GenerateTrades, TheWinShareFollowsTheFifteenBitDraw) {
  // With the largest win at most twice the average there is no redraw: two draws per trade, the
  // first deciding win or loss (a win exactly below 16384 at 50 %), the second the amount.
  const MakeTradesValues v = Stats(50, 2000, 100, 150, 40, 60);
  const std::vector<double> pl = Generate(v, 11);
  platform::RandomSource replay(11);
  for (double value : pl) {
    const int r = static_cast<int>(replay.next() & 0x7FFF);
    const int d = static_cast<int>(replay.next() & 0x7FFF);
    if (r < 16384)
      EXPECT_DOUBLE_EQ(value, 100.0 * (d / 32767.0) + 50.0);
    else
      EXPECT_DOUBLE_EQ(value, -(40.0 * (d / 32767.0) + 20.0));
  }
  for (double value : Generate(Stats(100, 500, 100, 150, 40, 60))) EXPECT_GT(value, 0);
  for (double value : Generate(Stats(0, 500, 100, 150, 40, 60))) EXPECT_LT(value, 0);
}

TEST(GenerateTrades, AmountsStayInTheirRange) {
  struct Case {
    double average, largest, low, high;
  } cases[] = {
      {100, 150, 50, 150},  // symmetric around the average
      {100, 80, 80, 120},   // the largest below the average
      {100, 500, 0, 500},   // the largest beyond twice the average: from 0, with the mean check
  };
  for (const Case& c : cases) {
    const std::vector<double> pl = Generate(Stats(100, 3000, c.average, c.largest, 0, 0));
    double lo = 1e9, hi = -1e9;
    for (double v : pl) lo = std::min(lo, v), hi = std::max(hi, v);
    EXPECT_GE(lo, c.low) << c.largest;
    EXPECT_LE(hi, c.high) << c.largest;
    // Uniform draws over 3000 trades come close to both ends.
    EXPECT_LT(lo - c.low, (c.high - c.low) * 0.01) << c.largest;
    EXPECT_GT(hi - c.high, -(c.high - c.low) * 0.01) << c.largest;
  }
}

TEST(GenerateTrades, WhileTheMeanIsAboveTheAverageNoWinAboveItIsKept) {
  const std::vector<double> pl = Generate(Stats(100, 5000, 100, 500, 0, 0), 3);
  double mean = 0;
  int count = 0;
  for (double v : pl) {
    if (mean > 100) {
      EXPECT_LE(v, 100);
    }
    mean = (mean * count + v) / (count + 1);
    ++count;
  }
  EXPECT_NEAR(mean, 100, 5);
}

TEST(GenerateTrades, SignsOfTheAmountsDoNotMatterAndLossesAreNegative) {
  MakeTradesValues negative = Stats(30, 400, -100, -150, -40, -60);
  const std::vector<double> a = Generate(negative, 5);
  EXPECT_EQ(a, Generate(Stats(30, 400, 100, 150, 40, 60), 5));
  platform::RandomSource rng(5);
  std::vector<double> out(400);
  GenerateTrades(negative, rng, out.data());
  EXPECT_EQ(negative.averageWin, 100);  // the dialog's values keep the absolute amounts
  EXPECT_EQ(negative.largestLoss, 60);

  // All amounts 0: wins 0 and losses minus zero.
  int minusZero = 0;
  for (double v : Generate(Stats(50, 200, 0, 0, 0, 0))) {
    EXPECT_EQ(v, 0);
    minusZero += std::signbit(v) ? 1 : 0;
  }
  EXPECT_GT(minusZero, 0);
}

TEST(MakeTradesDialogRules, PresetsAndCaptionsFollowTheSystem) {
  MarketSystem ms;
  ms.m_analysis.m_defaultSize = 0;
  EXPECT_EQ(MakeTradesValues::Presets(ms).unitsPerTrade, 1);
  ms.m_analysis.m_defaultSize = 3;
  EXPECT_EQ(MakeTradesValues::Presets(ms).unitsPerTrade, 3);
  EXPECT_EQ(MakeTradesValues::Presets(ms).applyIndex, 0);

  ms.m_info.displayLcid = 0x0409;
  ms.m_analysis.m_vehicle = 0;
  MakeTradesCaptions c = MakeTradesCaptionsFor(MakeTradesValues::Presets(ms));
  EXPECT_EQ(c.averageWin, "Average win ($):");
  EXPECT_EQ(c.largestLoss, "Largest loss ($):");
  EXPECT_EQ(c.units, "contracts per trade");
  ms.m_info.displayLcid = 0x0407;
  ms.m_analysis.m_vehicle = 1;
  c = MakeTradesCaptionsFor(MakeTradesValues::Presets(ms));
  EXPECT_EQ(c.largestWin, "Largest win (\u20AC):");
  EXPECT_EQ(c.units, "shares per trade");
}

class TradeRisksTest : public ::testing::Test {
 protected:
  TradeRisksTest() {
    ms.m_info.displayLcid = 0x0409;
    ms.ClearTrades(7);
    AddTrade(ms, -100, 1);
    AddTrade(ms, 500, 1);
    AddTrade(ms, -400, 2);   // 200 per unit
    AddTrade(ms, -900, 1, kTradeCostFee);  // not a trading loss
    AddTrade(ms, -300, 1);
    AddTrade(ms, -5000, 1, kTradeAmountAddWithdraw);
    AddTrade(ms, 50, 2);
  }
  MarketSystem ms;
};

TEST_F(TradeRisksTest, StatisticsOfRegularLossesPerUnit) {
  TradeRisksModel m;
  m.LoadLossStatistics(ms);
  EXPECT_EQ(m.m_tradeCount, 7);
  EXPECT_DOUBLE_EQ(m.m_largestLoss, 300);
  EXPECT_DOUBLE_EQ(m.m_averageLoss, 200);
  EXPECT_DOUBLE_EQ(m.m_standardDeviation, 100);
  EXPECT_DOUBLE_EQ(m.m_deviationRisk, 200);
  EXPECT_EQ(m.largestLossText(), "$300.00");

  // Option 2 without Calculate applies minus the average loss; with X = 1 and Calculate, minus
  // 300 per unit (600 for a trade of two).
  m.m_option = TradeRisksModel::Deviations;
  EXPECT_DOUBLE_EQ(m.RiskValue(), -200);
  m.m_deviations = 1;
  m.Calculate();
  EXPECT_EQ(m.deviationRiskText(), "$300.00");
  m.ApplyRisks(ms);
  EXPECT_DOUBLE_EQ(ms.m_sequence.m_trades[2].m_risk, -600);
  EXPECT_DOUBLE_EQ(ms.m_sequence.m_trades[0].m_risk, -300);
  EXPECT_EQ(ms.m_sequence.m_riskCount, 7);

  TradeRisksModel empty;
  MarketSystem none;
  empty.LoadLossStatistics(none);
  EXPECT_FALSE(empty.hasTrades());
  EXPECT_EQ(empty.largestLossText(), "");
}

TEST(TradeRisks, ABreakEvenTradeLowersTheAverage) {
  MarketSystem ms;
  ms.ClearTrades(3);
  AddTrade(ms, -300, 1);
  AddTrade(ms, 0, 1);
  AddTrade(ms, 100, 1);
  TradeRisksModel m;
  m.LoadLossStatistics(ms);
  EXPECT_DOUBLE_EQ(m.m_averageLoss, 150);
  EXPECT_DOUBLE_EQ(m.m_largestLoss, 300);
}

TEST(TradeRisks, WhichTradesReceiveTheRiskAndTheRiskCount) {
  struct Case {
    int applyIndex, trades, risks;
    std::vector<int> flagged;  // trades that had a risk before
    std::vector<int> receive;
    int riskCountAfter;
  } cases[] = {
      {0, 4, 0, {}, {0, 1, 2, 3}, 4},
      {0, 4, 6, {}, {0, 1, 2, 3, 4, 5}, 6},  // risk values beyond the trades keep their count
      {1, 4, 2, {1}, {0, 2, 3}, 4},
      {1, 3, 5, {0, 4}, {1, 2, 3}, 5},
  };
  for (const Case& c : cases) {
    MarketSystem ms;
    ms.ClearTrades(6);
    for (int i = 0; i < c.trades; ++i) AddTrade(ms, 10, 1);
    ms.m_sequence.m_riskCount = c.risks;
    for (int i : c.flagged) {
      ms.m_sequence.m_trades.Edit()[i].m_risk = -1;
      ms.m_sequence.m_trades.Edit()[i].m_hasRisk = 1;
    }
    TradeRisksModel m;
    m.LoadLossStatistics(ms);
    m.m_option = TradeRisksModel::FixedValue;
    m.m_fixedValue = -7;
    m.m_applyIndex = c.applyIndex;
    m.ApplyRisks(ms);
    std::vector<int> got;
    for (int i = 0; i < 6; ++i)
      if (ms.m_sequence.m_trades[i].m_risk == -7) got.push_back(i);
    EXPECT_EQ(got, c.receive) << c.applyIndex << " " << c.trades << " " << c.risks;
    EXPECT_EQ(ms.m_sequence.m_riskCount, c.riskCountAfter);
  }
}

TEST(TradeRisks, PercentOfEquityDataStoreThePercent) {
  MarketSystem ms;
  ms.ClearTrades(1);
  ms.m_analysis.m_plRiskInPercent = 1;
  ms.m_analysis.m_startingEquity = 10000;
  AddTrade(ms, 2, 2);
  TradeRisksModel m;
  m.LoadLossStatistics(ms);
  m.m_option = TradeRisksModel::FixedValue;
  m.m_fixedValue = -50;  // per unit: -100 for the trade, 1 % of the starting equity
  m.ApplyRisks(ms);
  EXPECT_DOUBLE_EQ(ms.m_sequence.m_trades[0].m_risk, -1);
  EXPECT_DOUBLE_EQ(ms.GetTradeValues(0, 0).risk, -100);
}
