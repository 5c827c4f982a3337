/*
 * Turns the stored statistics of a market system or a portfolio into summary rows of label, value
 * and explanation, and can flatten those rows into tab-separated text. Both entry points set the
 * title, choose which system supplies the figures, and hand over to one shared routine that
 * appends the rows in display order. That routine formats figures calculated beforehand, so the
 * analysis must be up to date before a summary is built. Some rows depend on settings or on the
 * data, so a row's position is not constant. SummaryText later pairs labels and values by index.
 */
#include "reports/summaryitems.h"

#include <cmath>

#include "engine/model/chartformat.h"
#include "engine/calc/marketsystem.h"
#include "engine/calc/portfolio.h"
#include "reports/reportvalues.h"

namespace {

// The rows both document kinds share, from "Equity Crossover Rule:" on. `stats`, `analysis`
// and `hasDates` belong to the system the summary describes; `startingEquity` and the locale of
// `v` may come from another (the portfolio's combined system).
void addCommonRows(SummaryItems& items, const Analysis& a, bool hasDates, double startingEquity,
                   const std::string& maxSizeLabel, const ReportValueText& v,
                   const std::vector<std::string>* sizingRows) {
  // All performance figures below come from this one set, while the starting equity comes in
  // separately.
  const PerfStats& s = a.m_statsAll;
  // A null sizingRows marks the portfolio summary, which shows neither the sizing method and its
  // parameters nor the trade unit. The no-skipped-trades row further down depends on it as well.
  if (sizingRows) {
    items.add("Position Sizing:", a.GetMethodName(),
              "The name of the position sizing method chosen under Position Sizing.");
    // Labels sit at even positions and values right after them. Testing k + 1 against the size
    // leaves out a label without a value and also copes with an empty list, where size() - 1 would
    // wrap around. Five entries give two rows.
    for (std::size_t k = 0; k + 1 < sizingRows->size(); k += 2)
      items.add((*sizingRows)[k], (*sizingRows)[k + 1],
                "The value of the position sizing parameter entered under Position Sizing or calculated via "
                "optimization.");
    if (a.m_tradeInUnits)
      items.add("Trade in Units of:", v.Whole(a.m_unitSize) + (a.m_vehicle ? " shares" : " contracts"),
                "Trade in units of N shares/contracts. This option is displayed if selected in Setup.");
  }
  // One row stands for all three equity-curve rules; it says that something is active, not which
  // rule.
  if (a.m_eqStopOn || a.m_eqIncreaseOn || a.m_eqDecreaseOn)
    items.add("Equity Crossover Rule:", "In Effect", "An equity curve crossover rule selected under Position Sizing.");
  // A second dependency rule is only ever set together with a first one.
  if (a.m_winRule != kRuleNone)
    items.add("Dependency Rule(s):", "In Effect", "One or more dependency rules selected under Dependency Rules.");
  // The label carries the whole message, so the value is just a blank.
  if (sizingRows && a.m_minSizeOn)
    items.add("No skipped trades", " ",
              "No skipped trades. Trade at least N shares/contracts/units. This option is displayed if selected in "
              "Setup.");

  // In a portfolio summary this is the combined system's amount even when the rows around it
  // describe a single member.
  items.add("Starting Equity:", v.Money(startingEquity),
            "The starting account size in currency units (e.g., dollars) entered in Setup.");
  items.add("Equity High:", v.Money(s.m_highestEquity),
            "The greatest value of account equity on a closed trade basis over all trades in the current sequence.");
  items.add("Equity Low:", v.Money(s.m_lowestEquity),
            "The lowest value of account equity on a closed trade basis over all trades in the current sequence.");
  items.add("Net Profit:", v.Money(s.m_netProfit), "Gross profit plus gross loss (where gross loss is a negative number).");
  // Either total being nonzero brings in both rows, so additions of 0 with withdrawals of 500
  // still show the zero. The absolute value makes the test independent of sign.
  if (std::fabs(s.m_additions) > 0 || std::fabs(s.m_withdrawals) > 0) {
    items.add("Additions:", v.Money(s.m_additions), "Total additions to account equity.");
    items.add("Withdrawals:", v.Money(s.m_withdrawals), "Total withdrawals from account equity.");
  }
  items.add("Final Equity:", v.Money(s.m_finalEquity),
            "Value of account equity on the last trade, as shown on the equity curve in the chart window.");
  items.add("Return on Starting Equity:", v.Pct(s.m_returnPct),
            "Percentage change in account equity from the first to last trade relative to the initial account "
            "equity.");
  items.add("Number of Trades:", v.Whole(s.m_totalTrades),
            "Total number of trades in the list, taken or not (costs, fees, additions and withdrawals are not "
            "trades).");
  // Percent Profitable and the averages count the trades taken; where a rule or the sizing left
  // trades out, the count they stand on is named beside the list's.
  const std::int64_t taken = static_cast<std::int64_t>(s.m_winCount) + s.m_lossCount;
  // With 100 trades in the list, 55 wins and 35 losses, 90 were taken and the row appears. When
  // both counts agree it is left out, as it would repeat the row above.
  if (taken != s.m_totalTrades)
    items.add("Trades Taken:", v.Whole(static_cast<double>(taken)),
              "The trades given a size of at least one share/contract, which Percent Profitable and the averages "
              "count; trades skipped by a rule or sized at zero are left out.");
  items.add("Percent Profitable:", v.Pct(s.m_percentProfitable),
            "The winning trades expressed as a percentage of the trades taken.");
  // The label is the caller's: shares or contracts for a single system, the neutral "Max Position
  // Size:" for a portfolio.
  items.add(maxSizeLabel, v.Whole(s.m_maxSize), "Largest number of shares/contracts for any one trade.");
  items.add("Largest Win:", v.Money(s.m_largestWin),
            "Largest winning trade, where the winners are expressed in currency units (e.g., dollars).");
  items.add("Ave Win:", v.Money(s.m_averageWin),
            "Average of the winning trades, where the winners are expressed in currency units (e.g., dollars).");
  items.add("Max Consec Wins:", v.Whole(s.m_maxConsecutiveWins), "Largest number of winning trades in a row.");
  items.add("Largest Loss:", v.Money(s.m_largestLoss),
            "Largest losing trade, where the losses are expressed in currency units (e.g., dollars). ");
  items.add("Ave Loss:", v.Money(s.m_averageLoss),
            "Average of the losing trades, where the losses are expressed in currency units (e.g., dollars).");
  items.add("Max Consec Losses:", v.Whole(s.m_maxConsecutiveLosses), "Largest number of losing trades in a row.");
  items.add("Win - Loss Ratio:", v.Significant(s.m_winLossRatio, 4),
            "Ratio of average winning trade to average losing trade, where the trades are expressed in currency "
            "units (e.g., dollars).");
  items.add("Ave Trade:", v.Money(s.m_averageTrade),
            "Average of all trades, where the trades are expressed in currency units (e.g., dollars). Also known "
            "as expectation.");
  items.add("Ave Trade (%):", v.Pct(s.m_averageTradePct),
            "Average of all trades, where each trade is expressed as a percentage of account equity at the time "
            "the trade was taken.");
  items.add("Max Drawdown:", v.Money(s.m_maxDrawdown),
            "Largest peak-to-valley closed trade drawdown, where the drawdowns are expressed in currency units "
            "(e.g., dollars).");
  items.add("Max Drawdown (%):", v.Pct(s.m_maxDrawdownPct),
            "Largest peak-to-valley closed trade drawdown, where the drawdowns are expressed as percentage "
            "declines from the prior peak in equity.");
  items.add("Profit Factor:", v.Significant(s.m_profitFactor, 4),
            "Gross profit divided by the absolute value of gross loss.");
  items.add("Return - Drawdown Ratio:", v.Significant(s.m_returnDrawdownRatio, 4),
            "Return on starting equity divided by the maximum percentage peak-to-valley closed trade drawdown.");
  // Exactly one of the two ratios is shown. The first rests on monthly returns and so needs dated
  // trades; the second works from the trades alone.
  if (hasDates)
    items.add("Sharpe Ratio:", v.Significant(s.m_sharpe, 4),
              "Average monthly return minus the risk-free interest rate, all divided by the standard deviation of "
              "the monthly returns.");
  else
    items.add("Modified Sharpe Ratio:", v.Significant(s.m_modifiedSharpe, 4),
              "Average of all trades, where each trade is expressed as a percentage of account equity, divided by "
              "the standard deviation of the trades in percent.");
}

}  // namespace

