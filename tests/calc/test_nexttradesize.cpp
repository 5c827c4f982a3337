// Size and margin of the next trade of a market system.
#include <gtest/gtest.h>

#include <vector>

#include "calc/statsfixture.h"

using statstest::Fill;
using statstest::Pos;
using statstest::Results;

namespace {

class NextTradeSize : public ::testing::Test {
 protected:
  // Three one-unit trades at 10000, with futures settings (point value 1, no margin).
  void Load(std::initializer_list<double> pls) {
    Fill(ms, 10000, Results(pls));
    ms.m_analysis.m_vehicle = 0;
  }
  int Recalculate() {
    int missing = 0;
    return ms.CalcEquity(missing);
  }
  MarketSystem ms;
};

TEST_F(NextTradeSize, FixedRiskSizesFromTheEnteredRiskAndEquity) {
  Load({100, -50, 80});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRisk;
  a.m_fixedFraction = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = -1;
  // 2 percent of 20000 over a risk of 150: 2.67 units.
  EXPECT_EQ(ms.CalcNextTradeSize(150, 20000, 0, 0, margin), 2);
  EXPECT_EQ(margin, 0);  // no margin set for futures
  // Less than one unit: size 0 and margin 0.
  margin = -1;
  EXPECT_EQ(ms.CalcNextTradeSize(500, 10000, 0, 0, margin), 0);
  EXPECT_EQ(margin, 0);
}

TEST_F(NextTradeSize, MarginLimitCutsTheSizeAndGivesTheMargin) {
  Load({100, -50});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 5;
  a.m_futuresMargin = 2500;
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = 0;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 4);
  EXPECT_DOUBLE_EQ(margin, 10000);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 50000, 0, 0, margin), 5);
  EXPECT_DOUBLE_EQ(margin, 12500);
}

TEST_F(NextTradeSize, NegativeDependencySkipsTheTradeAfterAWin) {
  Load({-50, 100});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 3;
  a.m_winRule = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = -1;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 0);
  EXPECT_EQ(margin, 0);
  // With the minimum-size option the skipped trade still takes the minimum.
  a.m_minSizeOn = 1;
  a.m_minSize = 1;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 1);

  // After a loss the next trade is taken.
  Load({100, -50});
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 3;
  a.m_winRule = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 3);
}

TEST_F(NextTradeSize, WithoutTradesFixedRatioStartsFromItsInitialSize) {
  Load({});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 1000;
  a.m_initialSize = 2;
  double margin = -1;
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), 2);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 12000, 0, 0, margin), 3);
  EXPECT_EQ(margin, 0);
}

// Sizing steps the fixed-ratio levels and the units added after losses forward; a question
// about the next trade must leave them as the last pass left them, or the answers drift.
TEST_F(NextTradeSize, AskingAgainGivesTheSameAnswer) {
  Load({100, -50, 80});
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;
  a.m_fixedRatioDelta = 1000;
  a.m_initialSize = 1;
  a.m_genRatioDeltaFraction = 0.5;  // steps down faster than up
  ASSERT_EQ(Recalculate(), kPassDone);
  double margin = 0;
  const int atLowEquity = ms.CalcNextTradeSize(100, 13500, 0, 0, margin);
  EXPECT_EQ(atLowEquity, 3);  // levels 11,000 and 13,000 passed
  EXPECT_EQ(ms.CalcNextTradeSize(100, 16500, 0, 0, margin), 4);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 13500, 0, 0, margin), atLowEquity);

  Load({100, -50});
  a.m_sizingMethod = kSizingFixedUnits;
  a.m_fixedUnits = 1;
  a.m_lossRule = kRuleAddUnitsAfterLosses;
  a.m_addLossesCount = 1;
  a.m_addLossesUnits = 2;
  ASSERT_EQ(Recalculate(), kPassDone);
  const int afterLoss = ms.CalcNextTradeSize(100, 10000, 0, 0, margin);
  EXPECT_EQ(ms.CalcNextTradeSize(100, 10000, 0, 0, margin), afterLoss);
}

TEST_F(NextTradeSize, PriceBasedMethodsUseTheNextEntryPrice) {
  // Percent of equity, 10 percent of 10000 over stocks priced at 40: 25 shares.
  Load({100, -50});
  Analysis& a = ms.m_analysis;
  a.m_vehicle = 1;
  a.m_stockMarginPct = 50;
  a.m_sizingMethod = kSizingPercentEquity;
  a.m_equityPct = 10;
  Recalculate();
  double margin = 0;
  EXPECT_EQ(ms.CalcNextTradeSize(0, 10000, 40, 0, margin), 25);
  EXPECT_DOUBLE_EQ(margin, 25 * 40 * 0.5);
}

}  // namespace
