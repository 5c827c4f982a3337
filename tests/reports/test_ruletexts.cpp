// Rule sentences and the significance-test and runs-test sections of a market system.
#include <gtest/gtest.h>

#include <tuple>

#include "reports/reportfixture.h"

using namespace reporttest;

namespace {

// Pins the exact wording that the rule describers and the significance and runs-test report
// writers produce. A test fills a settings struct or the analysis fields of the fixture's ms,
// calls one function on an array of markup lines and compares the strings. The describers append
// to the array they are given, while the report writers replace its contents, so tests clear or
// renew an array between describer calls but reuse lines freely between reports. Most report tests
// store finished results by hand; the worked example and the run count go through the real
// analysis first, which must finish before the writer is called.
DependencyRuleSettings AllParameters() {
  DependencyRuleSettings r;
  // The counts, sizes and percentages from here on all differ, so a sentence that picks up another
  // rule's field prints a wrong number and fails. The two rule codes stay at their defaults, which
  // select no rule.
  r.m_skipWinsCount = 2;
  r.m_skipWinsTrades = 3;
  r.m_skipLossesCount = 4;
  r.m_skipLossesTrades = 5;
  r.m_unitsWinsCount = 6;
  // The four decrease flags are mixed, 0 and 1 for wins, then 1 and 0 for losses, so both
  // "increase" and "decrease" appear for sizes in contracts and for percentages.
  r.m_unitsWinsDecrease = 0;
  r.m_unitsWinsUnits = 7;
  r.m_pctWinsCount = 8;
  r.m_pctWinsDecrease = 1;
  r.m_pctWinsPercent = 12.5;
  r.m_unitsLossesCount = 9;
  r.m_unitsLossesDecrease = 1;
  r.m_unitsLossesUnits = 10;
  r.m_pctLossesCount = 11;
  r.m_pctLossesDecrease = 0;
  r.m_pctLossesPercent = 20;
  r.m_addLossesCount = 13;
  r.m_addLossesUnits = 14;
  return r;
}

class RuleTexts : public ReportTest {};

TEST_F(RuleTexts, EachDependencyCodeAsFirstAndSecondRule) {
  const struct {
    int code;
    const char* sentence;
    // Tells whether the code also works in m_lossRule. The first slot accepts all nine codes, the
    // second just the loss rules 4, 7, 8 and 9; code 3 placed there writes nothing.
    bool asSecond;
  } cases[] = {
      {1, "Positive dependency. Skip trades after a loss until a win.", false},
      {2, "Negative dependency. Skip next trade after win; take next trade after loss.", false},
      {3, "After 2 wins in a row, skip next 3 trades.", false},
      {4, "After 4 losses in a row, skip next 5 trades.", true},
      {5, "After 6 wins in a row, increase position size 7 contracts on next trade.", false},
      {6, "After 8 wins in a row, decrease position size 12.50% on next trade.", false},
      {7, "After 9 losses in a row, decrease position size 10 contracts on next trade.", true},
      {8, "After 11 losses in a row, increase position size 20.00% on next trade.", true},
      {9, "After 13 losses in a row, add 14 contracts after each loss until a win.", true},
  };
  for (const auto& c : cases) {
    DependencyRuleSettings r = AllParameters();
    r.m_winRule = c.code;
    ReportMarkup first;
    DescribeDependencyRules(first, ms, r, 0);
    EXPECT_EQ(first, ReportMarkup{c.sentence}) << c.code;

    // The first rule is switched off and a new array used, so whatever appears in second comes
    // from the loss slot alone.
    r.m_winRule = 0;
    r.m_lossRule = c.code;
    ReportMarkup second;
    DescribeDependencyRules(second, ms, r, 0);
    EXPECT_EQ(second, c.asSecond ? ReportMarkup{c.sentence} : ReportMarkup{}) << c.code;
  }
  // Neither the default codes nor 10, one past the last code, may write a line. Both calls append
  // to the same array, so one check at the end covers them.
  DependencyRuleSettings none = AllParameters();
  DescribeDependencyRules(lines, ms, none, 0);
  none.m_winRule = 10;
  DescribeDependencyRules(lines, ms, none, 0);
  EXPECT_TRUE(lines.empty());
}

// A count of one takes its noun in the singular; one trade skipped reads as the negative
// dependency's sentence does.
TEST_F(RuleTexts, ACountOfOneReadsInTheSingular) {
  // The decrease flags are left at their defaults, which is why the sized sentences below say
  // "increase".
  DependencyRuleSettings ones;
  ones.m_skipWinsCount = ones.m_skipWinsTrades = ones.m_skipLossesCount = ones.m_skipLossesTrades = 1;
  ones.m_unitsWinsCount = ones.m_unitsWinsUnits = ones.m_unitsLossesCount = ones.m_unitsLossesUnits = 1;
  ones.m_pctWinsCount = ones.m_pctLossesCount = 1;
  ones.m_pctWinsPercent = 5;
  ones.m_addLossesCount = ones.m_addLossesUnits = 1;
  const struct {
    int code;
    // These three choose the unit word. Code 9 with combined 0, trade in units 1 and vehicle 1
    // gives "1 unit", because trading in units outranks the vehicle; with combined 1 it gives "1
    // shr/cntr".
    int combined, tradeInUnits, vehicle;
    const char* sentence;
  } cases[] = {
      {3, 0, 0, 0, "After 1 win in a row, skip next trade."},
      {4, 0, 0, 0, "After 1 loss in a row, skip next trade."},
      {5, 0, 0, 0, "After 1 win in a row, increase position size 1 contract on next trade."},
      {6, 0, 0, 0, "After 1 win in a row, increase position size 5.00% on next trade."},
      {7, 0, 0, 1, "After 1 loss in a row, increase position size 1 share on next trade."},
      {9, 0, 1, 1, "After 1 loss in a row, add 1 unit after each loss until a win."},
      {9, 1, 0, 0, "After 1 loss in a row, add 1 shr/cntr after each loss until a win."},
  };
  for (const auto& c : cases) {
    // ms lives through the whole loop, so each case sets both fields, zeros included; otherwise a
    // value from the row before would choose the word.
    ms.m_info.isCombined = c.combined;
    ms.m_analysis.m_vehicle = c.vehicle;
    DependencyRuleSettings r = ones;
    r.m_winRule = c.code;
    ReportMarkup out;
    DescribeDependencyRules(out, ms, r, c.tradeInUnits);
    EXPECT_EQ(out, ReportMarkup{c.sentence}) << c.code;
  }
  EquityCurveRuleSettings curve;
  curve.m_maLength = 1;
  // The stop rule is switched on just to get the length line, which is written last and only when
  // some equity curve rule is active.
  curve.m_eqStopOn = 1;
  DescribeEquityCurveRule(lines, ms, curve);
  EXPECT_EQ(lines.back(), "Length of moving average of equity curve: 1 trade");
}

// The two slots are described independently: equal codes are not merged, and the earlier content
// of the array stays in front.
TEST_F(RuleTexts, SameRuleTwiceAppendsAfterWhatTheArrayHeld) {
  DependencyRuleSettings r = AllParameters();
  r.m_winRule = 4;
  r.m_lossRule = 4;
  lines = {"kept"};
  DescribeDependencyRules(lines, ms, r, 0);
  EXPECT_EQ(lines, (ReportMarkup{"kept", "After 4 losses in a row, skip next 5 trades.",
                                 "After 4 losses in a row, skip next 5 trades."}));
}

TEST_F(RuleTexts, UnitWord) {
  const struct {
    int combined, tradeInUnits, vehicle;
    const char* word;
  } cases[] = {
      {1, 1, 1, "shrs/cntrs"}, {0, 1, 1, "units"}, {0, 0, 1, "shares"}, {0, 0, 0, "contracts"}};
  for (const auto& c : cases) {
    ms.m_info.isCombined = c.combined;
    ms.m_analysis.m_vehicle = c.vehicle;
    DependencyRuleSettings r = AllParameters();
    // Code 9 serves as the probe because its sentence contains the unit word; its size of 14 calls
    // for the plural.
    r.m_winRule = 9;
    ReportMarkup out;
    DescribeDependencyRules(out, ms, r, c.tradeInUnits);
    EXPECT_EQ(out, ReportMarkup{std::string("After 13 losses in a row, add 14 ") + c.word +
                                " after each loss until a win."});
  }
}

TEST_F(RuleTexts, EquityCurveSentencesAndDirections) {
  EquityCurveRuleSettings r;
  r.m_maLength = 20;
  DescribeEquityCurveRule(lines, ms, r);
  EXPECT_TRUE(lines.empty()) << "no rule on writes not even the length line";

  // The direction fields are still at their defaults here, which read as above for stop and
  // increase and below for decrease. The sentences come in the order stop, increase, decrease,
  // then the length.
  r.m_eqStopOn = r.m_eqIncreaseOn = r.m_eqDecreaseOn = 1;
  r.m_eqIncreasePct = 10;
  r.m_eqDecreasePct = 12.5;
  DescribeEquityCurveRule(lines, ms, r);
  EXPECT_EQ(lines, (ReportMarkup{
                       "Stop trading when equity crosses above moving average; resume on cross back.",
                       "Increase position size 10.00% when equity crosses above moving average.",
                       "Decrease position size 12.50% when equity crosses below moving average.",
                       "Length of moving average of equity curve: 20 trades"}));

  // Direction 1 reads "below" for stop and increase but "above" for decrease.
  r.m_eqStopBelow = r.m_eqIncreaseBelow = r.m_eqDecreaseAbove = 1;
  // With the stop rule off its sentence goes, but the length line must stay because two other
  // rules are still on.
  r.m_eqStopOn = 0;
  // Needed because the describer appends; without it the four lines of the first call would still
  // be in front.
  lines.clear();
  DescribeEquityCurveRule(lines, ms, r);
  EXPECT_EQ(lines, (ReportMarkup{
                       "Increase position size 10.00% when equity crosses below moving average.",
                       "Decrease position size 12.50% when equity crosses above moving average.",
                       "Length of moving average of equity curve: 20 trades"}));
}

TEST_F(RuleTexts, PercentagesFollowTheDisplayLocale) {
  ms.m_info.displayLcid = kDeDE;
  EquityCurveRuleSettings r;
  r.m_eqIncreaseOn = 1;
  r.m_eqIncreasePct = 12.5;
  DescribeEquityCurveRule(lines, ms, r);
  // Stops the test before lines[0] is read, since indexing an empty array is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Increase position size 12,50% when equity crosses above moving average.");
}

// ---- Significance test ---------------------------------------------------------------------

class SignificanceReport : public ReportTest {
 protected:
  // Stores a finished test result without any trades. Level 4 is the setting that prints as
  // 95.00%. Trade count and number of rules are not set, so callers should check only the lines
  // that depend on the three arguments.
  void Done(double average, double halfWidth, double probability) {
    Analysis& a = ms.m_analysis;
    a.m_tTestDone = a.m_tTestAvailable = 1;
    a.m_tTestLevel = 4;
    a.m_statsAll.m_averageTrade = average;
    a.m_tTestHalfWidth = halfWidth;
    a.m_tTestConfidence = probability;
  }
};

// The worked example of the significance test: 25 trades, 3 rules, average 50, deviation 100,
// 95% (22 degrees of freedom, t 1.717, half-width 34.34, probability 98.97%).
TEST_F(SignificanceReport, WorkedExamplePasses) {
  Analysis& a = ms.m_analysis;
  // The count in the report is wins plus losses, 15 + 10 = 25, and the degrees of freedom are 25 -
  // 3 rules = 22. The half-width is 1.717 * 100 / sqrt(25) = 34.34, which leaves a worst case of
  // 50 - 34.34 = 15.66.
  a.m_statsAll.m_winCount = 15;
  a.m_statsAll.m_lossCount = 10;
  a.m_statsAll.m_averageTrade = 50;
  a.m_statsAll.m_tradeStdDev = 100;
  a.m_tTestRules = 3;
  a.m_tTestLevel = 4;
  // Has to follow the assignments above, since it computes the stored result from them.
  a.RunSignificanceTest();
  // The old line must be gone afterwards: the writer starts its array afresh.
  lines = {"old"};
  WriteSignificanceReport(lines, ms);
  EXPECT_EQ(lines,
            (ReportMarkup{"\\hSignificance Test Settings",
                          "\\nNumber of rules and/or restrictions in trading system or method: 3",
                          "Confidence level for confidence intervals around average trade: 95.00%",
                          "\\s",
                          "\\hSignificance Test Results",
                          "\\nNumber of Trades: 25",
                          "Number of Degrees of Freedom: 22",
                          "Average trade at 95.00% confidence: $50.00 +/- $34.34",
                          "Worst-case average trade at 95.00% confidence: $15.66",
                          "Probability that average trade is greater than zero: 98.97%",
                          "\\s",
                          "\\b>Trades pass statistical significance test at specified confidence level<",
                          "\\s"}));
}

TEST_F(SignificanceReport, VerdictAndProbabilityLines) {
  // The verdict depends on average minus half-width, which must be above zero. 20 - 20 = 0 fails,
  // and 12.5 - 20 = -7.50 fails even though its probability reads "> 99.95%". A negative
  // probability is the stored form of that text, while 100 is printed as a plain number.
  const struct {
    double average, halfWidth, probability;
    const char* worst;
    const char* probabilityLine;
    bool pass;
  } cases[] = {
      {20, 20, 90, "$0.00", "Probability that average trade is greater than zero: 90.00%", false},
      {12.5, 20, -100, "($7.50)", "Probability that average trade is greater than zero: > 99.95%",
       false},
      {30, 20, 100, "$10.00", "Probability that average trade is greater than zero: 100.00%", true},
  };
  for (const auto& c : cases) {
    Done(c.average, c.halfWidth, c.probability);
    WriteSignificanceReport(lines, ms);
    // Guards the indexes below and shows that no lines pile up from one case to the next.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[8], std::string("Worst-case average trade at 95.00% confidence: ") + c.worst);
    EXPECT_EQ(lines[9], c.probabilityLine);
    EXPECT_EQ(lines[11], c.pass ? "\\b>Trades pass statistical significance test at specified "
                                  "confidence level<"
                                : "\\b<System/method may not be profitable at specified "
                                  "confidence level>");
  }
}

TEST_F(SignificanceReport, AmountsAndPercentagesInTheAccountsNumberForm) {
  // A euro account reads its own money and number form, grouped, as in every other figure; a
  // percentage with a point beside "51,11%" elsewhere would read as another number.
  for (const auto& [lcid, probability, level, average, worst, probabilityText] :
       {std::tuple{0x0407u, 98.97, "95,00", "1.989.732,84 € +/- 911.182,53 €", "1.078.550,31 €", "98,97%"},
        std::tuple{0x0407u, -100.0, "95,00", "1.989.732,84 € +/- 911.182,53 €", "1.078.550,31 €", "> 99,95%"},
        std::tuple{0x0409u, 98.97, "95.00", "$1,989,732.84 +/- $911,182.53", "$1,078,550.31", "98.97%"},
        std::tuple{0x0409u, -100.0, "95.00", "$1,989,732.84 +/- $911,182.53", "$1,078,550.31", "> 99.95%"}}) {
    Done(1989732.84, 911182.53, probability);
    // 0x0407 is German and 0x0409 US English. The worst case is worked out before formatting,
    // 1989732.84 - 911182.53 = 1078550.31, so both locales show the same amount in their own form.
    ms.m_info.displayLcid = lcid;
    WriteSignificanceReport(lines, ms);
    ASSERT_EQ(lines.size(), 13u);
    const std::string at = std::string(level) + "% confidence: ";
    EXPECT_EQ(lines[2], std::string("Confidence level for confidence intervals around average trade: ") + level + "%");
    EXPECT_EQ(lines[7], "Average trade at " + at + average);
    EXPECT_EQ(lines[8], "Worst-case average trade at " + at + worst);
    EXPECT_EQ(lines[9], std::string("Probability that average trade is greater than zero: ") + probabilityText);
  }
}

TEST_F(SignificanceReport, NotAvailableUntilComputed) {
  // The notice stands in for the whole report: no settings section comes before it.
  const ReportMarkup notAvailable = {"\\bSignificance test results not available.", "\\s"};
  WriteSignificanceReport(lines, ms);
  EXPECT_EQ(lines, notAvailable);
  // A test that ran over too few trades has no result either.
  ms.m_analysis.RunSignificanceTest();
  WriteSignificanceReport(lines, ms);
  EXPECT_EQ(lines, notAvailable);
}

// ---- Runs test -------------------------------------------------------------------------------

class DependencyReport : public ReportTest {
 protected:
  // Stores sliding-window results directly. The two vectors run in parallel, one sign and one
  // confidence per window, so callers must pass equal lengths.
  void Windows(std::vector<std::int32_t> signs, std::vector<double> confidences, int length) {
    Analysis& a = ms.m_analysis;
    a.m_dependencyDone = 1;
    a.m_dependencyWindowsOn = 1;
    a.m_dependencyWindowLength = length;
    // The count has to be read before signs is moved from in the next line; afterwards its size
    // could no longer be relied on.
    a.m_dependencyWindowCount = static_cast<int>(signs.size());
    a.m_windowDependency = std::move(signs);
    a.m_windowConfidence = std::move(confidences);
  }
};

TEST_F(DependencyReport, RunsOfAllTrades) {
  using calctest::PlTrade;
  // W W L W L L L W: five runs, three of wins (average 4/3), two of losses (average 2).
  calctest::Load(ms, {PlTrade(100, 1), PlTrade(100, 1), PlTrade(-100, 1), PlTrade(100, 1),
                      PlTrade(-100, 1), PlTrade(-100, 1), PlTrade(-100, 1), PlTrade(100, 1)});
  ms.m_info.displayLcid = kEnUS;
  ms.m_analysis.m_startingEquity = 10000;
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  // The runs are counted over computed trade results, so the test stops here if the pass over the
  // trades did not complete.
  ASSERT_EQ(calctest::Pass(ms), kPassDone);
  ms.RunDependencyAnalysis(false);
  WriteDependencyReport(lines, ms);
  // Ten lines are the all-trades section alone, with no sliding windows after it.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "\\hDependency Analysis Results for All Trades");
  EXPECT_EQ(lines[2], "\\s");
  // Skips the dependency sign and the confidence, which have their own test below. The winning
  // runs have lengths 2, 1 and 1, so 4/3 prints as 1.3; the losing runs of 1 and 3 average 2.0.
  EXPECT_EQ(ReportMarkup(lines.begin() + 4, lines.end()),
            (ReportMarkup{"Total Number of Runs: 5", "Number of Runs of Wins: 3",
                          "Number of Runs of Losses: 2", "Average Length of Winning Runs: 1.3",
                          "Average Length of Losing Runs: 2.0", "\\s"}));
}

TEST_F(DependencyReport, ConfidenceDecimalsAndSigns) {
  // Over all trades 99.99 takes four decimals; in a window only values above it do.
  Windows({1, 0, -1}, {99.99, 99.995, 12.345}, 30);
  ms.m_analysis.m_dependencySign = 0;
  ms.m_analysis.m_dependencyConfidence = 99.99;
  WriteDependencyReport(lines, ms);
  EXPECT_EQ(lines[1], "\\bDependency:  Negative");
  EXPECT_EQ(lines[3], "\\nConfidence Level: 99.9900%");
  EXPECT_EQ(ReportMarkup(lines.begin() + 10, lines.end()),
            (ReportMarkup{"\\hDependency Analysis Results for Sliding Windows",
                          "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f",
                          "\\n1\\f1-30\\fPositive\\f99.99\\f",
                          "2\\f2-31\\fNegative\\f99.9950\\f",
                          "3\\f3-32\\fNegative\\f12.35\\f\\e", "\\s"}));
  EXPECT_TRUE(TablesClosed(lines));

  // Just under the limit: the value gets two decimals and rounds up to 99.99, where 99.99 itself
  // printed as 99.9900.
  ms.m_analysis.m_dependencyConfidence = 99.989;
  ms.m_analysis.m_dependencySign = 1;
  WriteDependencyReport(lines, ms);
  EXPECT_EQ(lines[1], "\\bDependency:  Positive");
  EXPECT_EQ(lines[3], "\\nConfidence Level: 99.99%");
}

TEST_F(DependencyReport, PercentagesAndLengthsInTheAccountsNumberForm) {
  Windows({1, -1}, {79.52, 99.995}, 30);
  ms.m_analysis.m_dependencyConfidence = 99.99;
  ms.m_analysis.m_avgWinRunLength = 2.625;
  ms.m_analysis.m_avgLossRunLength = 1.75;
  ms.m_info.displayLcid = 0x0407;
  WriteDependencyReport(lines, ms);
  EXPECT_EQ(lines[3], "\\nConfidence Level: 99,9900%");
  EXPECT_EQ(lines[7], "Average Length of Winning Runs: 2,6");
  EXPECT_EQ(lines[8], "Average Length of Losing Runs: 1,8");
  // Starts after the section title and the table header and leaves out the closing "\s", so just
  // the two window rows are compared.
  EXPECT_EQ(ReportMarkup(lines.begin() + 12, lines.end() - 1),
            (ReportMarkup{"\\n1\\f1-30\\fPositive\\f79,52\\f", "2\\f2-31\\fNegative\\f99,9950\\f\\e"}));
}

TEST_F(DependencyReport, NoWindowsClosesTheTableOnItsHeader) {
  // With no rows to carry it, the closing "\e" has to go on the header line, or the table would
  // stay open.
  Windows({}, {}, 30);
  WriteDependencyReport(lines, ms);
  EXPECT_EQ(ReportMarkup(lines.end() - 3, lines.end()),
            (ReportMarkup{"\\hDependency Analysis Results for Sliding Windows",
                          "\\t\\bWindow\\fTrades\\fDependency\\fConfidence(%)\\f\\e", "\\s"}));
  EXPECT_TRUE(TablesClosed(lines));

  // Switching the windows off removes their whole section, heading included.
  ms.m_analysis.m_dependencyWindowsOn = 0;
  WriteDependencyReport(lines, ms);
  EXPECT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines.back(), "\\s");

  // The stored figures are still there, but the done flag alone decides whether they are shown.
  ms.m_analysis.m_dependencyDone = 0;
  WriteDependencyReport(lines, ms);
  EXPECT_EQ(lines, (ReportMarkup{"\\bDependency analysis results not available.", "\\s"}));
}

}  // namespace