// For a single system the figures, the starting equity and the locale all have the same source.
SummaryItems MarketSystemSummaryItems(const std::string& documentTitle, const MarketSystem& ms) {
  SummaryItems items;
  items.title = documentTitle;
  const Analysis& a = ms.m_analysis;
  // The shared routine receives a pointer to this list, which lives until the call is over. The
  // pointer is non-null even for an empty list, so a method without parameters still gets its name
  // row.
  const std::vector<std::string> sizingRows = a.GetMethodParamRows(ms.m_info.displayLcid);
  addCommonRows(items, a, ms.m_sequence.m_hasDates != 0, a.m_startingEquity,
                a.m_vehicle ? "Max Shares:" : "Max Contracts:", ReportValueText(ms.m_info.displayLcid), &sizingRows);
  return items;
}

// Summarises the system the chart format selects, either the whole portfolio or one member. The
// pointer refers into the portfolio, so no system is copied.
SummaryItems PortfolioSummaryItems(const std::string& documentTitle, const Portfolio& portfolio,
                                   const PortChartFormat& format) {
  const MarketSystem& combined = portfolio.m_combined;
  const MarketSystem* plotted = &combined;
  // A member is used only if the portfolio itself is not plotted and the index is valid; otherwise
  // the combined system stays selected. With three members, index 2 picks the last, while 3 or -1
  // falls back to the combined system.
  if (!format.m_bPlotPortfolio && format.m_nMember >= 0 &&
      static_cast<std::size_t>(format.m_nMember) < portfolio.m_members.size())
    plotted = &portfolio.m_members[static_cast<std::size_t>(format.m_nMember)];

  SummaryItems items;
  items.title = documentTitle;
  // Only the analysis and the date flag follow the selected system. Starting equity and number
  // format stay with the combined one.
  addCommonRows(items, plotted->m_analysis, plotted->m_sequence.m_hasDates != 0,
                combined.m_analysis.m_startingEquity, "Max Position Size:", ReportValueText(combined.m_info.displayLcid),
                nullptr);
  return items;
}

// Gives two tab-separated columns with a carriage return and line feed after each line, the last
// included. Title "A" with one row, "Net Profit:" and "500", gives "A", tab, line end, "Net
// Profit:", tab, "500", line end. The explanations are not part of the text.
std::string SummaryText(const SummaryItems& items) {
  std::string text;
  text += items.title;
  // The tab gives the title line a second, empty column, like the rows below it.
  text += "\t\r\n";
  for (std::size_t k = 0; k < items.labels.size(); ++k) {
    text += items.labels[k];
    text += '\t';
    // The tab is written before this test, so a label without a value still keeps both columns,
    // and a shorter value list is never read past its end.
    if (k < items.values.size()) text += items.values[k];
    text += "\r\n";
  }
  return text;
}
