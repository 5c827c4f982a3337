// The optimisation of the current sizing method: the settings each result was found under, as
// recorded with it, its optimum over all trades and the optimum of every sliding window.
#include <algorithm>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace {

// Small parameters get more decimals so that they keep their significant digits: 0.025 is written
// with four and 2.5 with two. The limit itself belongs to the small side, so 1 gets four. Fixed
// units are whole numbers and get none.
std::string paramText(int method, double value) {
  return FormatFixed(value, method == kSizingFixedUnits ? 0 : value <= 1 ? 4 : 2);
}

// Decimals shrink as the value grows: 0.5 gets four, 5 gets three, and 10 or more gets two.
// Negative values of whatever size fall under the first case and get four.
std::string objectiveText(double value) {
  return FormatFixed(value, value < 1 ? 4 : value < 10 ? 3 : 2);
}

// Copies the lines and leaves the source filled, so a caller that reuses its list has to clear it
// first.
void append(ReportMarkup& lines, const ReportMarkup& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// The settings a record was made under; the vehicle of the current settings chooses the lines.
void writeSettings(ReportMarkup& lines, const MarketSystem& ms, const OptimData& r, int method,
                   const ReportValueText& v) {
  const bool stocks = ms.m_analysis.m_vehicle != 0;
  const char* unit = stocks ? "shares" : "contracts";
  lines.push_back("\\bANALYSIS SETTINGS:");
  lines.push_back("\\nInitial Account Equity: " + v.Money(r.m_startingEquity));
  // What m_optimalParam2 means depends on the sizing method, so it is labelled and rounded by
  // method; for methods other than these three it is not printed.
  if (method == kSizingFixedRatio)
    lines.push_back("Initial Size for Fixed Ratio Method: " + FormatFixed(r.m_optimalParam2, 0));
  else if (method == kSizingGeneralizedRatio)
    lines.push_back("Exponent for Generalized Ratio Method: " + FormatFixed(r.m_optimalParam2, 4));
  else if (method == kSizingProfitRisk)
    lines.push_back("Percent of Equity for Profit Risk Method: " +
                    FormatFixed(r.m_optimalParam2, 2) + "%");
  AppendVehicleLines(lines, stocks, r, v, FormatFixed(r.m_stockMarginPct, 2));
  // The spacer is written only when one of these settings is on, so that a record without them
  // leaves no gap before the lines that follow.
  if (r.m_fixedUntilOn || r.m_minSizeOn || r.m_eqStopOn || r.m_eqIncreaseOn || r.m_eqDecreaseOn ||
      r.m_winRule != kRuleNone)
    lines.push_back("\\s");
  if (r.m_fixedUntilOn)
    lines.push_back("Trade " + FormatInt(r.m_fixedUntilSize) + " " + unit +
                    " until equity reaches " + v.Money(r.m_fixedUntilEquity));
  if (r.m_minSizeOn)
    lines.push_back("No skipped trades. Trade at least " + FormatInt(r.m_minSize) + " " + unit +
                    " per trade");
  ReportMarkup rules;
  // The rules come from the record, not from the current analysis, which may have been changed
  // since the optimisation ran; ms only supplies the context for the wording.
  DescribeEquityCurveRule(rules, ms, EquityCurveRuleSettings::Of(r));
  append(lines, rules);
  // Without this the equity-curve sentences would be appended a second time together with the
  // dependency rules.
  rules.clear();
  DescribeDependencyRules(rules, ms, DependencyRuleSettings::Of(r), r.m_tradeInUnits);
  append(lines, rules);
  if (r.m_tradeInUnits)
    lines.push_back("Trade in units of " + v.Whole(r.m_unitSize) + (stocks ? " shares" : " contracts"));
  lines.push_back("\\s");
  lines.push_back("Optimized for " + r.GetObjectiveName());
  lines.push_back(r.m_ddLimitOn ? "Drawdown limited to " + FormatFixed(r.m_maxDDPct, 2) + "%"
                                : std::string("No constraint on max percent drawdown"));
  if (r.m_usedMC) {
    lines.push_back("Optimized using Monte Carlo analysis");
    lines.push_back("Confidence Level for Monte Carlo Analysis: " + FormatFixed(r.m_mcConfidence, 2) +
                    "%");
    lines.push_back("Number of Monte Carlo Samples: " + v.Whole(r.m_mcSamples));
  } else {
    lines.push_back("Optimized over existing sequence of trades");
  }
  lines.push_back("\\s");
  // The settings block ends with the results heading, so the caller must add its results directly
  // after this call.
  lines.push_back("\\bRESULTS:");
}

void writeWindows(ReportMarkup& lines, const Analysis& a, const OptimData& r, int method) {
  const std::string header = "\\tWindow\\f*Trades\\f" + a.GetMethodShortName() + "\\f" +
                             r.GetObjectiveName() + "\\fMax DD";
  // Only windows whose results are held are listed.
  const int n = std::max(0, std::min({r.m_windowCount, static_cast<int>(r.m_windowParam.size()),
                                      static_cast<int>(r.m_windowObjective.size()),
                                      static_cast<int>(r.m_windowMaxDDPct.size())}));
  // The callback fills the last three of the five columns in the header. It indexes the three
  // vectors unchecked, which holds because n never exceeds the shortest of them: a window count of
  // 12 with only 10 drawdown values gives 10 rows.
  AppendWindowTable(lines, header, n, r.m_windowLength, [&](std::string& line, std::size_t i) {
    line += paramText(method, r.m_windowParam[i]);
    line += "\\f";
    line += objectiveText(r.m_windowObjective[i]);
    line += "\\f";
    AppendFixed(line, r.m_windowMaxDDPct[i], 2);
  });
}

}  // namespace

