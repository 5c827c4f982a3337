// The settings section and the Monte Carlo section of a market-system document.
#include <cmath>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace {

void append(ReportMarkup& lines, const ReportMarkup& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// The first two label/value pairs of the method's parameters, one pair per line; a third pair
// is not shown in these sections.
void appendParamLines(ReportMarkup& lines, const std::vector<std::string>& rows) {
  if (rows.empty()) return;
  lines.push_back(rows.size() >= 2 ? rows[0] + " " + rows[1] : rows[0]);
  if (rows.size() >= 3) lines.push_back(rows.size() >= 4 ? rows[2] + " " + rows[3] : rows[2]);
}

// The rule sentences of the current settings.
void appendRules(ReportMarkup& lines, const MarketSystem& ms) {
  const Analysis& a = ms.m_analysis;
  ReportMarkup rules;
  DescribeEquityCurveRule(rules, ms, EquityCurveRuleSettings::Of(a));
  append(lines, rules);
  rules.clear();
  DescribeDependencyRules(rules, ms, DependencyRuleSettings::Of(a), a.m_tradeInUnits);
  append(lines, rules);
}

std::string twoCells(const std::string& left, const std::string& right) {
  return left + "\\f" + right + "\\f";
}

}  // namespace

void WriteSettingsReport(ReportMarkup& lines, const std::string& documentTitle,
                         const MarketSystem& ms, const QVX2ChartFormat& format) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  const ReportValueText v(ms.m_info.displayLcid);
  const std::string unit = a.m_vehicle ? "shares" : "contracts";

  AppendSectionHead(lines, "Market System:  ", documentTitle, format, "Account Settings", "Starting Equity: ",
                    v.Money(a.m_startingEquity));
  AppendVehicleLines(lines, a.m_vehicle != 0, a, v, v.Decimal(a.m_stockMarginPct));
  if (a.m_withdrawalsOn) {
    static const char* const kPeriods[] = {"week", "month", "quarter", "year"};
    const int period = a.m_withdrawalPeriod;
    const char* word = period >= 0 && period <= 3 ? kPeriods[period] : "year";
    lines.push_back((a.m_withdrawalFixed ? "Withdraw " + v.Money(a.m_withdrawalAmount) + " every "
                                         : "Withdraw " + v.Decimal(a.m_withdrawalAmount) +
                                               "% of equity every ") +
                    word);
  }
  lines.push_back("\\s");
  lines.push_back("\\hInput Data Settings");
  lines.push_back(a.m_profitLossSource == kProfitLossFromPrices
                      ? "\\nProfit/loss and risk calculated from price data inputs."
                      : "\\nProfit/loss and risk calculated from P/L and risk inputs.");
  if (a.m_plIncludesCosts)
    lines.push_back("Profit/loss input data include slippage/commissions/fees.");
  if (a.m_pricesIncludeSlippage) lines.push_back("Entry and exit prices include slippage.");
  lines.push_back("Trades File: " + EscapeMarkup(ms.DataSource().path));
  lines.push_back("\\s");
  lines.push_back("\\hPosition Sizing Settings & Rules");
  lines.push_back("\\nPosition Sizing Method: " + a.GetMethodName());
  appendParamLines(lines, a.GetMethodParamRows(ms.m_info.displayLcid));
  if (a.m_tradeInUnits)
    lines.push_back("Trade in units of " + v.Whole(a.m_unitSize) + " " + unit);
  if (a.m_fixedUntilOn)
    lines.push_back("Trade " + v.Whole(a.m_fixedUntilSize) + " " + unit + " until equity reaches " +
                    v.Money(a.m_fixedUntilEquity));
  if (a.m_minSizeOn)
    lines.push_back("No skipped trades. Trade at least " + v.Whole(a.m_minSize) + " " + unit +
                    " per trade");
  appendRules(lines, ms);
  lines.push_back("\\s");
}

