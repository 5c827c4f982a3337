// Monte Carlo analysis of a portfolio: the generic run over portfolio copies, with its results in
// the combined system.
#include <gtest/gtest.h>

#include <vector>

#include "calc/portfoliofixture.h"
#include "engine/calc/portfolio.h"

namespace {

using porttest::Day;
using porttest::DatedMember;

MonteCarloOptions Seeded(std::uint64_t seed, int workers) {
  MonteCarloOptions o;
  o.seed = seed;
  o.workers = workers;
  return o;
}

// Three dated members whose trades interleave; fixed risk makes every size follow the shared
// equity, so the order of the trades matters.
void Prepare(Portfolio& pf, int method, int samples) {
  porttest::Build(pf,
                  {DatedMember({Day(120, 0, 3), Day(-80, 2, 6), Day(45, 5, 9), Day(-30, 8, 12), Day(200, 11, 15)}),
                   DatedMember({Day(-60, 1, 4), Day(90, 4, 7), Day(-150, 6, 10), Day(75, 9, 14)}),
                   DatedMember({Day(30, 3, 5), Day(-45, 7, 11), Day(130, 10, 13), Day(-20, 12, 16)})},
                  2000);
  for (std::size_t i = 0; i < pf.m_members.size(); ++i) {
    pf.m_memberMethod[i] = method;
    pf.m_memberSizing[i].m_userParam1[kSizingFixedUnits] = 1;
    pf.m_memberSizing[i].m_userParam1[kSizingFixedRisk] = 10;
    pf.m_members[i].m_analysis.m_maxSize = 1000;
    for (Trade& t : pf.m_members[i].m_sequence.m_trades.Edit()) {
      t.m_risk = 50;
      t.m_hasRisk = 1;
    }
  }
  Analysis& a = pf.m_combined.m_analysis;
  a.m_mcSamples = samples;
  a.m_mcConfidence = 95;
  ASSERT_EQ(porttest::Pass(pf), kPassDone);
}

void StartAndWait(Portfolio& pf, const MonteCarloOptions& o) {
  StartPortMonteCarlo(pf, o);
  pf.m_mcDoneEvent.wait();
  // Once the run is done its results may be read.
  EXPECT_EQ(pf.m_combined.Control().mcRunning.load(), 0);
  pf.m_mcDoneEvent.set();
}

std::vector<double> Curve(const MarketSystem& ms) {
  return std::vector<double>(ms.Curve().equity.begin(), ms.Curve().equity.begin() + ms.Curve().pointCount);
}

void ExpectCurvesFit(const MarketSystem& ms) {
  const std::size_t points = static_cast<std::size_t>(ms.m_sequence.m_orderLength) + 1;
  EXPECT_EQ(ms.m_analysis.m_mcValid, 1);
  EXPECT_EQ(ms.Curve().mcHighEquity.size(), points);
  EXPECT_EQ(ms.Curve().mcLowEquity.size(), points);
  EXPECT_EQ(ms.Curve().mcMedianEquity.size(), points);
}

}  // namespace

// With one unit of every trade the order changes the path of the whole portfolio but not where
// it ends, so every result that does not depend on the order is the master's.
TEST(PortfolioMonteCarlo, OrderIndependentResultsAreTheMasters) {
  Portfolio pf;
  Prepare(pf, kSizingFixedUnits, 300);
  const std::vector<double> master = Curve(pf.m_combined);
  const PerfStats stats = pf.m_combined.m_analysis.m_statsAll;
  std::vector<std::vector<std::int32_t>> orders;
  for (const MarketSystem& m : pf.m_members) orders.push_back(m.m_sequence.m_order);

  StartAndWait(pf, Seeded(21, 0));
  const MarketSystem& c = pf.m_combined;
  ASSERT_EQ(c.Control().cancel.load(), 0);
  ExpectCurvesFit(c);
  EXPECT_EQ(c.Curve().mcLowEquity.front(), master.front());
  EXPECT_EQ(c.Curve().mcLowEquity.back(), master.back());
  EXPECT_EQ(c.Curve().mcHighEquity.back(), master.back());
  EXPECT_EQ(c.Curve().mcMedianEquity.back(), master.back());
  EXPECT_DOUBLE_EQ(c.m_analysis.m_mcNetProfit, stats.m_netProfit);
  EXPECT_DOUBLE_EQ(c.m_analysis.m_mcFinalEquity, stats.m_finalEquity);
  EXPECT_EQ(c.m_analysis.m_mcMaxSize, 1);
  bool spread = false;
  for (std::size_t p = 0; p < c.Curve().mcLowEquity.size(); ++p) {
    EXPECT_LE(c.Curve().mcLowEquity[p], c.Curve().mcHighEquity[p]);
    spread = spread || c.Curve().mcLowEquity[p] < c.Curve().mcHighEquity[p];
  }
  EXPECT_TRUE(spread);
  // The master is only read.
  for (std::size_t m = 0; m < pf.m_members.size(); ++m) EXPECT_EQ(pf.m_members[m].m_sequence.m_order, orders[m]);
  EXPECT_EQ(Curve(pf.m_combined), master);
}

