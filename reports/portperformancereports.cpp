// The performance and period-return sections of a portfolio: the market-system tables over the
// combined system, the one account on which every member is sized.
#include "engine/calc/portfolio.h"
#include "reports/marketsystemreports.h"
#include "reports/portreports.h"

void WritePortfolioPerformanceReport(const Portfolio& portfolio, ReportMarkup& lines) {
  // A portfolio's sizes mix shares and contracts, so its size rows name positions.
  static const std::vector<PerformanceRow> rows =
      PerformanceRowTable("Max Position Size\\f", "Minimum Position Size\\f", "Average Position Size\\f");
  WritePerformanceTable(lines, portfolio.m_combined, rows);
}

void WritePortfolioReturnsReport(const Portfolio& portfolio, ReportMarkup& lines) {
  WriteReturnsReport(lines, portfolio.m_combined);
}
