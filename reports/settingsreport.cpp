// The settings section and the Monte Carlo section of a market-system document.
#include <cmath>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

namespace {

// The copy leaves more unchanged, so the caller may clear and refill it afterwards. The two must
// be different lists, because a vector can't insert a range of its own elements into itself.
void append(ReportMarkup& lines, const ReportMarkup& more) {
  lines.insert(lines.end(), more.begin(), more.end());
}

// The first two label/value pairs of the method's parameters, one pair per line; a third pair
// is not shown in these sections.
void appendParamLines(ReportMarkup& lines, const std::vector<std::string>& rows) {
  // The rows are one flat list of label, value, label, value. Entries a, b, c, d give the lines "a
  // b" and "c d"; a, b, c give "a b" and "c". A method without parameters adds nothing.
  if (rows.empty()) return;
  // The size tests here and on the next line come before each index, so a label without a value
  // stands alone instead of reading past the end of the list.
  lines.push_back(rows.size() >= 2 ? rows[0] + " " + rows[1] : rows[0]);
  if (rows.size() >= 3) lines.push_back(rows.size() >= 4 ? rows[2] + " " + rows[3] : rows[2]);
}

// The rule sentences of the current settings.
void appendRules(ReportMarkup& lines, const MarketSystem& ms) {
  const Analysis& a = ms.m_analysis;
  // Equity-curve sentences come before dependency sentences, and either group may be empty.
  ReportMarkup rules;
  DescribeEquityCurveRule(rules, ms, EquityCurveRuleSettings::Of(a));
  append(lines, rules);
  // DescribeDependencyRules adds to whatever the list already holds, so without this clear the
  // equity-curve sentences would go into lines a second time.
  rules.clear();
  DescribeDependencyRules(rules, ms, DependencyRuleSettings::Of(a), a.m_tradeInUnits);
  append(lines, rules);
}

// Each cell, the right one included, ends with the markup code \f, written as a backslash and the
// letter f and not as a form feed character. Cells "a" and "b" become a\fb\f.
std::string twoCells(const std::string& left, const std::string& right) {
  return left + "\\f" + right + "\\f";
}

// A number of shares or contracts as `number` writes it, the word agreeing with it: "1
// contract", "5 contracts".
template <class Number>
std::string units(Number number, double count, bool stocks) {
  // Only a count of exactly 1 takes the singular; 0 and 5 take the plural. The test is on the
  // count itself, not on the text that number makes of it.
  const char* word = count == 1 ? (stocks ? "share" : "contract") : (stocks ? "shares" : "contracts");
  return number(count) + " " + word;
}

// The size rules both sections name: a fixed size up to an equity level, and the smallest size.
template <class Number>
void appendSizeRules(ReportMarkup& lines, const Analysis& a, const ReportValueText& v, Number number) {
  // The number writer is a parameter because the callers differ: the settings section passes
  // v.Whole, the Monte Carlo section a conversion through FormatInt. Both sentences are
  // independent, so none, one or both may appear.
  const bool stocks = a.m_vehicle != 0;
  if (a.m_fixedUntilOn)
    lines.push_back("Trade " + units(number, a.m_fixedUntilSize, stocks) + " until equity reaches " +
                    v.Money(a.m_fixedUntilEquity));
  if (a.m_minSizeOn)
    lines.push_back("No skipped trades. Trade at least " + units(number, a.m_minSize, stocks) + " per trade");
}

// The guard matters because PeriodicWithdrawalText returns an empty string when withdrawals are
// off, which would otherwise become a blank line in the section.
void appendWithdrawals(ReportMarkup& lines, const Analysis& a, const ReportValueText& v) {
  if (a.m_withdrawalsOn) lines.push_back(PeriodicWithdrawalText(a, v));
}

}  // namespace

// Gives a phrase without a closing full stop, or an empty string when withdrawals are off. The
// flag m_withdrawalFixed decides how the amount is read: as money when set, otherwise as a
// percentage of equity. A money amount with period 1 ends in "every month".
std::string PeriodicWithdrawalText(const Analysis& a, const ReportValueText& v) {
  if (!a.m_withdrawalsOn) return {};
  static const char* const kPeriods[] = {"week", "month", "quarter", "year"};
  const int period = a.m_withdrawalPeriod;
  // The range test protects the array index: 0 to 3 pick from kPeriods, while values such as -1 or
  // 4 read as "year". The upper bound has to follow the array if a period is added.
  const char* word = period >= 0 && period <= 3 ? kPeriods[period] : "year";
  return (a.m_withdrawalFixed ? "Withdraw " + v.Money(a.m_withdrawalAmount) + " every "
                              : "Withdraw " + v.Decimal(a.m_withdrawalAmount) + "% of equity every ") +
         word;
}