void WriteMonteCarloResults(ReportMarkup& lines, const MarketSystem& ms,
                            const MonteCarloSizeLabels& sizeLabels) {
  const Analysis& a = ms.m_analysis;
  const ReportValueText v(ms.m_info.displayLcid);
  auto sig = [&v](double x) { return v.Significant(x, 4); };

  lines.push_back("\\hKey Results at Select Confidence Levels");
  lines.push_back("\\t\\bConfidence (%)\\fRate of Return (%)\\fMax Drawdown (%)\\f"
                  "Return-DD Ratio\\fMod. Sharpe Ratio\\f");
  for (int k = 0; k < Analysis::kLevelCount; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    std::string line = k == 0 ? "\\n" : "";
    line += FormatInt(a.m_mcLevels[i]) + "\\f" + sig(a.m_mcLevelReturnPct[i]) + "\\f" +
            sig(a.m_mcLevelMaxDDPct[i]) + "\\f" + sig(a.m_mcLevelReturnDD[i]) + "\\f" +
            sig(a.m_mcLevelModSharpe[i]) + "\\f";
    if (k == Analysis::kLevelCount - 1) line += "\\e";
    lines.push_back(std::move(line));
  }
  lines.push_back("\\s");
  lines.push_back("\\hMonte Carlo Results at " + sig(a.m_mcConfidence) + "% Confidence");
  lines.push_back("\\n\\t" + twoCells("Total Net Profit: " + v.Money(a.m_mcNetProfit),
                                      sizeLabels.maxSize + v.Whole(a.m_mcMaxSize)));
  lines.push_back(twoCells("Final Account Equity: " + v.Money(a.m_mcFinalEquity),
                           sizeLabels.minSize + v.Whole(a.m_mcMinSize)));
  lines.push_back(twoCells("Return on Starting Equity: " + v.Pct(a.m_mcReturnPct),
                           sizeLabels.averageSize + v.Whole(a.m_mcAverageSize)));
  lines.push_back("Profit Factor: " + sig(a.m_mcProfitFactor));
  lines.push_back("\\s");
  lines.push_back(twoCells("Largest Winning Trade: " + v.Money(a.m_mcLargestWin),
                           "Largest Losing Trade: " + v.Money(a.m_mcLargestLoss)));
  lines.push_back(twoCells("Largest Winning Trade (%): " + v.Pct(a.m_mcLargestWinPct),
                           "Largest Losing Trade (%): " + v.Pct(a.m_mcLargestLossPct)));
  lines.push_back(twoCells("Average Winning Trade: " + v.Money(a.m_mcAverageWin),
                           "Average Losing Trade: " + v.Money(a.m_mcAverageLoss)));
  lines.push_back(twoCells("Average Winning Trade (%): " + v.Pct(a.m_mcAverageWinPct),
                           "Average Losing Trade (%): " + v.Pct(a.m_mcAverageLossPct)));
  lines.push_back("\\s");
  lines.push_back(twoCells("Average Trade: " + v.Money(a.m_mcAverageTrade),
                           "Win/Loss Ratio: " + sig(a.m_mcWinLossRatio)));
  lines.push_back(twoCells("Average Trade (%): " + v.Pct(a.m_mcAverageTradePct),
                           "Win/Loss Ratio (%/%): " + sig(a.m_mcWinLossRatioPct)));
  lines.push_back(twoCells("Trade Standard Deviation: " + v.Money(a.m_mcTradeStdDev),
                           "Max Consecutive Wins: " + v.Whole(a.m_mcMaxConsecutiveWins)));
  lines.push_back(twoCells("Trade Standard Deviation (%): " + v.Pct(a.m_mcTradeStdDevPct),
                           "Max Consecutive Losses: " + v.Whole(a.m_mcMaxConsecutiveLosses)));
  lines.push_back("\\s");
  lines.push_back(twoCells("Worst Case Drawdown: " + v.NegMoney(a.m_mcMaxDrawdown),
                           "Return/Drawdown Ratio: " + sig(a.m_mcReturnDrawdownRatio)));
  lines.push_back(twoCells("Worst Case Drawdown (%): " + v.AbsPct(a.m_mcMaxDrawdownPct),
                           "Modified Sharpe Ratio: " + sig(a.m_mcModifiedSharpe)));
  lines.push_back("Average Drawdown: " + v.NegMoney(a.m_mcAverageDrawdown));
  lines.push_back("Average Drawdown (%): " + v.AbsPct(a.m_mcAverageDrawdownPct) + "\\e");
  if (a.m_mcFallTestOn || a.m_mcRiseTestOn) {
    lines.push_back("\\s");
    lines.push_back("\\hOptional Analyses");
    if (a.m_mcFallTestOn)
      lines.push_back("\\nProbability that account equity will be " + v.Pct(a.m_mcFallPercent) +
                      " lower after " + FormatInt(a.m_mcFallTrades) +
                      " trades: " + v.Pct(a.m_mcFallProbability));
    if (a.m_mcRiseTestOn)
      lines.push_back("\\nProbability that account equity will be " + v.Pct(a.m_mcRisePercent) +
                      " higher after " + FormatInt(a.m_mcRiseTrades) +
                      " trades: " + v.Pct(a.m_mcRiseProbability));
  }
  lines.push_back("\\s");
}

void WriteMonteCarloReport(ReportMarkup& lines, const std::string& documentTitle,
                           const MarketSystem& ms, const QVX2ChartFormat& format) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  const ReportValueText v(ms.m_info.displayLcid);
  const bool stocks = a.m_vehicle != 0;
  const std::string unit = stocks ? "shares" : "contracts";
  const std::string capitalUnit = stocks ? "Shares" : "Contracts";

  AppendSectionHead(lines, "Market System: ", documentTitle, format, "Trading Parameters",
                    "Initial Account Equity: ", v.Money(a.m_startingEquity));
  AppendVehicleLines(lines, stocks, a, v, v.Significant(a.m_stockMarginPct, 4));
  if (a.m_fixedUntilOn)
    lines.push_back("Trade " + FormatInt(a.m_fixedUntilSize) + " " + unit +
                    " until equity reaches " + v.Money(a.m_fixedUntilEquity));
  if (a.m_minSizeOn)
    lines.push_back("No skipped trades. Trade at least " + FormatInt(a.m_minSize) + " " +
                    unit + " per trade");
  appendRules(lines, ms);
  lines.push_back("\\s");
  lines.push_back("Position Sizing Method: " + a.GetMethodName());
  appendParamLines(lines, a.GetMethodParamRows(ms.m_info.displayLcid));
  if (a.m_tradeInUnits)
    lines.push_back("Trade in units of " + v.Whole(a.m_unitSize) + " " + unit);
  lines.push_back("Number of Monte Carlo Samples: " + v.Whole(a.m_mcSamples));
  lines.push_back("\\s");
  WriteMonteCarloResults(lines, ms,
                         {"Max Number of " + capitalUnit + ": ",
                          "Minimum Number of " + capitalUnit + ": ",
                          "Average Number of " + capitalUnit + ": "});
}
