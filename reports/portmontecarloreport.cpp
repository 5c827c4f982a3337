// The Monte Carlo section of a portfolio: what the analysis ran under and its results.
#include <string>

#include "engine/model/chartformat.h"
#include "engine/calc/portfolio.h"
#include "reports/marketsystemreports.h"
#include "reports/portreportparts.h"
#include "reports/portreports.h"
#include "reports/reportvalues.h"

// Builds the section from top to bottom: heading and starting equity, one table row per member,
// the rules, the withdrawals, and finally the run settings and results. Methods, parameters and
// rules are read from the portfolio as it stands, while samples and results come from its combined
// system. Previous content of lines is discarded.
void WritePortfolioMonteCarloReport(const std::string& documentTitle, const Portfolio& portfolio,
                                    const PortChartFormat& chartFormat, ReportMarkup& lines) {
  using namespace portreport;
  lines.clear();
  const MarketSystem& combined = portfolio.m_combined;
  const Analysis& account = combined.m_analysis;
  const ReportValueText text(combined.m_info.displayLcid);
  const int n = static_cast<int>(portfolio.m_members.size());

  AppendSectionHead(lines, "Portfolio: ", documentTitle, chartFormat, "Trading Parameters", "Initial Account Equity: ",
                    text.Money(account.m_startingEquity));
  lines.emplace_back("Refer to market systems for margins, costs, and fees");
  lines.emplace_back("\\s");
  // Without members there is no last row to carry the \\e mark, so the title line closes the
  // table.
  lines.push_back(n > 0 ? "\\t\\bMS\\fDescription\\fSizing Method\\fParameters\\f"
                        : "\\t\\bMS\\fDescription\\fSizing Method\\fParameters\\f\\e");
  for (int i = 0; i < n; ++i) {
    const std::size_t mi = static_cast<std::size_t>(i);
    // The method list may be shorter than the member list; a member beyond its end is shown as
    // having no sizing method.
    const int method = mi < portfolio.m_memberMethod.size() ? portfolio.m_memberMethod[mi] : kSizingNone;
    // Both calls must get the same method, because the three parameters have meaning only under
    // the method they were fetched for.
    const MemberSizingText sizing =
        DescribeMemberSizing(portfolio, i, method, MemberRowParams(portfolio, i, method));
    std::string row = i == 0 ? "\\n" : "";
    row += text.Whole(i + 1) + "\\f" + MemberDescriptionCell(portfolio, i) + "\\f" +
           sizing.methodName + "\\f" + sizing.paramText + "\\f";
    if (i == n - 1) row += "\\e";
    lines.push_back(std::move(row));
  }
  // The rules in force now are the ones the analysis ran under.
  AppendPortfolioRuleLines(
      lines, combined,
      PortfolioRules::Of(account, portfolio.m_ignoreMemberCrossover, portfolio.m_ignoreMemberDependency),
      "shares/contracts", "share/contract");
  // A member's periodic withdrawals were taken in every iteration, as a market system's are.
  for (int i = 0; i < n; ++i) {
    // The withdrawal text is formatted with the member's own locale, while its number in the MS
    // prefix uses the combined system's.
    const MarketSystem& member = portfolio.m_members[static_cast<std::size_t>(i)];
    const std::string withdrawals =
        PeriodicWithdrawalText(member.m_analysis, ReportValueText(member.m_info.displayLcid));
    if (!withdrawals.empty()) lines.push_back("MS " + text.Whole(i + 1) + ": " + withdrawals);
  }
  lines.emplace_back("\\s");
  lines.push_back("Number of Monte Carlo Samples: " + text.Whole(account.m_mcSamples));
  lines.push_back(MonteCarloModeLine(account));
  lines.emplace_back("\\s");
  // The labels speak of position size because members may trade shares or contracts.
  WriteMonteCarloResults(lines, combined,
                         {"Maximum Position Size: ", "Minimum Position Size: ", "Average Position Size: "});
}