void WriteOptimizationReport(ReportMarkup& lines, const std::string& documentTitle,
                             const MarketSystem& ms, const QVX2ChartFormat& format) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  const ReportValueText v(ms.m_info.displayLcid);
  const int m = a.m_sizingMethod;
  // Each method has two records: number m for the optimum over all trades and kSizingMethodCount +
  // m for the sliding windows. If there were 10 methods, method 3 would use records 3 and 13.
  // Testing the larger index against the record count covers both.
  const bool known = m >= 0 && kSizingMethodCount + m < Analysis::kOptimRecordCount;
  // Either pointer stays null when the method is out of range or its record is not valid, and its
  // section is then left out. With both null, only the heading lines and the closing spacer are
  // written.
  const OptimData* all = known && a.m_optimData[static_cast<std::size_t>(m)].m_valid
                             ? &a.m_optimData[static_cast<std::size_t>(m)]
                             : nullptr;
  const OptimData* windows = known && a.m_optimData[static_cast<std::size_t>(kSizingMethodCount + m)].m_valid
                                 ? &a.m_optimData[static_cast<std::size_t>(kSizingMethodCount + m)]
                                 : nullptr;

  lines.push_back("\\bMarket System: " + ReportSystemName(documentTitle, format));
  lines.push_back("\\s");
  lines.push_back("POSITION SIZING METHOD:   " + a.GetMethodName());
  lines.push_back("OPTIMIZED PARAMETER:   " + a.GetMethodParamName());
  lines.push_back("\\s");
  if (all) {
    lines.push_back("\\hOptimal Results Over All Trades");
    writeSettings(lines, ms, *all, m, v);
    lines.push_back("\\nOptimal " + a.GetMethodParamName() + ": " +
                    paramText(m, all->m_optimalParam1));
    // The objective's name is taken from the record, so the value keeps the label it was optimised
    // for even if another objective is selected now.
    lines.push_back(all->GetObjectiveName() + " at Optimum: " + objectiveText(all->m_bestObjective));
    lines.push_back("Max Percent Drawdown at Optimum: " + FormatFixed(all->m_bestMaxDDPct, 2) + "%");
    // Separates the two sections, so it is needed only when the second one follows.
    if (windows) lines.push_back("\\s");
  }
  if (windows) {
    lines.push_back("\\hOptimal Results For Sliding Windows");
    // The settings are written again because the window record holds its own, which can differ
    // from those of the all-trades record.
    writeSettings(lines, ms, *windows, m, v);
    writeWindows(lines, a, *windows, m);
    // Explains the asterisk before Trades in the window table's header: the numbers may no longer
    // match the current sequence.
    lines.push_back("* Trade numbers refer to trade sequence present when optimization was performed");
  }
  lines.push_back("\\s");
}
