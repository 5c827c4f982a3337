// The settings section of a portfolio: account, members, their sizing and the rules.
#include <string>

#include "engine/model/chartformat.h"
#include "engine/calc/portfolio.h"
#include "reports/portreportparts.h"
#include "reports/marketsystemreports.h"
#include "reports/portreports.h"
#include "reports/reportvalues.h"

// Rebuilds the caller's line list as report markup: a title section, a table of the members, a
// table of their sizing, then the rule sentences. Account-wide figures and rules come from the
// combined system's analysis, while a table row draws on one member and on vectors indexed like
// the member list. In both tables the header line opens the table and the last row closes it.
// Report::parse reads the codes later, so the order of the pushed lines is the order on the page.
void WritePortfolioSettingsReport(const std::string& documentTitle, const Portfolio& portfolio,
                                  const PortChartFormat& chartFormat, ReportMarkup& lines) {
  using namespace portreport;
  lines.clear();
  const MarketSystem& combined = portfolio.m_combined;
  const Analysis& account = combined.m_analysis;
  const ReportValueText text(combined.m_info.displayLcid);
  const int n = static_cast<int>(portfolio.m_members.size());

  AppendSectionHead(lines, "Portfolio:  ", documentTitle, chartFormat, "Portfolio Settings", "Starting Equity: ",
                    text.Money(account.m_startingEquity));
  lines.emplace_back("\\s");
  // Without members each table is its title line alone, closed there.
  lines.push_back(n > 0 ? "\\t\\bMS\\fFile Name\\fVehicle\\fDescription\\f"
                        : "\\t\\bMS\\fFile Name\\fVehicle\\fDescription\\f\\e");
  for (int i = 0; i < n; ++i) {
    const std::size_t mi = static_cast<std::size_t>(i);
    const MarketSystem& member = portfolio.m_members[mi];
    // A style code stays in force for the lines after it, so one \n on the first row ends the
    // header's bold for the whole table. With a single member the same row carries both \n and the
    // closing \e.
    std::string row = i == 0 ? "\\n" : "";
    row += text.Whole(i + 1) + "\\f";
    // Unescaped, a path such as C:\files would have its \f read as the end of a cell. A member
    // beyond the end of the path list gets an empty cell, whose \f is still written to keep the
    // later columns in place.
    row += (mi < portfolio.m_memberPaths.size() ? EscapeMarkup(portfolio.m_memberPaths[mi]) : std::string()) + "\\f";
    row += member.m_analysis.m_vehicle != 0 ? "Stocks\\f" : "Futures\\f";
    row += EscapeMarkup(member.GetDescription()) + "\\f";
    if (i == n - 1) row += "\\e";
    lines.push_back(std::move(row));
  }

  lines.emplace_back("\\s");
  lines.emplace_back("\\hPosition Sizing Settings & Rules");
  lines.push_back(n > 0 ? "\\t\\bMS\\fSizing Method\\fParameters\\f"
                        : "\\t\\bMS\\fSizing Method\\fParameters\\f\\e");
  for (int i = 0; i < n; ++i) {
    const std::size_t mi = static_cast<std::size_t>(i);
    // A member without a stored method is described with kSizingNone, for its parameter values as
    // well as its text.
    const int method = mi < portfolio.m_memberMethod.size() ? portfolio.m_memberMethod[mi] : kSizingNone;
    const MemberSizingText sizing =
        DescribeMemberSizing(portfolio, i, method, MemberRowParams(portfolio, i, method));
    std::string row = i == 0 ? "\\n" : "";
    row += text.Whole(i + 1) + "\\f" + sizing.methodName + "\\f" + sizing.paramText + "\\f";
    if (i == n - 1) row += "\\e";
    lines.push_back(std::move(row));
  }
  lines.emplace_back("\\s");

  ReportMarkup sentences;
  DescribeEquityCurveRule(sentences, combined, EquityCurveRuleSettings::Of(account));
  lines.insert(lines.end(), sentences.begin(), sentences.end());
  if (portfolio.m_ignoreMemberCrossover) lines.emplace_back("All crossover rules in market system files deactivated.");
  // Emptied before it is used again, so that the equity curve sentences inserted above cannot be
  // inserted a second time.
  sentences.clear();
  DescribeDependencyRules(sentences, combined, DependencyRuleSettings::Of(account), account.m_tradeInUnits);
  lines.insert(lines.end(), sentences.begin(), sentences.end());
  if (portfolio.m_ignoreMemberDependency) lines.emplace_back("All dependency rules in market system files deactivated.");
  lines.emplace_back("\\s");
}
