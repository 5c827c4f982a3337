/*
 * Checks the portfolio settings report as markup lines: the title, the starting equity, a table of
 * members, a table of position sizing, then sentences for active rules. Tests build a portfolio,
 * change a few fields and call Write, which returns fresh lines. Several tests read a fixed index,
 * so they depend on the layout with two members, where lines[12] is member 2's sizing row; fields
 * are indexed from 0 but rows are numbered from 1.
 */
#include <gtest/gtest.h>

#include "engine/model/chartformat.h"
#include "reports/portreportfixture.h"
#include "reports/portreports.h"

using namespace portreporttest;

namespace {

ReportMarkup Write(const Portfolio& pf, const PortChartFormat& format, const std::string& title = "Growth") {
  // The writer must drop this line; the tests compare or index from the first line and would be
  // off by one otherwise.
  ReportMarkup lines{"left over"};
  WritePortfolioSettingsReport(title, pf, format, lines);
  return lines;
}

}  // namespace

TEST(PortfolioSettingsReport, TwoMembersWithoutRules) {
  Portfolio pf;
  BuildMemberTables(pf);
  PortChartFormat format;
  // The heading below still reads Growth: with m_bAutoTitle at its default, the title argument is
  // used and m_strTitle is not.
  format.m_strTitle = "Equity Curve";
  const DocumentState before = StateOf(pf, format);
  const ReportMarkup expected = {
      "\\bPortfolio:  Growth",
      "\\s",
      "\\hPortfolio Settings",
      "\\nStarting Equity: $100,000.00",
      "\\s",
      "\\t\\bMS\\fFile Name\\fVehicle\\fDescription\\f",
      "\\n1\\fC:\\\\Data\\\\A.qvx\\fFutures\\fBonds\\f",
      "2\\f/data/member1.qvx\\fStocks\\fTech\\\\tStocks\\f\\e",
      "\\s",
      "\\hPosition Sizing Settings & Rules",
      "\\t\\bMS\\fSizing Method\\fParameters\\f",
      "\\n1\\fFixed Contracts\\fContracts = 2\\f",
      // Member 2 takes its parameter from its own file (3.5), not the portfolio's user value.
      "2\\fPercent Equity\\f%Equity = 3.500%\\f\\e",
      "\\s",
      "\\s",
  };
  EXPECT_EQ(Write(pf, format), expected);
  // Writing the report changes neither the portfolio nor the chart format.
  EXPECT_EQ(StateOf(pf, format), before);
  // What the reader sees: the path with single backslashes, the description whole.
  EXPECT_EQ(Cells(expected[6])[1], "C:\\Data\\A.qvx");
  // The description holds a real backslash before the t; undoubled in the markup, it would read as
  // the \t code that opens a table.
  EXPECT_EQ(Cells(expected[7])[3], "Tech\\tStocks");
}

TEST(PortfolioSettingsReport, OneMemberRowsOpenAndCloseTheirTables) {
  Portfolio pf;
  porttest::Build(pf, {porttest::Undated({100})});
  ShowEnUs(pf);
  PortChartFormat format;
  // With the automatic title off, the heading takes m_strTitle in place of the argument, its
  // backslash doubled for the markup.
  format.m_bAutoTitle = 0;
  format.m_strTitle = "My \\ portfolio";
  const ReportMarkup lines = Write(pf, format);
  EXPECT_EQ(lines[0], "\\bPortfolio:  My \\\\ portfolio");
  // The only member's row is both first and last, so it carries the leading \n and the closing \e.
  EXPECT_EQ(lines[6], "\\n1\\f/data/member0.qvx\\fFutures\\fNA\\f\\e");
  EXPECT_EQ(lines[10], "\\n1\\fFixed Contracts\\fContracts = 1\\f\\e");
  EXPECT_EQ(format.m_strTitle, "My \\ portfolio");
}

TEST(PortfolioSettingsReport, NoMembersClosesBothTablesOnTheirTitles) {
  Portfolio pf;
  porttest::Build(pf, {});
  ShowEnUs(pf);
  const ReportMarkup expected = {
      "\\bPortfolio:  Growth",
      "\\s",
      "\\hPortfolio Settings",
      "\\nStarting Equity: $100,000.00",
      "\\s",
      "\\t\\bMS\\fFile Name\\fVehicle\\fDescription\\f\\e",
      "\\s",
      "\\hPosition Sizing Settings & Rules",
      "\\t\\bMS\\fSizing Method\\fParameters\\f\\e",
      "\\s",
      "\\s",
  };
  // With no rows to carry it, \e goes on the title row, so each table is still closed before what
  // follows.
  EXPECT_EQ(Write(pf, PortChartFormat{}), expected);
}

