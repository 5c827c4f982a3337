/*
 * Lays out two portfolio report sections, performance and correlation, and compares their
 * tab-delimited text with stored golden files. Each test goes from portfolio to markup lines to a
 * laid-out Report to text, without writing an export file.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "reports/portreportfixture.h"
#include "reports/portreports.h"
#include "reports/report.h"

using namespace portreporttest;

namespace {

// Binary mode keeps the line ends as stored. A file that cannot be opened fails here with its
// name, yet the test goes on with an empty string.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(QVX_SOURCE_DIR) + "/tests/reports/golden/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ExportTsv(const ReportMarkup& lines) {
  Report report;
  report.LayoutText(lines);
  return report.ExportText(ReportExportFormat::TabDelimited);
}

}  // namespace

// Two undated members: futures 100 and -40 by stated P/L, 100 shares from 10 to 12.
TEST(PortfolioReportExport, PerformanceSectionAsTabDelimitedText) {
  FixedClock clock;
  Portfolio pf;
  BuildTwoMembers(pf, porttest::Undated({100, -40}), porttest::MemberTrades{{StockTrade(10, 12, 9)}, false});
  ReportMarkup lines;
  WritePortfolioPerformanceReport(pf, lines);
  EXPECT_EQ(ExportTsv(lines), Golden("portfolio_performance.tsv"));
}

TEST(PortfolioReportExport, CorrelationSectionAsTabDelimitedText) {
  Portfolio pf;
  // The members have no trades, so the three pairs are set by hand: 0-1, 0-2 and 1-2, the last
  // without a correlation.
  porttest::Build(pf, std::vector<porttest::MemberTrades>(3));
  pf.m_combined.m_info.displayLcid = kEnUs;
  pf.m_correlations = {{0.5, 0, 1}, {-0.25, 0, 2}, {kNoCorrelation, 1, 2}};
  ReportMarkup lines;
  WritePortfolioCorrelationTable(pf, lines);
  EXPECT_EQ(ExportTsv(lines), Golden("portfolio_correlation.tsv"));
}
