#include <gtest/gtest.h>

#include <array>

#include "calc/calcfixture.h"
#include "platform/localetable.h"

using namespace calctest;

TEST(MarketSystemObject, DefaultsDescribeAnEmptySystem) {
  MarketSystem ms;
  EXPECT_EQ(ms.m_info.description, "NA");
  EXPECT_EQ(ms.DataSource().path, "Undef");
  EXPECT_EQ(ms.DataSource().format.m_commaSeparated, 1);
  EXPECT_EQ(ms.DataSource().format.m_tabSeparated + ms.DataSource().format.m_spaceSeparated +
                ms.DataSource().format.m_semicolonSeparated + ms.DataSource().format.m_linesToSkip,
            0);
  for (int code : ms.DataSource().format.m_columns) ASSERT_EQ(code, static_cast<int>(TradeColumnCode::Skip));
  EXPECT_TRUE(ms.Curve().equity.empty());
  EXPECT_EQ(ms.Control().busy.load(), 0);
  EXPECT_TRUE(ms.DataSource().reloadInterval.isValid());
  EXPECT_FALSE(ms.Control().mcDone.isSet());
}

TEST(MarketSystemObject, ResetSizesOrReleasesTheWorkArrays) {
  MarketSystem ms;
  ms.ClearAll(10);
  EXPECT_EQ(ms.m_sequence.m_capacity, 10);
  for (auto* points : {&ms.Curve().equity, &ms.Curve().drawdown, &ms.Curve().drawdownPct})
    EXPECT_EQ(points->size(), 11u);
  // Made by the first pass under the equity-curve rule.
  EXPECT_TRUE(ms.Curve().firstPassEquity.empty());
  EXPECT_EQ(ms.Curve().equityDates.size(), 11u);
  EXPECT_TRUE(ms.Curve().equityDates[3].isValid());
  for (auto* trades : {&ms.Curve().paramUsed, &ms.Curve().netProfitLoss, &ms.Curve().netRisk, &ms.Curve().positionMargin,
                       &ms.Curve().marginInUse})
    EXPECT_EQ(trades->size(), 10u);
  EXPECT_EQ(ms.Curve().sizes.size(), 10u);
  EXPECT_EQ(ms.Curve().streak.size(), 10u);

  // Resetting to nothing clears the run state but keeps the Monte Carlo curves.
  ms.m_info.description = "Bonds";
  ms.Control().busy = 1;
  ms.Control().cancel = 1;
  ms.Control().cancelKeepBest = 1;
  ms.WritableCurve().pointCount = 11;
  ms.WritableCurve().mcHighEquity.assign(5, 1.0);
  ms.m_info.displayLcid = ms.m_info.parseLcid = 0x0407;
  ms.ClearTrades();
  EXPECT_EQ(ms.m_info.displayLcid, platform::LocaleTable::userDefault());
  EXPECT_EQ(ms.m_info.parseLcid, platform::LocaleTable::userDefault());
  EXPECT_EQ(ms.m_info.description, "NA");
  EXPECT_EQ(ms.Control().busy.load() + ms.Control().cancel.load() + ms.Control().cancelKeepBest.load(), 0);
  EXPECT_EQ(ms.Curve().pointCount, 0);
  EXPECT_TRUE(ms.Curve().equity.empty());
  EXPECT_TRUE(ms.Curve().sizes.empty());
  EXPECT_EQ(ms.Curve().mcHighEquity.size(), 5u);
}

