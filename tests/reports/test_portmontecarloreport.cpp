#include <gtest/gtest.h>

#include <algorithm>

#include "engine/model/chartformat.h"
#include "reports/portreportfixture.h"
#include "reports/portreports.h"

using namespace portreporttest;

namespace {

// The members of BuildMemberTables with Monte Carlo results on the combined system: 500
// samples at 95 %, the worst drawdown stored as a positive 12,000 and 15.5 %, sizes 300, 100
// and 180.
void BuildWithResults(Portfolio& pf) {
  BuildMemberTables(pf);
  Analysis& a = pf.m_combined.m_analysis;
  a.m_mcValid = 1;
  a.m_mcSamples = 500;
  a.m_mcConfidence = 95;
  a.m_mcNetProfit = 25000;
  a.m_mcMaxSize = 300;
  a.m_mcMinSize = 100;
  a.m_mcAverageSize = 180;
  a.m_mcMaxDrawdown = 12000;
  a.m_mcMaxDrawdownPct = 15.5;
  a.m_mcAverageDrawdown = 4000;
  a.m_mcAverageDrawdownPct = -6.25;
  for (int k = 0; k < Analysis::kLevelCount; ++k) a.m_mcLevels[static_cast<std::size_t>(k)] = 50 + 3 * k;
}

ReportMarkup Write(const Portfolio& pf, const PortChartFormat& format = {}) {
  ReportMarkup lines{"left over"};
  WritePortfolioMonteCarloReport("Growth", pf, format, lines);
  return lines;
}

constexpr std::size_t kResults = 33;  // the first line of the results table with two members

}  // namespace

TEST(PortfolioMonteCarloReport, NamesTheMembersWithdrawals) {
  // Every iteration took them, as a market system's report says of its own.
  Portfolio pf;
  BuildWithResults(pf);
  Analysis& second = pf.m_members[1].m_analysis;
  second.m_withdrawalsOn = 1;
  second.m_withdrawalFixed = 1;
  second.m_withdrawalAmount = 500;
  second.m_withdrawalPeriod = 1;
  const ReportMarkup lines = Write(pf);
  const auto at = std::find(lines.begin(), lines.end(), "MS 2: Withdraw $500.00 every month");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 2), "Number of Monte Carlo Samples: 500");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Withdraw") != std::string::npos; }), 1);
}

TEST(PortfolioMonteCarloReport, TradingParametersAndResults) {
  Portfolio pf;
  BuildWithResults(pf);
  pf.m_members[0].m_info.description.clear();
  pf.m_members[1].m_info.description.clear();
  pf.m_memberPaths[1].clear();
  PortChartFormat format;
  const DocumentState before = StateOf(pf, format);
  const ReportMarkup lines = Write(pf, format);
  const ReportMarkup head = {
      "\\bPortfolio: Growth",
      "\\s",
      "\\hTrading Parameters",
      "\\nInitial Account Equity: $100,000.00",
      "Refer to market systems for margins, costs, and fees",
      "\\s",
      "\\t\\bMS\\fDescription\\fSizing Method\\fParameters\\f",
      // Without descriptions: the path, backslashes doubled, or nothing without a path.
      "\\n1\\fC:\\\\Data\\\\A.qvx\\fFixed Contracts\\fContracts = 2\\f",
      "2\\f\\fPercent Equity\\f%Equity = 3.500%\\f\\e",
      "\\s",
      "Number of Monte Carlo Samples: 500",
      "Include all trades in MC analysis.",
      "\\s",
      "\\hKey Results at Select Confidence Levels",
  };
  ASSERT_EQ(lines.size(), 53u);
  EXPECT_EQ(ReportMarkup(lines.begin(), lines.begin() + 14), head);
  EXPECT_EQ(lines[kResults], "\\n\\tTotal Net Profit: $25,000.00\\fMaximum Position Size: 300\\f");
  EXPECT_EQ(lines[kResults + 1], "Final Account Equity: $0.00\\fMinimum Position Size: 100\\f");
  EXPECT_EQ(lines[kResults + 2], "Return on Starting Equity: 0.000%\\fAverage Position Size: 180\\f");
  // Drawdowns read as losses in money and as unsigned percentages, however they are stored.
  EXPECT_EQ(lines[kResults + 15], "Worst Case Drawdown: ($12,000.00)\\fReturn/Drawdown Ratio: 0.000\\f");
  EXPECT_EQ(lines[kResults + 16], "Worst Case Drawdown (%): 15.50%\\fModified Sharpe Ratio: 0.000\\f");
  EXPECT_EQ(lines[kResults + 17], "Average Drawdown: ($4,000.00)");
  EXPECT_EQ(lines[kResults + 18], "Average Drawdown (%): 6.250%\\e");
  // No probability test: the section ends with the spacer alone.
  EXPECT_EQ(lines.back(), "\\s");
  EXPECT_EQ(StateOf(pf, format), before);
}

