/*
 * Checks that a portfolio's performance and returns reports are the market-system reports run on
 * its combined system. Each test builds a two-member portfolio, writes the portfolio report and
 * compares it line by line with the market-system writer's output for pf.m_combined. The
 * performance report differs only in three size labels, which a helper swaps in the expected
 * lines; the returns report must match unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "reports/marketsystemreports.h"
#include "reports/portreportfixture.h"
#include "reports/portreports.h"

using namespace portreporttest;

namespace {

// The market-system performance table of the combined system with its three size labels
// replaced by the portfolio's.
ReportMarkup MarketSystemTableWithPositionLabels(const MarketSystem& combined) {
  ReportMarkup lines;
  WritePerformanceReport(lines, combined);
  const std::pair<const char*, const char*> labels[] = {
      {"Max Number of ", "Max Position Size\\f"},
      {"Minimum Number of ", "Minimum Position Size\\f"},
      {"Average Number of ", "Average Position Size\\f"},
  };
  // Everything after the first \f is kept, so only the label changes: a row "Max Number of
  // X\f100\f100\f" becomes "Max Position Size\f100\f100\f". The + 2 skips the \f itself, because
  // the new label already ends in one.
  for (std::string& line : lines)
    for (const auto& [from, to] : labels)
      if (line.starts_with(from)) line = to + line.substr(line.find("\\f") + 2);
  return lines;
}

}  // namespace

TEST(PortfolioPerformanceReport, MarketSystemTableWithPositionSizeRows) {
  for (const bool dated : {false, true}) {
    Portfolio pf;
    if (dated) {
      BuildTwoMembers(pf, porttest::DatedMember({porttest::Day(100, 1, 3), porttest::Day(-40, 2, 9)}),
                      porttest::DatedMember({calctest::Dated(StockTrade(10, 12, 9), 40004, 40006)}));
    } else {
      BuildTwoMembers(pf, porttest::Undated({100, -40}), porttest::MemberTrades{{StockTrade(10, 12, 9)}, false});
    }
    // The writer must replace the caller's lines: if this one stayed, the comparison below would
    // fail.
    ReportMarkup lines{"left over"};
    WritePortfolioPerformanceReport(pf, lines);
    EXPECT_EQ(lines, MarketSystemTableWithPositionLabels(pf.m_combined)) << "dated " << dated;
    // Exactly three size rows; the average checked below is (1 + 1 + 100) / 3 = 34.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Position Size\\f") != std::string::npos; }),
              3)
        << "dated " << dated;
    // Sizes 1, 1 and 100 shares, all long.
    for (const char* row : {"Max Position Size\\f100\\f100\\f", "Minimum Position Size\\f1\\f1\\f",
                            "Average Position Size\\f34\\f34\\f"})
      EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end()) << row << " dated " << dated;
    if (!dated) {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], "\\s");
      EXPECT_EQ(lines.back(), "\\s\\e");
    }
  }
}

TEST(PortfolioReturnsReport, MarketSystemTablesOfTheCombinedSystem) {
  Portfolio pf;
  BuildTwoMembers(pf, porttest::DatedMember({porttest::Day(100, 1, 3), porttest::Day(-40, 40, 45)}),
                  porttest::DatedMember({calctest::Dated(StockTrade(10, 12, 9), 40004, 40006)}));
  ReportMarkup expected;
  WriteReturnsReport(expected, pf.m_combined);
  ReportMarkup lines{"left over"};
  WritePortfolioReturnsReport(pf, lines);
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(lines[0], "\\hAnnual Returns");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\\hDaily Returns"), lines.end());
  // Keeps the equality above from passing on two nearly empty reports.
  EXPECT_GT(lines.size(), 20u);
}
