#include <gtest/gtest.h>

#include <array>

#include "calc/calcfixture.h"
#include "platform/localetable.h"

using namespace calctest;

TEST(MarketSystemObject, DefaultsDescribeAnEmptySystem) {
  MarketSystem ms;
  EXPECT_EQ(ms.m_description, "NA");
  EXPECT_EQ(ms.DataSource().path, "Undef");
  EXPECT_EQ(ms.DataSource().format.m_commaSeparated, 1);
  EXPECT_EQ(ms.DataSource().format.m_tabSeparated + ms.DataSource().format.m_spaceSeparated +
                ms.DataSource().format.m_semicolonSeparated + ms.DataSource().format.m_linesToSkip,
            0);
  for (int code : ms.DataSource().format.m_columns) ASSERT_EQ(code, static_cast<int>(TradeColumnCode::Skip));
  EXPECT_TRUE(ms.m_equity.empty());
  EXPECT_EQ(ms.Control().busy.load(), 0);
  EXPECT_TRUE(ms.DataSource().reloadInterval.isValid());
  EXPECT_FALSE(ms.Control().mcDone.isSet());
}

TEST(MarketSystemObject, ResetSizesOrReleasesTheWorkArrays) {
  MarketSystem ms;
  ms.ClearAll(10);
  EXPECT_EQ(ms.m_sequence.m_capacity, 10);
  for (auto* points : {&ms.m_equity, &ms.m_firstPassEquity, &ms.m_drawdown, &ms.m_drawdownPct})
    EXPECT_EQ(points->size(), 11u);
  EXPECT_EQ(ms.m_equityDates.size(), 11u);
  EXPECT_TRUE(ms.m_equityDates[3].isValid());
  for (auto* trades : {&ms.m_paramUsed, &ms.m_netProfitLoss, &ms.m_netRisk, &ms.m_positionMargin,
                       &ms.m_marginInUse})
    EXPECT_EQ(trades->size(), 10u);
  EXPECT_EQ(ms.m_sizes.size(), 10u);
  EXPECT_EQ(ms.m_streak.size(), 10u);

  // Resetting to nothing clears the run state but keeps the Monte Carlo curves.
  ms.m_description = "Bonds";
  ms.Control().busy = 1;
  ms.Control().cancel = 1;
  ms.Control().cancelKeepBest = 1;
  ms.m_pointCount = 11;
  ms.m_mcHighEquity.assign(5, 1.0);
  ms.m_displayLcid = ms.m_parseLcid = 0x0407;
  ms.ClearTrades();
  EXPECT_EQ(ms.m_displayLcid, platform::LocaleTable::userDefault());
  EXPECT_EQ(ms.m_parseLcid, platform::LocaleTable::userDefault());
  EXPECT_EQ(ms.m_description, "NA");
  EXPECT_EQ(ms.Control().busy.load() + ms.Control().cancel.load() + ms.Control().cancelKeepBest.load(), 0);
  EXPECT_EQ(ms.m_pointCount, 0);
  EXPECT_TRUE(ms.m_equity.empty());
  EXPECT_TRUE(ms.m_sizes.empty());
  EXPECT_EQ(ms.m_mcHighEquity.size(), 5u);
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
  src.m_description = "Gold";
  src.Control().cancel = 1;
  src.Control().cancelKeepBest = 1;
  src.Control().mcError = "Monte Carlo analysis failed.";
  src.m_largestLoss = 250;
  src.DataSource().format.m_columnCount = 2;
  src.DataSource().format.m_columns = {};
  src.DataSource().format.m_columns[0] = 6;
  src.DataSource().format.m_columns[1] = 7;
  src.m_mcHighEquity.assign(9, 1.0);
  src.m_mcLowEquity.assign(9, 0.5);
  src.m_mcMedianEquity.assign(9, 2.0);
  src.m_analysis.m_mcValid = 1;
  src.m_equity[0] = 777;

  MarketSystem copy(src);
  EXPECT_EQ(copy.m_description, "Gold");
  EXPECT_EQ(copy.Control().cancel.load(), 1);
  EXPECT_EQ(copy.Control().cancelKeepBest.load(), 0);
  EXPECT_EQ(copy.Control().mcError, "");
  EXPECT_EQ(copy.m_largestLoss, 250);
  EXPECT_EQ(copy.m_equity.size(), 11u);
  EXPECT_EQ(copy.m_sizes.size(), 10u);
  EXPECT_EQ(copy.m_equity[0], 0.0);  // contents are not copied
  EXPECT_EQ(copy.m_mcHighEquity.size(), 9u);
  EXPECT_EQ(copy.m_mcMedianEquity[8], 2.0);
  EXPECT_EQ(copy.m_mcLowEquity[0], 0.5);
  EXPECT_EQ(copy.m_analysis.m_mcValid, 1);
  EXPECT_EQ(copy.DataSource().format.m_columns[1], 7);
  EXPECT_EQ(copy.DataSource().format.m_columns[2], static_cast<int>(TradeColumnCode::Skip));
  EXPECT_EQ(copy.m_sequence.m_orderLength, 8);

  // Assignment keeps what it does not copy.
  MarketSystem target;
  target.Control().mcError = "kept";
  target.Control().cancelKeepBest = 1;
  target.m_mcLowEquity.assign(3, 5.0);
  target = src;
  EXPECT_EQ(target.Control().mcError, "kept");
  EXPECT_EQ(target.Control().cancelKeepBest.load(), 1);
  EXPECT_EQ(target.m_mcLowEquity.size(), 9u);
  EXPECT_EQ(target.m_description, "Gold");
}

// Curves are results only as a whole set with one value per point: a missing or short curve
// (an old document, a failed run, a reload that changed the trades) copies none and the copy
// does not claim valid Monte Carlo results.
TEST(MarketSystemObject, CopiesIncompleteMonteCarloCurvesAsNoResult) {
  MarketSystem src;
  Load(src, std::vector<Trade>(8, PlTrade(100)));
  src.m_analysis.m_mcValid = 1;
  const auto curves = [](MarketSystem& ms) {
    return std::array<std::vector<double>*, 3>{&ms.m_mcHighEquity, &ms.m_mcLowEquity, &ms.m_mcMedianEquity};
  };
  for (int broken = 0; broken < 3; ++broken) {
    for (auto* c : curves(src)) c->assign(9, 1.0);
    curves(src)[broken]->resize(broken == 1 ? 0 : 5);
    MarketSystem copy(src);
    for (auto* c : curves(copy)) EXPECT_TRUE(c->empty()) << broken;
    EXPECT_EQ(copy.m_analysis.m_mcValid, 0) << broken;
    MarketSystem target;
    target.m_mcHighEquity.assign(9, 3.0);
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
