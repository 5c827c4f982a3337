/*
 * Writes a portfolio's optimization section and compares its markup with literal lines. The tests
 * fill the optimization record by hand instead of running a search, alter some of its fields and
 * check the whole report or the lines concerned. Settings, rules and sizing methods are read from
 * that record, while the optimal parameters come from each member's sizing data. Many checks go by
 * line number, so a line added to the report or dropped from it moves the indices after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/model/chartformat.h"
#include "reports/portreportfixture.h"
#include "reports/portreports.h"

using namespace portreporttest;

namespace {

// The members of BuildMemberTables, optimised for the rate of return through Monte Carlo with a
// drawdown limit: member 1 at 3 contracts, member 2 at 4.25 percent of equity.
void BuildOptimised(Portfolio& pf) {
  BuildMemberTables(pf);
  PortOptData& opt = pf.m_optData;
  // Sizes the record for two members. It comes before the assignments so that it cannot clear
  // them.
  opt.Reset(2);
  opt.m_startingEquity = 50000;
  opt.m_objective = kObjectiveRateOfReturn;
  opt.m_ddLimitOn = 1;
  opt.m_maxDDPct = 25;
  opt.m_usedMC = 1;
  opt.m_mcConfidence = 95;
  opt.m_mcSamples = 1000;
  opt.m_valid = 1;
  opt.m_bestObjective = 123.456;
  opt.m_bestMaxDDPct = 18.5;
  opt.m_memberMethod = {kSizingFixedUnits, kSizingPercentEquity};
  // The optimum sits in the slot of the sizing method. The index has to match the method recorded
  // for that member above, or the table would print a different slot.
  pf.m_memberSizing[0].m_optParam1[kSizingFixedUnits] = 3;
  pf.m_memberSizing[1].m_optParam1[kSizingPercentEquity] = 4.25;
}

ReportMarkup Write(const Portfolio& pf, const PortChartFormat& format = {}) {
  // Starts with a stray line, so a writer that appended would shift every index and fail the
  // comparisons.
  ReportMarkup lines{"left over"};
  WritePortfolioOptimizationReport("Growth", pf, format, lines);
  return lines;
}

}  // namespace

TEST(PortfolioOptimizationReport, TwoMembersThroughMonteCarloWithDrawdownLimit) {
  Portfolio pf;
  BuildOptimised(pf);
  // Settings changed since the run do not show: the record holds what the run used.
  pf.m_combined.m_analysis.m_startingEquity = 75000;
  pf.m_combined.m_analysis.m_eqStopOn = 1;
  // Member 1's row must still read "Fixed Contracts", the method in the record, and not the Kelly
  // method set here.
  pf.m_memberMethod[0] = kSizingKelly;
  PortChartFormat format;
  // Taken after the changes above, so the comparison at the end shows only what the writer did.
  const DocumentState before = StateOf(pf, format);
  const ReportMarkup expected = {
      "\\bPortfolio: Growth",
      "\\s",
      "\\hAnalysis Settings",
      "\\nInitial Account Equity: $50,000.00",
      "Refer to market systems for margins, costs, and fees",
      "\\s",
      "Optimized for Rate of Return",
      "Drawdown limited to 25.00%",
      "Optimized using Monte Carlo analysis",
      "Confidence Level for Monte Carlo Analysis: 95.00%",
      "Number of Monte Carlo Samples: 1,000",
      "\\s",
      "\\hOptimization Results",
      "\\nRate of Return at Optimum: 123.46",
      "Max Percent Drawdown at Optimum: 18.50%",
      "\\s",
      "\\t\\bMS\\fDescription\\fSizing Method\\fOptimal Parameter\\f",
      "\\n1\\fBonds\\fFixed Contracts\\fContracts = 3\\f",
      "2\\fTech\\\\tStocks\\fPercent Equity\\f%Equity = 4.250%\\f\\e",
      "\\s",
  };
  EXPECT_EQ(Write(pf, format), expected);
  EXPECT_EQ(StateOf(pf, format), before);
}

TEST(PortfolioOptimizationReport, ObjectiveLineDecimalsAndNames) {
  struct Case {
    int objective;
    double value;
    const char* line;
  };
  // Decimals follow the size of the value: four below 1, three from 1 up to 10, two from 10 on.
  // They are chosen before rounding, so 9.9996 gets three and prints 10.000, while 10 prints
  // 10.00. Negative values fall in the lowest band, hence -2.0000. An unknown objective such as 42
  // takes the name and format of the rate of return.
  const Case cases[] = {
      {kObjectiveRateOfReturn, 0.12345, "\\nRate of Return at Optimum: 0.1235"},
      {kObjectiveRateOfReturn, 5.5, "\\nRate of Return at Optimum: 5.500"},
      {kObjectiveRateOfReturn, 123.456, "\\nRate of Return at Optimum: 123.46"},
      {kObjectiveRateOfReturn, -2, "\\nRate of Return at Optimum: -2.0000"},
      {kObjectiveRateOfReturn, std::numeric_limits<double>::quiet_NaN(), "\\nRate of Return at Optimum: nan"},
      {kObjectiveAveTrade, 10, "\\nAve Trade ($) at Optimum: 10.00"},
      {kObjectiveNetProfit, 9.9996, "\\nNet Profit at Optimum: 10.000"},
      {42, 1, "\\nRate of Return at Optimum: 1.000"},
  };
  for (const Case& c : cases) {
    Portfolio pf;
    BuildOptimised(pf);
    pf.m_optData.m_objective = c.objective;
    pf.m_optData.m_bestObjective = c.value;
    const ReportMarkup lines = Write(pf);
    EXPECT_EQ(lines[13], c.line) << c.value;
    // The heading must use the same name as the record gives, also for the unknown objective.
    EXPECT_EQ(lines[6], "Optimized for " + pf.m_optData.GetObjectiveName());
  }
}

TEST(PortfolioOptimizationReport, OverTheSequenceWithoutLimit) {
  Portfolio pf;
  BuildOptimised(pf);
  pf.m_optData.m_usedMC = 0;
  pf.m_optData.m_ddLimitOn = 0;
  const ReportMarkup lines = Write(pf);
  EXPECT_EQ(ReportMarkup(lines.begin() + 6, lines.begin() + 10),
            (ReportMarkup{"Optimized for Rate of Return", "No constraint on max percent drawdown",
                          "Optimized over existing sequence of trades", "\\s"}));
}

TEST(PortfolioOptimizationReport, MemberCountMismatchEndsAfterTheDrawdownLine) {
  Portfolio pf;
  BuildOptimised(pf);
  pf.m_optData.m_memberCount = 3;
  // Keeps the method list as long as the count of 3, so the only mismatch is with the portfolio's
  // two members.
  pf.m_optData.m_memberMethod.push_back(kSizingNone);
  const ReportMarkup lines = Write(pf);
  // These are the first 16 of the full report's 20 lines. The member table and the spacer after it
  // are left out, since the record's rows no longer match the members.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[14], "Max Percent Drawdown at Optimum: 18.50%");
  EXPECT_EQ(lines[15], "\\s");
}

TEST(PortfolioOptimizationReport, NoMembersStoredForNone) {
  Portfolio pf;
  porttest::Build(pf, {});
  ShowEnUs(pf);
  // A record for no members agrees with a portfolio of none, so the table is still written and
  // closes on its titles, unlike after a mismatch.
  pf.m_optData.Reset(0);
  const ReportMarkup lines = Write(pf);
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[12], "Max Percent Drawdown at Optimum: 0.00%");
  EXPECT_EQ(lines[14], "\\t\\bMS\\fDescription\\fSizing Method\\fOptimal Parameter\\f\\e");
  EXPECT_EQ(lines[15], "\\s");
}

// The rule block comes from the record, with the short unit word and the "individual" notices.
TEST(PortfolioOptimizationReport, StoredRules) {
  Portfolio pf;
  BuildOptimised(pf);
  PortOptData& opt = pf.m_optData;
  opt.m_fixedUntilOn = 1;
  opt.m_fixedUntilSize = 2;
  opt.m_fixedUntilEquity = 150000;
  opt.m_minSizeOn = 1;
  // This rule prints two lines, the decrease itself and the length of the moving average it is
  // measured against.
  opt.m_eqDecreaseOn = 1;
  opt.m_eqDecreasePct = 50;
  opt.m_maLength = 10;
  opt.m_ignoreMemberCrossover = 1;
  opt.m_ignoreMemberDependency = 1;
  const ReportMarkup lines = Write(pf);
  const ReportMarkup expected = {
      "Refer to market systems for margins, costs, and fees",
      "\\s",
      "Trade 2 shr/cntr until equity reaches $150,000.00",
      "No skipped trades. Trade at least one shr/cntr per trade",
      "Decrease position size 50.00% when equity crosses below moving average.",
      "Length of moving average of equity curve: 10 trades",
      "All crossover rules in individual market system files deactivated",
      "All dependency rules in individual market system files deactivated",
      "\\s",
      "Optimized for Rate of Return",
  };
  EXPECT_EQ(ReportMarkup(lines.begin() + 4, lines.begin() + 14), expected);
}

// The notices alone bring no spacer before them.
TEST(PortfolioOptimizationReport, NoticeAloneHasNoSpacer) {
  Portfolio pf;
  BuildOptimised(pf);
  pf.m_optData.m_ignoreMemberCrossover = 1;
  const ReportMarkup lines = Write(pf);
  EXPECT_EQ(ReportMarkup(lines.begin() + 4, lines.begin() + 7),
            (ReportMarkup{"Refer to market systems for margins, costs, and fees",
                          "All crossover rules in individual market system files deactivated", "\\s"}));
}
