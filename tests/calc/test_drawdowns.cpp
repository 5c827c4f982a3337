// Closed-trade drawdowns: depth per equity point, the worst drawdowns and the episodes.
#include <gtest/gtest.h>

#include <vector>

#include "calc/statsfixture.h"

using statstest::Day;
using statstest::Fill;
using statstest::Pos;
using statstest::Results;

namespace {

TEST(Drawdowns, TwoEpisodesTheLastStillOpen) {
  // Equity 10000, 9000, 9500, 10000, 8000.
  MarketSystem ms;
  Fill(ms, 10000, Results({-1000, 500, 500, -2000}));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_EQ(ms.Curve().drawdown, (std::vector<double>{0, 1000, 500, 0, 2000}));
  EXPECT_EQ(ms.Curve().drawdownPct, (std::vector<double>{0, 10, 5, 0, 20}));
  EXPECT_DOUBLE_EQ(s.m_maxDrawdown, 2000);
  EXPECT_EQ(s.m_maxDrawdownTrade, 4);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdownPctOfPeak, 20);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdownPct, 20);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdownPctValue, 2000);
  EXPECT_EQ(s.m_maxDrawdownPctTrade, 4);
  EXPECT_EQ(s.m_drawdownCount, 2);  // recovery at exactly the peak closes the first
  EXPECT_DOUBLE_EQ(s.m_averageDrawdown, (1000 + 2000) / 2.0);
  EXPECT_DOUBLE_EQ(s.m_averageDrawdownPct, (10 + 20) / 2.0);
  EXPECT_EQ(s.m_maxDrawdownTrades, 1);
  EXPECT_EQ(s.m_averageDrawdownTrades, (2 + 1) / 2);
}

TEST(Drawdowns, ACurveWithoutRoomForThePointsStillGivesTheRecordsFigures) {
  // Statistics asked for on a curve whose drawdown columns are shorter than its points: the
  // columns stay as they are and the record is what the full curve gives.
  MarketSystem full, cut;
  for (MarketSystem* ms : {&full, &cut}) Fill(*ms, 10000, Results({-1000, 500, 500, -2000}));
  cut.WritableCurve().drawdown.assign(2, -1.0);
  cut.WritableCurve().drawdownPct.clear();
  full.CalcPerfStats(1);
  cut.CalcPerfStats(1);
  EXPECT_EQ(cut.Curve().drawdown, (std::vector<double>{-1, -1}));
  EXPECT_TRUE(cut.Curve().drawdownPct.empty());
  const PerfStats& a = full.m_analysis.m_statsAll;
  const PerfStats& b = cut.m_analysis.m_statsAll;
  EXPECT_EQ(b.m_maxDrawdown, a.m_maxDrawdown);
  EXPECT_EQ(b.m_maxDrawdownPct, a.m_maxDrawdownPct);
  EXPECT_EQ(b.m_drawdownCount, a.m_drawdownCount);
  EXPECT_EQ(b.m_averageDrawdownPct, a.m_averageDrawdownPct);
  EXPECT_EQ(b.m_netProfit, a.m_netProfit);
}

TEST(Drawdowns, FlowsAreHeldOutOfTheDepth) {
  {
    SCOPED_TRACE("a withdrawal right after the peak is no drawdown and lowers the peak");
    MarketSystem ms;
    std::vector<Pos> p = Results({-1000, -500});
    p[0].type = kTradeAmountAddWithdraw;
    p[0].size = 0;
    Fill(ms, 10000, p);
    ms.CalcPerfStats(1);
    EXPECT_EQ(ms.Curve().drawdown[1], 0);
    EXPECT_DOUBLE_EQ(ms.Curve().drawdown[2], 500);
    EXPECT_DOUBLE_EQ(ms.Curve().drawdownPct[2], 500 * 100 / 9000.0);  // against the new peak 9000
    EXPECT_DOUBLE_EQ(ms.m_analysis.m_statsAll.m_withdrawals, -1000);
  }
  {
    SCOPED_TRACE("a withdrawal inside a drawdown neither deepens nor hides it");
    MarketSystem ms;
    std::vector<Pos> p = Results({-1000, -1000, 1000});
    p[1].type = kTradeAmountAddWithdraw;
    p[1].size = 0;
    Fill(ms, 10000, p);  // equity 10000, 9000, 8000, 9000
    ms.CalcPerfStats(1);
    EXPECT_EQ(ms.Curve().drawdown, (std::vector<double>{0, 1000, 1000, 0}));
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_drawdownCount, 1);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_maxDrawdownTrades, 1);  // the flow is not sized
  }
}

TEST(Drawdowns, EquityThatNeverFallsHasNoEpisode) {
  MarketSystem ms;
  Fill(ms, 10000, Results({100, 0, 50}));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_EQ(s.m_drawdownCount, 0);
  EXPECT_EQ(s.m_averageDrawdown, 0);
  EXPECT_EQ(s.m_averageDrawdownPct, 0);
  EXPECT_EQ(ms.Curve().drawdown, (std::vector<double>{0, 0, 0, 0}));
  EXPECT_EQ(s.m_returnDrawdownRatio, 100);
}

TEST(Drawdowns, UnsizedPositionsDeepenWithoutCounting) {
  // A cost of 100 (unsized) inside the episode deepens it but adds no trade.
  MarketSystem ms;
  std::vector<Pos> p = Results({-500, -100, -200});
  p[1].type = kTradeCostFee;
  p[1].size = 0;
  Fill(ms, 10000, p);
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_DOUBLE_EQ(ms.Curve().drawdown[2], 600);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdown, 800);
  EXPECT_EQ(s.m_maxDrawdownTrades, 2);
}

