// The rule sentences and the significance-test and runs-test sections of a market system (for
// a portfolio, of its combined system), as report markup lines.
#include <algorithm>
#include <string>

#include "engine/calc/marketsystem.h"
#include "engine/model/fixedformat.h"
#include "engine/model/localenumber.h"
#include "engine/model/statistics.h"

namespace {

// A percentage in the locale's number form with its own decimals.
std::string localePercent(double value, LCID lcid) {
  // Only the number follows the locale; the percent sign is put straight after it in every one.
  return FormatLocaleNumber(value, 0, 1, lcid) + "%";
}

// The flag is an int in which zero means increase and any other value means decrease.
const char* sizeWord(int decrease) { return decrease == 0 ? "increase" : "decrease"; }

// "After %d <wins|losses> in a row, " as every resize and skip sentence begins.
std::string afterRun(int count, const char* what) {
  // The text ends in a comma and a space, so the callers append their verb directly: 3 and
  // "losses" give "After 3 losses in a row, skip next ...".
  std::string s = "After ";
  AppendInt(s, count);
  s += ' ';
  s += what;
  s += " in a row, ";
  return s;
}

// The sentence of one dependency rule code; empty for codes without one.
std::string dependencySentence(int code, const DependencyRuleSettings& r, const char* unit,
                               LCID lcid) {
  // Stays empty for a code that no case handles; DescribeDependencyRules takes an empty result as
  // "no line".
  std::string s;
  switch (code) {
    case kRulePositiveDependency:
      return "Positive dependency. Skip trades after a loss until a win.";
    case kRuleNegativeDependency:
      return "Negative dependency. Skip next trade after win; take next trade after loss.";
    case kRuleSkipAfterWins:
    case kRuleSkipAfterLosses: {
      // The win and loss codes share one body, and this flag picks the fields. Every field in the
      // sentence must be chosen by it, or the text would mix the settings of two rules.
      const bool wins = code == kRuleSkipAfterWins;
      s = afterRun(wins ? r.m_skipWinsCount : r.m_skipLossesCount, wins ? "wins" : "losses");
      s += "skip next ";
      AppendInt(s, wins ? r.m_skipWinsTrades : r.m_skipLossesTrades);
      s += " trades.";
      return s;
    }
    case kRuleUnitsAfterWins:
    case kRuleUnitsAfterLosses: {
      // With a count of 2, a non-zero decrease flag, 5 units and the unit "shares", the win rule
      // reads "After 2 wins in a row, decrease position size 5 shares on next trade."
      const bool wins = code == kRuleUnitsAfterWins;
      s = afterRun(wins ? r.m_unitsWinsCount : r.m_unitsLossesCount, wins ? "wins" : "losses");
      s += sizeWord(wins ? r.m_unitsWinsDecrease : r.m_unitsLossesDecrease);
      s += " position size ";
      AppendInt(s, wins ? r.m_unitsWinsUnits : r.m_unitsLossesUnits);
      s += ' ';
      s += unit;
      s += " on next trade.";
      return s;
    }
    case kRulePercentAfterWins:
    case kRulePercentAfterLosses: {
      const bool wins = code == kRulePercentAfterWins;
      s = afterRun(wins ? r.m_pctWinsCount : r.m_pctLossesCount, wins ? "wins" : "losses");
      s += sizeWord(wins ? r.m_pctWinsDecrease : r.m_pctLossesDecrease);
      s += " position size ";
      // The percentage is the one number here that is written in the locale's form; counts and
      // units go through AppendInt, and no unit word follows.
      s += localePercent(wins ? r.m_pctWinsPercent : r.m_pctLossesPercent, lcid);
      s += " on next trade.";
      return s;
    }
    // Exists for losses only and has no direction flag, so there is nothing to choose by wins or
    // losses.
    case kRuleAddUnitsAfterLosses:
      s = afterRun(r.m_addLossesCount, "losses");
      s += "add ";
      AppendInt(s, r.m_addLossesUnits);
      s += ' ';
      s += unit;
      s += " after each loss until a win.";
      return s;
    default:
      return s;
  }
}

}  // namespace