// Rebuilds the whole section from the stored analysis, discarding what lines held. The order is
// account settings, input data settings, then sizing method and rules, with \s closing each group.
// Nothing is calculated here; optional settings that are off simply leave their line out.
void WriteSettingsReport(ReportMarkup& lines, const std::string& documentTitle,
                         const MarketSystem& ms, const QVX2ChartFormat& format) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  const ReportValueText v(ms.m_info.displayLcid);
  const bool stocks = a.m_vehicle != 0;
  // The lambda holds v by reference, so it must not outlive this function. It is handed only to
  // helpers that use it during their call.
  const auto whole = [&v](double n) { return v.Whole(n); };

  AppendSectionHead(lines, "Market System:  ", documentTitle, format, "Account Settings", "Starting Equity: ",
                    v.Money(a.m_startingEquity));
  // The limit caps every size the methods give: results depend on it as on the equity.
  lines.push_back("Trade size limit: " + units(whole, a.m_maxSize, stocks));
  // The margin is passed as finished text because the two sections write it differently: Decimal
  // here, four significant digits in WriteMonteCarloReport.
  AppendVehicleLines(lines, stocks, a, v, v.Decimal(a.m_stockMarginPct));
  appendWithdrawals(lines, a, v);
  lines.push_back("\\s");
  lines.push_back("\\hInput Data Settings");
  // Every source other than kProfitLossFromPrices gets the second sentence.
  lines.push_back(a.m_profitLossSource == kProfitLossFromPrices
                      ? "\\nProfit/loss and risk calculated from price data inputs."
                      : "\\nProfit/loss and risk calculated from P/L and risk inputs.");
  // This flag and the slippage flag below are independent. Neither has a sentence for the off
  // state, so the reader sees only what is included.
  if (a.m_plIncludesCosts)
    lines.push_back("Profit/loss input data include slippage/commissions/fees.");
  if (a.m_pricesIncludeSlippage) lines.push_back("Entry and exit prices include slippage.");
  // A path may hold backslashes, the character that opens the markup codes. C:\stats, for example,
  // contains \s, which ends a group in this report, so the path goes through EscapeMarkup first.
  lines.push_back("Trades File: " + EscapeMarkup(ms.DataSource().path));
  lines.push_back("\\s");
  lines.push_back("\\hPosition Sizing Settings & Rules");
  lines.push_back("\\nPosition Sizing Method: " + a.GetMethodName());
  // The rows are already text in the system's locale; at most two lines come of them, right below
  // the method name.
  appendParamLines(lines, a.GetMethodParamRows(ms.m_info.displayLcid));
  if (a.m_tradeInUnits) lines.push_back("Trade in units of " + units(whole, a.m_unitSize, stocks));
  appendSizeRules(lines, a, v, whole);
  appendRules(lines, ms);
  lines.push_back("\\s");
}

// Mode 0 uses all trades; any other mode is described as a prediction over the last
// m_mcPredictTrades trades. A value of 1 gives "last 1 trade." and 50 gives "last 50 trades."
std::string MonteCarloModeLine(const Analysis& a) {
  if (a.m_mcMode == 0) return "Include all trades in MC analysis.";
  const std::int32_t n = a.m_mcPredictTrades;
  return "Predict equity curve over last " + FormatInt(n) + (n == 1 ? " trade." : " trades.");
}

