// The settings and results of a portfolio's last sizing optimisation, as it was run.
#include <cmath>
#include <string>

#include "engine/model/chartformat.h"
#include "engine/calc/portfolio.h"
#include "engine/model/fixedformat.h"
#include "reports/portreportparts.h"
#include "reports/portreports.h"
#include "reports/reportvalues.h"

// Reports an optimisation from the record kept in m_optData, so the equity, rules, limit and
// methods shown are those of the run even if the portfolio's settings have changed since. Settings
// come first, then the optimum, then a table of each member's optimal parameters. The parameters
// themselves are read from the members' sizing data, which is why the table depends on the member
// count still matching.
void WritePortfolioOptimizationReport(const std::string& documentTitle, const Portfolio& portfolio,
                                      const PortChartFormat& chartFormat, ReportMarkup& lines) {
  using namespace portreport;
  lines.clear();
  const PortOptData& opt = portfolio.m_optData;
  const MarketSystem& combined = portfolio.m_combined;
  const ReportValueText text(combined.m_info.displayLcid);

  AppendSectionHead(lines, "Portfolio: ", documentTitle, chartFormat, "Analysis Settings", "Initial Account Equity: ",
                    text.Money(opt.m_startingEquity));
  lines.emplace_back("Refer to market systems for margins, costs, and fees");
  AppendPortfolioRuleLines(lines, combined,
                           PortfolioRules::Of(opt, opt.m_ignoreMemberCrossover, opt.m_ignoreMemberDependency),
                           "shr/cntr", "shr/cntr");
  lines.emplace_back("\\s");

  const std::string objective = opt.GetObjectiveName();
  lines.push_back("Optimized for " + objective);
  lines.push_back(opt.m_ddLimitOn ? "Drawdown limited to " + FormatFixed(opt.m_maxDDPct, 2) + "%"
                                  : std::string("No constraint on max percent drawdown"));
  // Confidence level and sample count are printed only for a Monte Carlo run; otherwise they had
  // no part in the result.
  if (opt.m_usedMC) {
    lines.emplace_back("Optimized using Monte Carlo analysis");
    lines.push_back("Confidence Level for Monte Carlo Analysis: " + FormatFixed(opt.m_mcConfidence, 2) + "%");
    lines.push_back("Number of Monte Carlo Samples: " + text.Whole(opt.m_mcSamples));
  } else {
    lines.emplace_back("Optimized over existing sequence of trades");
  }
  lines.emplace_back("\\s");
  lines.emplace_back("\\hOptimization Results");
  // Fewer decimals as the value grows; a value that is no number takes the widest branch.
  const double best = opt.m_bestObjective;
  // So 0.8512 keeps four decimals, 5.25 is written with three and 42 with two. The test is on the
  // signed value, so a negative optimum such as -25 also gets four.
  const int decimals = best < 1 ? 4 : best < 10 ? 3 : 2;
  lines.push_back("\\n" + objective + " at Optimum: " + FormatFixed(best, decimals));
  lines.push_back("Max Percent Drawdown at Optimum: " + FormatFixed(opt.m_bestMaxDDPct, 2) + "%");
  lines.emplace_back("\\s");

  // The stored methods belong to the members the optimisation ran on; a portfolio whose
  // members changed since has no table.
  const int n = static_cast<int>(portfolio.m_members.size());
  // Settings and results are already written and closed by a spacer at this point, so the report
  // simply ends without the table.
  if (n != opt.m_memberCount) return;
  lines.push_back(n > 0 ? "\\t\\bMS\\fDescription\\fSizing Method\\fOptimal Parameter\\f"
                        : "\\t\\bMS\\fDescription\\fSizing Method\\fOptimal Parameter\\f\\e");
  for (int k = 0; k < n; ++k) {
    const std::size_t mk = static_cast<std::size_t>(k);
    // Taken from the record of the run, not from the portfolio's current methods as in the Monte
    // Carlo section.
    const int method = mk < opt.m_memberMethod.size() ? opt.m_memberMethod[mk] : kSizingNone;
    std::array<double, 3> params{};
    // The method is used as an index into the parameter arrays, so it is range-checked first. A
    // member without a valid method or without sizing data keeps the three zeros.
    if (method >= 0 && method < kSizingMethodCount && mk < portfolio.m_memberSizing.size()) {
      const PortPSData& data = portfolio.m_memberSizing[mk];
      const std::size_t m = static_cast<std::size_t>(method);
      params = {data.m_optParam1[m], data.m_optParam2[m], data.m_optParam3[m]};
    }
    // The run's method is passed explicitly, so the name and parameter text fit it even when the
    // member is now set to another.
    const MemberSizingText sizing = DescribeMemberSizing(portfolio, k, method, params);
    std::string row = k == 0 ? "\\n" : "";
    row += std::to_string(k + 1) + "\\f" + MemberDescriptionCell(portfolio, k) + "\\f" +
           sizing.methodName + "\\f" + sizing.paramText + "\\f";
    if (k == n - 1) row += "\\e";
    lines.push_back(std::move(row));
  }
  lines.emplace_back("\\s");
}