// Appends to what the caller has already collected and does not clear it, unlike the two Write
// methods below. The three rules are independent, so up to three sentences can appear, each with
// its own direction flag.
void MarketSystem::DescribeEquityCurveRule(ReportMarkup& lines,
                                           const EquityCurveRuleSettings& r) const {
  // Remembered because the list may already hold lines; comparing with it later shows whether this
  // call added a sentence.
  const std::size_t before = lines.size();
  if (r.m_eqStopOn)
    lines.push_back(std::string("Stop trading when equity crosses ") +
                    (r.m_eqStopBelow == 0 ? "above" : "below") +
                    " moving average; resume on cross back.");
  if (r.m_eqIncreaseOn)
    lines.push_back("Increase position size " + localePercent(r.m_eqIncreasePct, m_displayLcid) +
                    " when equity crosses " + (r.m_eqIncreaseBelow == 0 ? "above" : "below") +
                    " moving average.");
  // The decrease direction flag reads the other way round: 0 is a cross below.
  if (r.m_eqDecreaseOn)
    lines.push_back("Decrease position size " + localePercent(r.m_eqDecreasePct, m_displayLcid) +
                    " when equity crosses " + (r.m_eqDecreaseAbove == 0 ? "below" : "above") +
                    " moving average.");
  // The length applies to all three rules, so it is written once after them, and not at all when
  // none is on.
  if (lines.size() > before)
    lines.push_back("Length of moving average of equity curve: " + FormatInt(r.m_maLength) +
                    " trades");
}

void MarketSystem::DescribeDependencyRules(ReportMarkup& lines, const DependencyRuleSettings& r,
                                           int tradeInUnits) const {
  // The order of the tests matters: a combined system gets the mixed wording whatever the other
  // two flags say, and the vehicle counts only when trades are not in units.
  const char* unit = m_isCombined           ? "shrs/cntrs"
                     : tradeInUnits         ? "units"
                     : m_analysis.m_vehicle ? "shares"
                                            : "contracts";
  // The first rule may hold any code, including the two plain dependency rules, and adds no line
  // when its code has no sentence.
  std::string first = dependencySentence(r.m_winRule, r, unit, m_displayLcid);
  if (!first.empty()) lines.push_back(std::move(first));
  // The second rule is limited to the four loss codes, each of which has a sentence, so no check
  // for an empty result is needed. Any other code in this field adds nothing.
  const int second = r.m_lossRule;
  if (second == kRuleSkipAfterLosses || second == kRuleUnitsAfterLosses ||
      second == kRulePercentAfterLosses || second == kRuleAddUnitsAfterLosses)
    lines.push_back(dependencySentence(second, r, unit, m_displayLcid));
}

void MarketSystem::WriteSignificanceReport(ReportMarkup& lines) const {
  lines.clear();
  const Analysis& a = m_analysis;
  // A test that ran but had too few trades or no spread has no result to show either.
  if (!a.m_tTestDone || !a.m_tTestAvailable || a.m_tTestLevel < 0 ||
      a.m_tTestLevel >= kTTestLevelCount) {
    lines.push_back("\\bSignificance test results not available.");
    lines.push_back("\\s");
    return;
  }
  // The range check above keeps this index within the table.
  const double level = g_tTestLevels[a.m_tTestLevel];
  const std::string levelText = FormatFixed(level, 2);
  const double average = a.m_statsAll.m_averageTrade;
  // The lower end of the confidence interval. An average of 120.00 with a half width of 45.50
  // gives 74.50, which passes below; an average of 40.00 gives -5.50, which does not.
  const double worst = average - a.m_tTestHalfWidth;

  lines.push_back("\\hSignificance Test Settings");
  lines.push_back("\\nNumber of rules and/or restrictions in trading system or method: " +
                  FormatInt(a.m_tTestRules));
  lines.push_back("Confidence level for confidence intervals around average trade: " + levelText +
                  "%");
  lines.push_back("\\s");
  lines.push_back("\\hSignificance Test Results");
  // One count is widened before the addition, so that the sum is formed in 64 bits and cannot
  // overflow an int.
  lines.push_back("\\nNumber of Trades: " +
                  FormatInt(static_cast<std::int64_t>(a.m_statsAll.m_winCount) +
                            a.m_statsAll.m_lossCount));
  lines.push_back("Number of Degrees of Freedom: " + FormatInt(a.m_tTestDF));
  lines.push_back("Average trade at " + levelText + "% confidence: $" + FormatFixed(average, 2) +
                  " +/- " + FormatFixed(a.m_tTestHalfWidth, 2));
  lines.push_back("Worst-case average trade at " + levelText + "% confidence: $" +
                  FormatFixed(worst, 2));
  // A marker value, not a percentage: the result lies past the last table level, so that level is
  // printed as a lower bound.
  if (a.m_tTestConfidence == kTTestBeyondTable)
    lines.push_back("Probability that average trade is greater than zero: > " +
                    FormatFixed(g_tTestLevels[kTTestLevelCount - 1], 2) + "%");
  else
    lines.push_back("Probability that average trade is greater than zero: " +
                    FormatFixed(a.m_tTestConfidence, 2) + "%");
  lines.push_back("\\s");
  // Decided on the unrounded value, and strictly: a worst case of exactly zero gets the second
  // verdict.
  lines.push_back(worst > 0 ? "\\b>Trades pass statistical significance test at specified "
                              "confidence level<"
                            : "\\b<System/method may not be profitable at specified confidence "
                              "level>");
  lines.push_back("\\s");
}