// Member 2's percent-of-equity row by parameter source: the portfolio's user value, its own
// file's value, the optimiser's value, and zeros for a source that does not exist.
TEST(PortfolioSettingsReport, ParameterTextFollowsTheSource) {
  struct Case {
    int source;
    const char* row;
  };
  const Case cases[] = {
      {ParameterSource::User, "2\\fPercent Equity\\f%Equity = 9.000%\\f\\e"},
      {ParameterSource::MemberFile, "2\\fPercent Equity\\f%Equity = 3.500%\\f\\e"},
      {ParameterSource::PortfolioOptimization, "2\\fPercent Equity\\f%Equity = 4.250%\\f\\e"},
      {7, "2\\fPercent Equity\\f%Equity = 0.000%\\f\\e"},
  };
  for (const Case& c : cases) {
    Portfolio pf;
    BuildMemberTables(pf);
    // A value unlike the 9 and 3.5 of the other sources, so the row shows which source was read.
    pf.m_memberSizing[1].m_optParam1[kSizingPercentEquity] = 4.25;
    pf.m_memberParamSource[1] = c.source;
    EXPECT_EQ(Write(pf, PortChartFormat{})[12], c.row) << "source " << c.source;
  }
}

// A member without trades asks its own file for the values of its next trade: its base settings.
TEST(PortfolioSettingsReport, MemberFileSourceOfAMemberWithoutTrades) {
  Portfolio pf;
  BuildTwoMembers(pf, porttest::Undated({100}), porttest::MemberTrades{});
  pf.m_memberMethod[1] = kSizingPercentEquity;
  pf.m_memberParamSource[1] = ParameterSource::MemberFile;
  pf.m_members[1].m_analysis.m_equityPct = 6;
  EXPECT_EQ(Write(pf, PortChartFormat{})[12], "2\\fPercent Equity\\f%Equity = 6.000%\\f\\e");
}

// A withdrawal standing last in the member's file is no trade: its file's value for its trades.
TEST(PortfolioSettingsReport, MemberFileSourceAfterAWithdrawalStandingLast) {
  Portfolio pf;
  BuildTwoMembers(pf, porttest::Undated({100}),
                  porttest::MemberTrades{{calctest::PlTrade(30), calctest::OfType(calctest::PlTrade(-500), kTradeAmountAddWithdraw)}});
  pf.m_memberMethod[1] = kSizingPercentEquity;
  pf.m_memberParamSource[1] = ParameterSource::MemberFile;
  pf.m_members[1].m_analysis.m_equityPct = 6;
  EXPECT_EQ(Write(pf, PortChartFormat{})[12], "2\\fPercent Equity\\f%Equity = 6.000%\\f\\e");
}

// A member's parameters read in the portfolio's locale, as every other figure of the portfolio
// does, whatever locale the member shows its own figures in.
TEST(PortfolioSettingsReport, MemberParametersInThePortfoliosLocale) {
  struct Case {
    LCID portfolio, member;
    const char* params;
  } cases[] = {
      {kEnUs, kDeDe, "%Equity = 3.500%"},
      {kDeDe, kEnUs, "%Equity = 3,500%"},
  };
  for (const Case& c : cases) {
    Portfolio pf;
    BuildMemberTables(pf);
    // The two locales differ in each case, so the decimal separator tells whose was used: 3.500 or
    // 3,500.
    pf.m_combined.m_info.displayLcid = c.portfolio;
    pf.m_members[1].m_info.displayLcid = c.member;
    const ReportMarkup lines = Write(pf, PortChartFormat{});
    EXPECT_EQ(lines[12], std::string("2\\fPercent Equity\\f") + c.params + "\\f\\e");
  }
}

TEST(PortfolioSettingsReport, RuleSentencesAndNotices) {
  Portfolio pf;
  BuildMemberTables(pf);
  pf.m_ignoreMemberDependency = 1;
  ReportMarkup lines = Write(pf, PortChartFormat{});
  // Without rules the report has 15 lines; the notice goes between the two closing spacers and
  // makes 16. The assert guards the indexes below.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[14], "All dependency rules in market system files deactivated.");
  EXPECT_EQ(lines[15], "\\s");

  // The rules sit in the combined system's analysis, the ignore flags in the portfolio.
  // m_ignoreMemberDependency is still set from above, so its notice appears again, after the
  // dependency rule.
  Analysis& a = pf.m_combined.m_analysis;
  a.m_eqStopOn = 1;
  a.m_eqStopBelow = 1;
  a.m_maLength = 20;
  a.m_winRule = kRulePositiveDependency;
  pf.m_ignoreMemberCrossover = 1;
  lines = Write(pf, PortChartFormat{});
  const ReportMarkup tail(lines.begin() + 13, lines.end());
  const ReportMarkup expected = {
      "\\s",
      "Stop trading when equity crosses below moving average; resume on cross back.",
      "Length of moving average of equity curve: 20 trades",
      "All crossover rules in market system files deactivated.",
      "Positive dependency. Skip trades after a loss until a win.",
      "All dependency rules in market system files deactivated.",
      "\\s",
  };
  EXPECT_EQ(tail, expected);
}