TEST(MarketSystemObject, CopiesGetFreshWorkArraysAndTheirOwnRunState) {
  MarketSystem src;
  src.ClearAll(10);
  std::vector<Trade> trades(8, PlTrade(100));
  Load(src, trades);
  // Ten slots, eight positions.
  src.m_sequence.m_trades.Edit().resize(10);
  src.m_sequence.m_capacity = 10;
  src.SizeWorkArrays(10);
  src.m_info.description = "Gold";
  src.Control().cancel = 1;
  src.Control().cancelKeepBest = 1;
  src.Control().mcError = MonteCarloError::Failed;
  src.m_oneUnit.largestLoss = 250;
  src.DataSource().format.m_columnCount = 2;
  src.DataSource().format.m_columns = {};
  src.DataSource().format.m_columns[0] = 6;
  src.DataSource().format.m_columns[1] = 7;
  src.WritableCurve().mcHighEquity.assign(9, 1.0);
  src.WritableCurve().mcLowEquity.assign(9, 0.5);
  src.WritableCurve().mcMedianEquity.assign(9, 2.0);
  src.m_analysis.m_mcValid = 1;
  src.WritableCurve().equity[0] = 777;

  MarketSystem copy(src);
  EXPECT_EQ(copy.m_info.description, "Gold");
  EXPECT_EQ(copy.Control().cancel.load(), 1);
  EXPECT_EQ(copy.Control().cancelKeepBest.load(), 0);
  EXPECT_EQ(copy.Control().mcError, MonteCarloError::None);
  EXPECT_EQ(copy.m_oneUnit.largestLoss, 250);
  EXPECT_EQ(copy.Curve().equity.size(), 11u);
  EXPECT_EQ(copy.Curve().sizes.size(), 10u);
  EXPECT_EQ(copy.Curve().equity[0], 0.0);  // contents are not copied
  EXPECT_EQ(copy.Curve().mcHighEquity.size(), 9u);
  EXPECT_EQ(copy.Curve().mcMedianEquity[8], 2.0);
  EXPECT_EQ(copy.Curve().mcLowEquity[0], 0.5);
  EXPECT_EQ(copy.m_analysis.m_mcValid, 1);
  EXPECT_EQ(copy.DataSource().format.m_columns[1], 7);
  EXPECT_EQ(copy.DataSource().format.m_columns[2], static_cast<int>(TradeColumnCode::Skip));
  EXPECT_EQ(copy.m_sequence.m_orderLength, 8);

  // Assignment keeps what it does not copy.
  MarketSystem target;
  target.Control().mcError = MonteCarloError::None;
  target.Control().cancelKeepBest = 1;
  target.WritableCurve().mcLowEquity.assign(3, 5.0);
  target = src;
  EXPECT_EQ(target.Control().mcError, MonteCarloError::None);
  EXPECT_EQ(target.Control().cancelKeepBest.load(), 1);
  EXPECT_EQ(target.Curve().mcLowEquity.size(), 9u);
  EXPECT_EQ(target.m_info.description, "Gold");
}

// Curves are results only as a whole set with one value per point: a missing or short curve
// (an old document, a failed run, a reload that changed the trades) copies none and the copy
// does not claim valid Monte Carlo results.
TEST(MarketSystemObject, CopiesIncompleteMonteCarloCurvesAsNoResult) {
  MarketSystem src;
  Load(src, std::vector<Trade>(8, PlTrade(100)));
  src.m_analysis.m_mcValid = 1;
  const auto curves = [](MarketSystem& ms) {
    return std::array<std::vector<double>*, 3>{&ms.WritableCurve().mcHighEquity, &ms.WritableCurve().mcLowEquity, &ms.WritableCurve().mcMedianEquity};
  };
  for (int broken = 0; broken < 3; ++broken) {
    for (auto* c : curves(src)) c->assign(9, 1.0);
    curves(src)[broken]->resize(broken == 1 ? 0 : 5);
    MarketSystem copy(src);
    for (auto* c : curves(copy)) EXPECT_TRUE(c->empty()) << broken;
    EXPECT_EQ(copy.m_analysis.m_mcValid, 0) << broken;
    MarketSystem target;
    target.WritableCurve().mcHighEquity.assign(9, 3.0);
    target = src;
    for (auto* c : curves(target)) EXPECT_TRUE(c->empty()) << broken;
    EXPECT_EQ(target.m_analysis.m_mcValid, 0) << broken;
  }
  // Without positions a run has results and no curves; a copy keeps them valid.
  MarketSystem empty;
  empty.m_analysis.m_mcValid = 1;
  MarketSystem emptyCopy(empty);
  EXPECT_EQ(emptyCopy.m_analysis.m_mcValid, 1);
}