void MarketSystem::WriteDependencyReport(ReportMarkup& lines) const {
  lines.clear();
  const Analysis& a = m_analysis;
  if (!a.m_dependencyDone) {
    lines.push_back("\\bDependency analysis results not available.");
    lines.push_back("\\s");
    return;
  }
  lines.push_back("\\hDependency Analysis Results for All Trades");
  // Only a sign above zero reads as positive; zero falls to the negative wording.
  lines.push_back(a.m_dependencySign > 0 ? "\\bDependency:  Positive" : "\\bDependency:  Negative");
  lines.push_back("\\s");
  // Two decimals would round a confidence such as 99.9968 up to 100.00, so from 99.99 on four are
  // shown.
  lines.push_back("\\nConfidence Level: " +
                  FormatFixed(a.m_dependencyConfidence, a.m_dependencyConfidence >= 99.99 ? 4 : 2) +
                  "%");
  lines.push_back("Total Number of Runs: " + FormatInt(a.m_totalRuns));
  lines.push_back("Number of Runs of Wins: " + FormatInt(a.m_winRuns));
  lines.push_back("Number of Runs of Losses: " + FormatInt(a.m_lossRuns));
  lines.push_back("Average Length of Winning Runs: " + FormatFixed(a.m_avgWinRunLength, 1));
  lines.push_back("Average Length of Losing Runs: " + FormatFixed(a.m_avgLossRunLength, 1));
  lines.push_back("\\s");
  // The section for all trades is already complete here, with its closing line written.
  if (!a.m_dependencyWindowsOn) return;

  lines.push_back("\\hDependency Analysis Results for Sliding Windows");
  const std::string header = "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f";
  // Only windows whose results are held are listed.
  const int n = std::max(0, std::min({a.m_dependencyWindowCount,
                                      static_cast<int>(a.m_windowDependency.size()),
                                      static_cast<int>(a.m_windowConfidence.size())}));
  // A table without windows is closed on its header, so that what follows stays outside it.
  lines.push_back(n == 0 ? header + "\\e" : header);
  // Held in 64 bits so that the last trade number of a window, k + w - 1, is computed without int
  // overflow.
  const std::int64_t w = a.m_dependencyWindowLength;
  // Room for one line per window and the closing line after the table.
  lines.reserve(lines.size() + static_cast<std::size_t>(n) + 1);
  std::string line;
  // Windows are numbered from 1 and each starts one trade after the one before: with a length of
  // 30, window 1 covers trades 1-30 and window 2 covers 2-31.
  for (int k = 1; k <= n; ++k) {
    line.clear();
    // Goes on the first row only, as the closing mark below goes on the last; a single window
    // carries both.
    if (k == 1) line += "\\n";
    AppendInt(line, k);
    line += "\\f";
    AppendInt(line, k);
    line += '-';
    AppendInt(line, k + w - 1);
    line += "\\f";
    // The row number counts from 1, the result arrays from 0.
    const std::size_t i = static_cast<std::size_t>(k - 1);
    line += a.m_windowDependency[i] > 0 ? "Positive\\f" : "Negative\\f";
    const double confidence = a.m_windowConfidence[i];
    // No percent sign is added, since the column header already carries it.
    AppendFixed(line, confidence, confidence > 99.99 ? 4 : 2);
    line += "\\f";
    if (k == n) line += "\\e";
    // Pushed as a copy, so the same string can be cleared and reused for the next row.
    lines.push_back(line);
  }
  lines.push_back("\\s");
}
