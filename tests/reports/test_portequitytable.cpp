#include <gtest/gtest.h>

#include "reports/portreportfixture.h"
#include "reports/portreports.h"

using namespace portreporttest;

namespace {

porttest::MemberTrades StocksUndated(std::vector<Trade> trades) { return {std::move(trades), false}; }

}  // namespace

// Futures 100 and -50 by stated P/L, then 100 shares bought at 10 and sold at 12 with a stop at
// 9: 2 a share (200 per unit of 100), risk 1 a share, 20 commission for the round trip.
TEST(PortfolioEquityTable, ThreePositionsGiveSixLinesWithUnitsAndCosts) {
  FixedClock clock;
  Portfolio pf;
  BuildTwoMembers(pf, porttest::Undated({100, -50}), StocksUndated({StockTrade(10, 12, 9)}));
  ReportMarkup lines;
  lines.push_back("left over");
  WritePortfolioEquityTable(pf, lines);
  const ReportMarkup expected = {
      "\\hPortfolio Equity Table",
      "\\t\\bTrade\\fSymbol\\fType\\fMark-Sys\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\fPL\\f"
      "Risk\\fPS Method\\fPos Size\\fCosts\\fPos PL\\fMargin\\fDrawdown\\fDrawdown(%)\\fEquity\\f",
      "\\n1\\f     \\fRegular\\f1\\f\\f\\f\\f\\f100.00\\fNA\\fFixed Size\\f1\\f0.00\\f100.00\\f0.00\\f0.00\\f"
      "0.000\\f100,100.00\\f",
      "2\\f     \\fRegular\\f1\\f\\f\\f\\f\\f-50.00\\fNA\\fFixed Size\\f1\\f0.00\\f-50.00\\f0.00\\f50.00\\f"
      "0.04995\\f100,050.00\\f",
      // Costs: 180 net less 100 shares at 2 (not 100 shares at the 200 of a unit).
      "3\\f     \\fRegular\\f2\\f\\f10.00000\\f\\f12.00000\\f200.00\\f100.00\\fFixed Size\\f100\\f-20.00\\f"
      "180.00\\f1,000.00\\f0.00\\f0.000\\f100,230.00\\f\\e",
      "\\s",
  };
  EXPECT_EQ(lines, expected);
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(Cells(lines[i]).size(), 18u) << lines[i];
}

// A dated withdrawal alone: one row that both opens and closes, its amount under "PL", no risk,
// no costs, no prices, and the dates in the locale's form.
TEST(PortfolioEquityTable, OneDatedWithdrawalRow) {
  FixedClock clock;
  Portfolio pf;
  Trade withdrawal = calctest::OfType(porttest::Day(-500, 1, 2), kTradeAmountAddWithdraw);
  withdrawal.m_symbol = "C\\W";
  BuildTwoMembers(pf, porttest::MemberTrades{{}, true}, porttest::DatedMember({withdrawal}));
  ReportMarkup lines;
  WritePortfolioEquityTable(pf, lines);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2],
            "\\n1\\fC\\\\W\\fAmt-Add/With\\f2\\f7/7/2009\\f\\f7/8/2009\\f\\f-500.00\\fNA\\fFixed Size\\f"
            "0\\f0.00\\f-500.00\\f0.00\\f0.00\\f0.000\\f99,500.00\\f\\e");
  EXPECT_EQ(Cells(lines[2])[1], "C\\W");
}

TEST(PortfolioEquityTable, DrawdownPercentIsFourDigitsAndDrawdownAnAmount) {
  Portfolio pf;
  BuildTwoMembers(pf, porttest::Undated({-1234.5}), StocksUndated({}));
  pf.m_combined.WritableCurve().drawdownPct[1] = 12.3456;
  ReportMarkup lines;
  WritePortfolioEquityTable(pf, lines);
  const std::vector<std::string> cells = Cells(lines[2]);
  EXPECT_EQ(cells[15], "1,234.50");
  EXPECT_EQ(cells[16], "12.35");
}

TEST(PortfolioEquityTable, NoPositionsClosesTheTableOnItsTitles) {
  Portfolio pf;
  porttest::Build(pf, {});
  ReportMarkup lines;
  WritePortfolioEquityTable(pf, lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].starts_with("\\t\\bTrade\\f"));
  EXPECT_TRUE(lines[1].ends_with("\\fEquity\\f\\e"));
  EXPECT_EQ(lines[2], "\\s");
}
