// The significance-test and runs-test sections of a market system (for a portfolio, of its
// combined system), as report markup lines.
#include <algorithm>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "engine/model/statistics.h"
#include "reports/marketsystemreports.h"
#include "reports/reportvalues.h"

// Replaces the contents of lines with the stored t-test result. The only figure worked out for the
// verdict is the lower end of the confidence interval, and its sign alone decides the closing
// sentence.
void WriteSignificanceReport(ReportMarkup& lines, const MarketSystem& ms) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  // A test that ran but had too few trades or no spread has no result to show either.
  if (!a.m_tTestDone || !a.m_tTestAvailable || a.m_tTestLevel < 0 ||
      a.m_tTestLevel >= kTTestLevelCount) {
    // Leaving here also protects the table lookup below, since a level index outside the table
    // ends up in this branch.
    lines.push_back("\\bSignificance test results not available.");
    lines.push_back("\\s");
    return;
  }
  // Percentages and amounts alike in the account's number form.
  const ReportValueText v(ms.m_info.displayLcid);
  const double level = g_tTestLevels[a.m_tTestLevel];
  const std::string levelText = v.Fixed(level, 2);
  const double average = a.m_statsAll.m_averageTrade;
  // With an average trade of 120 and a half-width of 80 the worst case is 40 and the test passes;
  // with a half-width of 150 it is -30 and the warning is written.
  const double worst = average - a.m_tTestHalfWidth;

  lines.push_back("\\hSignificance Test Settings");
  lines.push_back("\\nNumber of rules and/or restrictions in trading system or method: " +
                  FormatInt(a.m_tTestRules));
  lines.push_back("Confidence level for confidence intervals around average trade: " + levelText +
                  "%");
  lines.push_back("\\s");
  lines.push_back("\\hSignificance Test Results");
  // Counts wins plus losses, so trades that were skipped are not in it. The cast comes before the
  // addition so that the sum is formed in 64 bits.
  lines.push_back("\\nNumber of Trades: " +
                  FormatInt(static_cast<std::int64_t>(a.m_statsAll.m_winCount) +
                            a.m_statsAll.m_lossCount));
  lines.push_back("Number of Degrees of Freedom: " + FormatInt(a.m_tTestDF));
  lines.push_back("Average trade at " + levelText + "% confidence: " + v.Money(average) + " +/- " +
                  v.Money(a.m_tTestHalfWidth));
  lines.push_back("Worst-case average trade at " + levelText + "% confidence: " + v.Money(worst));
  // kTTestBeyondTable is a marker and not a percentage, so it has to be caught before the value is
  // printed. The last level of the table then stands as a lower bound, after a ">" sign.
  if (a.m_tTestConfidence == kTTestBeyondTable)
    lines.push_back("Probability that average trade is greater than zero: > " +
                    v.Fixed(g_tTestLevels[kTTestLevelCount - 1], 2) + "%");
  else
    lines.push_back("Probability that average trade is greater than zero: " + v.Fixed(a.m_tTestConfidence, 2) +
                    "%");
  lines.push_back("\\s");
  // The comparison is strict: a worst case of exactly 0 does not pass.
  lines.push_back(worst > 0 ? "\\b>Trades pass statistical significance test at specified "
                              "confidence level<"
                            : "\\b<System/method may not be profitable at specified confidence "
                              "level>");
  lines.push_back("\\s");
}

// Replaces the contents of lines with the stored runs-test result: first the one for all trades,
// then, if switched on, a table for sliding windows.
void WriteDependencyReport(ReportMarkup& lines, const MarketSystem& ms) {
  lines.clear();
  const Analysis& a = ms.m_analysis;
  if (!a.m_dependencyDone) {
    lines.push_back("\\bDependency analysis results not available.");
    lines.push_back("\\s");
    return;
  }
  const ReportValueText v(ms.m_info.displayLcid);
  lines.push_back("\\hDependency Analysis Results for All Trades");
  lines.push_back(a.m_dependencySign > 0 ? "\\bDependency:  Positive" : "\\bDependency:  Negative");
  lines.push_back("\\s");
  // From 99.99 up, four decimals are shown, because two would round a value such as 99.997 to
  // 100.00 and claim certainty.
  lines.push_back("\\nConfidence Level: " +
                  v.Fixed(a.m_dependencyConfidence, a.m_dependencyConfidence >= 99.99 ? 4 : 2) + "%");
  lines.push_back("Total Number of Runs: " + FormatInt(a.m_totalRuns));
  lines.push_back("Number of Runs of Wins: " + FormatInt(a.m_winRuns));
  lines.push_back("Number of Runs of Losses: " + FormatInt(a.m_lossRuns));
  lines.push_back("Average Length of Winning Runs: " + v.Fixed(a.m_avgWinRunLength, 1));
  lines.push_back("Average Length of Losing Runs: " + v.Fixed(a.m_avgLossRunLength, 1));
  lines.push_back("\\s");
  // The group above is already closed with \s, so the report is complete without the windows.
  if (!a.m_dependencyWindowsOn) return;

  lines.push_back("\\hDependency Analysis Results for Sliding Windows");
  // Four headings, of which the callback below fills the last two, Dependency and Confidence(%),
  // in that order.
  const std::string header = "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f";
  // Only windows whose results are held are listed.
  const int n = std::max(0, std::min({a.m_dependencyWindowCount,
                                      static_cast<int>(a.m_windowDependency.size()),
                                      static_cast<int>(a.m_windowConfidence.size())}));
  // The index i has to stay below n, which is the smallest of the window count and both result
  // sizes: a count of 12 with 10 results in each list gives 10 rows. A negative count becomes 0.
  AppendWindowTable(lines, header, n, a.m_dependencyWindowLength, [&](std::string& line, std::size_t i) {
    line += a.m_windowDependency[i] > 0 ? "Positive\\f" : "Negative\\f";
    const double confidence = a.m_windowConfidence[i];
    line += v.Fixed(confidence, confidence > 99.99 ? 4 : 2);
    line += "\\f";
  });
  lines.push_back("\\s");
}