TEST(PortfolioMonteCarlo, SameSeedSameResultsOnOneAndEightWorkers) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Portfolio one, eight;
    for (Portfolio* pf : {&one, &eight}) {
      Prepare(*pf, kSizingFixedRisk, 203);
      pf->m_combined.m_analysis.m_mcMode = mode;
      pf->m_combined.m_analysis.m_mcPredictTrades = 5;
      pf->m_combined.m_analysis.m_mcFallTestOn = 1;
      pf->m_combined.m_analysis.m_mcFallPercent = 5;
      pf->m_combined.m_analysis.m_mcFallTrades = 4;
    }
    StartAndWait(one, Seeded(77, 1));
    StartAndWait(eight, Seeded(77, 8));
    ExpectCurvesFit(one.m_combined);
    EXPECT_EQ(one.m_combined.Curve().mcHighEquity, eight.m_combined.Curve().mcHighEquity);
    EXPECT_EQ(one.m_combined.Curve().mcLowEquity, eight.m_combined.Curve().mcLowEquity);
    EXPECT_EQ(one.m_combined.Curve().mcMedianEquity, eight.m_combined.Curve().mcMedianEquity);
    EXPECT_TRUE(one.m_combined.m_analysis == eight.m_combined.m_analysis);
    EXPECT_LT(one.m_combined.Curve().mcLowEquity.back(), one.m_combined.Curve().mcHighEquity.back());
  }
}

// Predicting the last exits redraws only the trades that exit in that part: the curve before it
// is the master's in every iteration.
TEST(PortfolioMonteCarlo, PredictionKeepsTheHistory) {
  Portfolio pf;
  Prepare(pf, kSizingFixedRisk, 200);
  pf.m_combined.m_analysis.m_mcMode = 1;
  pf.m_combined.m_analysis.m_mcPredictTrades = 4;
  pf.m_combined.m_analysis.m_mcConfidence = 100;
  const std::vector<double> master = Curve(pf.m_combined);
  ASSERT_EQ(master.size(), 14u);
  StartAndWait(pf, Seeded(5, 0));
  ExpectCurvesFit(pf.m_combined);
  for (std::size_t p = 0; p <= 9; ++p) {
    EXPECT_EQ(pf.m_combined.Curve().mcLowEquity[p], master[p]) << p;
    EXPECT_EQ(pf.m_combined.Curve().mcHighEquity[p], master[p]) << p;
  }
  EXPECT_LT(pf.m_combined.Curve().mcLowEquity[13], pf.m_combined.Curve().mcHighEquity[13]);
}

// A failure leaves the previous results, but not as valid (their curves are gone); a cancel
// leaves them as they were.
TEST(PortfolioMonteCarlo, FailureLeavesThePreviousResultsNotValidAndCancelAsTheyWere) {
  Portfolio pf;
  Prepare(pf, kSizingFixedRisk, 100);
  StartAndWait(pf, Seeded(3, 0));
  ExpectCurvesFit(pf.m_combined);
  const double previous = pf.m_combined.m_analysis.m_mcNetProfit;

  // A run that does not fit in memory fails: the portfolio holds the text, the combined system
  // the cancel flag.
  MonteCarloOptions tight = Seeded(3, 0);
  tight.memoryBudget = 4096;
  StartAndWait(pf, tight);
  EXPECT_EQ(pf.m_combined.Control().cancel.load(), 1);
  EXPECT_EQ(pf.m_mcError, MonteCarloError::Failed);
  EXPECT_EQ(pf.m_combined.Control().mcError, MonteCarloError::None);
  EXPECT_EQ(pf.m_combined.m_analysis.m_mcValid, 0);
  EXPECT_TRUE(pf.m_combined.Curve().mcHighEquity.empty());
  EXPECT_EQ(pf.m_combined.m_analysis.m_mcNetProfit, previous);

  // A cancel raised while a long run goes on stops it; the waiter always wakes. The results are
  // as the run before left them: a complete run's, curves and all.
  StartAndWait(pf, Seeded(3, 0));
  const std::vector<double> median = pf.m_combined.Curve().mcMedianEquity;
  const double complete = pf.m_combined.m_analysis.m_mcNetProfit;
  pf.m_combined.m_analysis.m_mcSamples = 2'000'000;
  StartPortMonteCarlo(pf, Seeded(4, 0));
  pf.m_combined.Control().cancel = 1;
  pf.m_mcDoneEvent.wait();
  pf.m_mcDoneEvent.set();
  EXPECT_EQ(pf.m_combined.Control().cancel.load(), 1);
  EXPECT_LT(pf.m_combined.Control().mcIterationsDone.load(), 2'000'000);
  EXPECT_EQ(pf.m_combined.m_analysis.m_mcValid, 1);
  EXPECT_EQ(pf.m_combined.Curve().mcMedianEquity, median);
  EXPECT_EQ(pf.m_combined.m_analysis.m_mcNetProfit, complete);
  EXPECT_EQ(pf.m_mcError, MonteCarloError::Cancelled) << "a cancel is not a failure";
}

TEST(PortfolioMonteCarlo, PortfolioWithoutPositionsMergesResultsWithoutCurves) {
  Portfolio pf;
  pf.m_combined.m_analysis.m_mcSamples = 5;
  StartAndWait(pf, Seeded(1, 0));
  EXPECT_EQ(pf.m_combined.Control().cancel.load(), 0);
  EXPECT_EQ(pf.m_combined.m_analysis.m_mcValid, 1);
  EXPECT_TRUE(pf.m_combined.Curve().mcHighEquity.empty());
}