TEST(Drawdowns, ZeroPeakMeasuresMoneyButNoPercent) {
  MarketSystem ms;
  Fill(ms, 0, Results({-100}));
  ms.CalcPerfStats(1);
  EXPECT_DOUBLE_EQ(ms.m_analysis.m_statsAll.m_maxDrawdown, 100);
  EXPECT_EQ(ms.m_analysis.m_statsAll.m_maxDrawdownPct, 0);
}

TEST(Drawdowns, EpisodeLengthsWithDates) {
  // Two episodes of three days each, then one of two days left open until the last exit:
  //   1: entry 2 Jan, loss exits 3 Jan; recovered by the exit on 5 Jan      (3 days)
  //   2: entry 6 Jan, loss exits 7 Jan; recovered by the exit on 9 Jan      (3 days)
  //   3: entry 10 Jan, loss exits 12 Jan; open to the end                   (2 days)
  MarketSystem ms;
  std::vector<Pos> p = Results({-100, 100, -100, 100, -100});
  const int entries[] = {2, 4, 6, 8, 10};
  const int exits[] = {3, 5, 7, 9, 12};
  for (int i = 0; i < 5; ++i) {
    p[i].entry = Day(2024, 1, entries[i]);
    p[i].exit = Day(2024, 1, exits[i]);
  }
  Fill(ms, 10000, p, Day(2024, 1, 1));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_EQ(s.m_drawdownCount, 3);
  EXPECT_NEAR(s.m_averageDrawdownLength.days(), (3 + 3 + 2) / 3.0, 1e-9);
  // Equal lengths: the earlier episode stays the longest.
  EXPECT_NEAR(s.m_longestDrawdownLength.days(), 3, 1e-9);
  EXPECT_TRUE(s.m_longestDrawdownStart == Day(2024, 1, 2));
  EXPECT_TRUE(s.m_longestDrawdownEnd == Day(2024, 1, 5));
  // The first episode holds the worst drawdown (later ones only tie).
  EXPECT_TRUE(s.m_maxDrawdownDate == Day(2024, 1, 3));
  EXPECT_NEAR(s.m_maxDrawdownLength.days(), 3, 1e-9);
}

TEST(Drawdowns, WorstInMoneyAndWorstInPercentInDifferentEpisodes) {
  // Episode 1 (entry 2 Jan, recovered 6 Jan): 10000 -> 9000 -> 8500, 15 percent, 2 trades.
  // Episode 2 (entry 8 Jan, open to the last exit on 9 Jan): 20000 -> 18000, 2000 but only
  // 10 percent, 1 trade.
  MarketSystem ms;
  std::vector<Pos> p = Results({-1000, -500, 11500, -2000});
  const int entries[] = {2, 3, 4, 8};
  const int exits[] = {3, 4, 6, 9};
  for (int i = 0; i < 4; ++i) {
    p[i].entry = Day(2024, 1, entries[i]);
    p[i].exit = Day(2024, 1, exits[i]);
  }
  Fill(ms, 10000, p, Day(2024, 1, 1));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_DOUBLE_EQ(s.m_maxDrawdown, 2000);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdownPctOfPeak, 10);
  EXPECT_EQ(s.m_maxDrawdownTrade, 4);
  EXPECT_EQ(s.m_maxDrawdownTrades, 1);
  EXPECT_NEAR(s.m_maxDrawdownLength.days(), 1, 1e-9);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdownPct, 15);
  EXPECT_DOUBLE_EQ(s.m_maxDrawdownPctValue, 1500);
  EXPECT_EQ(s.m_maxDrawdownPctTrade, 2);
  EXPECT_EQ(s.m_maxDrawdownPctTrades, 2);
  EXPECT_TRUE(s.m_maxDrawdownPctDate == Day(2024, 1, 4));
  EXPECT_NEAR(s.m_maxDrawdownPctLength.days(), 4, 1e-9);
  EXPECT_DOUBLE_EQ(s.m_averageDrawdown, 1750);
  EXPECT_DOUBLE_EQ(s.m_averageDrawdownPct, 12.5);
  EXPECT_EQ(s.m_averageDrawdownTrades, 1);  // 3 / 2 in whole trades
  EXPECT_NEAR(s.m_averageDrawdownLength.days(), 2.5, 1e-9);
  EXPECT_NEAR(s.m_longestDrawdownLength.days(), 4, 1e-9);
  EXPECT_DOUBLE_EQ(s.m_longestDrawdownPct, 15);
}

TEST(Drawdowns, InvalidDatesMakeTheAverageLengthInvalid) {
  MarketSystem ms;
  std::vector<Pos> p = Results({-100, 100});
  p[0].entry = platform::OleDate::invalid();
  p[0].exit = Day(2024, 1, 3);
  p[1].entry = Day(2024, 1, 3);
  p[1].exit = Day(2024, 1, 5);
  Fill(ms, 10000, p, Day(2024, 1, 1));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_EQ(s.m_drawdownCount, 1);
  EXPECT_EQ(s.m_averageDrawdownLength.status(), platform::DateStatus::Invalid);
  EXPECT_EQ(s.m_longestDrawdownLength.days(), 0);  // an invalid length is never the longest
  EXPECT_TRUE(s.m_longestDrawdownLength.isValid());
}

}  // namespace