// Appends without clearing, so a caller can put its own lines first, as WriteMonteCarloReport does
// with the trading parameters. It only formats the stored m_mc figures, which must be filled
// before the call. The labels for position sizes come from the caller, since their wording depends
// on what is traded.
void WriteMonteCarloResults(ReportMarkup& lines, const MarketSystem& ms,
                            const MonteCarloSizeLabels& sizeLabels) {
  const Analysis& a = ms.m_analysis;
  const ReportValueText v(ms.m_info.displayLcid);
  auto sig = [&v](double x) { return v.Significant(x, 4); };

  lines.push_back("\\hKey Results at Select Confidence Levels");
  // The five headings fix the order of the cells in the loop below: confidence, return, drawdown,
  // return-drawdown ratio, modified Sharpe ratio. A column added here needs its cell there too.
  lines.push_back("\\t\\bConfidence (%)\\fRate of Return (%)\\fMax Drawdown (%)\\f"
                  "Return-DD Ratio\\fMod. Sharpe Ratio\\f");
  for (int k = 0; k < Analysis::kLevelCount; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    // Only the first row carries \n and only the last carries \e, so the table is opened and
    // closed once however many levels there are.
    std::string line = k == 0 ? "\\n" : "";
    line += FormatInt(a.m_mcLevels[i]) + "\\f" + sig(a.m_mcLevelReturnPct[i]) + "\\f" +
            sig(a.m_mcLevelMaxDDPct[i]) + "\\f" + sig(a.m_mcLevelReturnDD[i]) + "\\f" +
            sig(a.m_mcLevelModSharpe[i]) + "\\f";
    if (k == Analysis::kLevelCount - 1) line += "\\e";
    lines.push_back(std::move(line));
  }
  lines.push_back("\\s");
  lines.push_back("\\hMonte Carlo Results at " + sig(a.m_mcConfidence) + "% Confidence");
  // This line opens the two-column block with \n\t; the \e on the average drawdown percentage
  // closes it. Lines put between the two become part of the block.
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
  // The heading appears only if at least one test is on, so a report without them ends after the
  // drawdown figures.
  if (a.m_mcFallTestOn || a.m_mcRiseTestOn) {
    lines.push_back("\\s");
    lines.push_back("\\hOptional Analyses");
    // Both test lines start with their own \n, since either may be the first one below the
    // heading.
    if (a.m_mcFallTestOn)
      lines.push_back("\\nProbability that account equity will be " + v.Pct(a.m_mcFallPercent) +
                      " lower after " + FormatInt(a.m_mcFallTrades) +
                      (a.m_mcFallTrades == 1 ? " trade: " : " trades: ") + v.Pct(a.m_mcFallProbability));
    if (a.m_mcRiseTestOn)
      lines.push_back("\\nProbability that account equity will be " + v.Pct(a.m_mcRisePercent) +
                      " higher after " + FormatInt(a.m_mcRiseTrades) +
                      (a.m_mcRiseTrades == 1 ? " trade: " : " trades: ") + v.Pct(a.m_mcRiseProbability));
  }
  lines.push_back("\\s");
}

// Writes the complete Monte Carlo section: the parameters the simulation ran with, then its
// results. The parameters must come first because WriteMonteCarloResults only appends, while this
// function clears lines at the start.
void WriteMonteCarloReport(ReportMarkup& lines, const std::string& documentTitle,
                           const MarketSystem& ms, const QVX2ChartFormat& format) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  const ReportValueText v(ms.m_info.displayLcid);
  const bool stocks = a.m_vehicle != 0;
  const std::string capitalUnit = stocks ? "Shares" : "Contracts";

  AppendSectionHead(lines, "Market System: ", documentTitle, format, "Trading Parameters",
                    "Initial Account Equity: ", v.Money(a.m_startingEquity));
  AppendVehicleLines(lines, stocks, a, v, v.Significant(a.m_stockMarginPct, 4));
  // The withdrawals were taken in every iteration: they are part of what the figures measure.
  appendWithdrawals(lines, a, v);
  // The cast drops any fraction before FormatInt writes the size, so 250.0 becomes the integer
  // 250.
  appendSizeRules(lines, a, v, [](double n) { return FormatInt(static_cast<std::int64_t>(n)); });
  appendRules(lines, ms);
  lines.push_back("\\s");
  lines.push_back("Position Sizing Method: " + a.GetMethodName());
  appendParamLines(lines, a.GetMethodParamRows(ms.m_info.displayLcid));
  if (a.m_tradeInUnits)
    lines.push_back("Trade in units of " + units([&v](double n) { return v.Whole(n); }, a.m_unitSize, stocks));
  lines.push_back("Number of Monte Carlo Samples: " + v.Whole(a.m_mcSamples));
  lines.push_back(MonteCarloModeLine(a));
  lines.push_back("\\s");
  // The labels are matched by position, so maximum, minimum and average must stay in the order
  // MonteCarloSizeLabels takes them.
  WriteMonteCarloResults(lines, ms,
                         {"Max Number of " + capitalUnit + ": ",
                          "Minimum Number of " + capitalUnit + ": ",
                          "Average Number of " + capitalUnit + ": "});
}