// A German member of an English (US) portfolio: its parameters read as the portfolio's figures.
TEST(PortfolioMonteCarloReport, MemberParametersInThePortfoliosLocale) {
  Portfolio pf;
  BuildWithResults(pf);
  pf.m_members[1].m_info.displayLcid = kDeDe;
  EXPECT_EQ(Write(pf)[8], "2\\fTech\\\\tStocks\\fPercent Equity\\f%Equity = 3.500%\\f\\e");
}

// The rule block: a spacer only when a rule is in force, the long unit words, the "individual"
// notices without a full stop; the notices alone bring no spacer.
TEST(PortfolioMonteCarloReport, RuleBlock) {
  struct Case {
    const char* name;
    void (*set)(Portfolio&);
    ReportMarkup block;
  };
  const Case cases[] = {
      {"none", [](Portfolio&) {}, {}},
      {"crossover notice alone", [](Portfolio& pf) { pf.m_ignoreMemberCrossover = 1; },
       {"All crossover rules in individual market system files deactivated"}},
      {"fixed size until a level",
       [](Portfolio& pf) {
         pf.m_combined.m_analysis.m_fixedUntilOn = 1;
         pf.m_combined.m_analysis.m_fixedUntilSize = 3;
         pf.m_combined.m_analysis.m_fixedUntilEquity = 120000;
       },
       {"\\s", "Trade 3 shares/contracts until equity reaches $120,000.00"}},
      {"no skipped trades with a dependency rule",
       [](Portfolio& pf) {
         pf.m_combined.m_analysis.m_minSizeOn = 1;
         pf.m_combined.m_analysis.m_winRule = kRulePositiveDependency;
         pf.m_ignoreMemberDependency = 1;
       },
       {"\\s", "No skipped trades. Trade at least one share/contract per trade",
        "Positive dependency. Skip trades after a loss until a win.",
        "All dependency rules in individual market system files deactivated"}},
  };
  for (const Case& c : cases) {
    Portfolio pf;
    BuildWithResults(pf);
    c.set(pf);
    const ReportMarkup lines = Write(pf);
    const std::size_t count = c.block.size();
    ASSERT_EQ(lines.size(), 53u + count) << c.name;
    EXPECT_EQ(ReportMarkup(lines.begin() + 9, lines.begin() + 9 + static_cast<std::ptrdiff_t>(count)), c.block)
        << c.name;
    EXPECT_EQ(lines[9 + count], "\\s") << c.name;
    EXPECT_EQ(lines[10 + count], "Number of Monte Carlo Samples: 500") << c.name;
  }
}

TEST(PortfolioMonteCarloReport, OneMemberAndProbabilityTests) {
  Portfolio pf;
  porttest::Build(pf, {porttest::Undated({100})});
  ShowEnUs(pf);
  Analysis& a = pf.m_combined.m_analysis;
  a.m_mcFallTestOn = 1;
  a.m_mcFallPercent = 20;
  a.m_mcFallTrades = 50;
  a.m_mcFallProbability = 3.25;
  a.m_mcRiseTestOn = 1;
  a.m_mcRisePercent = 10;
  a.m_mcRiseTrades = 25;
  a.m_mcRiseProbability = 61;
  const ReportMarkup lines = Write(pf);
  EXPECT_EQ(lines[7], "\\n1\\fNA\\fFixed Contracts\\fContracts = 1\\f\\e");
  const ReportMarkup tail(lines.end() - 4, lines.end());
  const ReportMarkup expected = {
      "\\hOptional Analyses",
      "\\nProbability that account equity will be 20.00% lower after 50 trades: 3.250%",
      "\\nProbability that account equity will be 10.00% higher after 25 trades: 61.00%",
      "\\s",
  };
  EXPECT_EQ(tail, expected);
}
