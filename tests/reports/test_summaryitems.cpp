// The rows of the "Performance Summary" pane for market systems and portfolios.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/calc/portfolio.h"
#include "reports/reportfixture.h"
#include "reports/summaryitems.h"

namespace {

using reporttest::kDeDE;
using reporttest::kEnUS;

// Every parameter row of the sizing method carries this same help text, whatever its label, so the
// tests pair it with each label returned by GetMethodParamRows.
const char* const kParamHelp =
    "The value of the position sizing parameter entered under Position Sizing or calculated via optimization.";

// Label and help text of every row that is always shown, from "Starting Equity:" on, without
// dates and for futures.
const std::vector<std::pair<std::string, std::string>> kAlwaysRows = {
    {"Starting Equity:", "The starting account size in currency units (e.g., dollars) entered in Setup."},
    {"Equity High:",
     "The greatest value of account equity on a closed trade basis over all trades in the current sequence."},
    {"Equity Low:", "The lowest value of account equity on a closed trade basis over all trades in the current sequence."},
    {"Net Profit:", "Gross profit plus gross loss (where gross loss is a negative number)."},
    {"Final Equity:", "Value of account equity on the last trade, as shown on the equity curve in the chart window."},
    {"Return on Starting Equity:",
     "Percentage change in account equity from the first to last trade relative to the initial account equity."},
    {"Number of Trades:",
     "Total number of trades in the list, taken or not (costs, fees, additions and withdrawals are not trades)."},
    {"Percent Profitable:", "The winning trades expressed as a percentage of the trades taken."},
    {"Max Contracts:", "Largest number of shares/contracts for any one trade."},
    {"Largest Win:", "Largest winning trade, where the winners are expressed in currency units (e.g., dollars)."},
    {"Ave Win:", "Average of the winning trades, where the winners are expressed in currency units (e.g., dollars)."},
    {"Max Consec Wins:", "Largest number of winning trades in a row."},
    {"Largest Loss:", "Largest losing trade, where the losses are expressed in currency units (e.g., dollars). "},
    {"Ave Loss:", "Average of the losing trades, where the losses are expressed in currency units (e.g., dollars)."},
    {"Max Consec Losses:", "Largest number of losing trades in a row."},
    {"Win - Loss Ratio:",
     "Ratio of average winning trade to average losing trade, where the trades are expressed in currency units "
     "(e.g., dollars)."},
    {"Ave Trade:",
     "Average of all trades, where the trades are expressed in currency units (e.g., dollars). Also known as "
     "expectation."},
    {"Ave Trade (%):",
     "Average of all trades, where each trade is expressed as a percentage of account equity at the time the trade "
     "was taken."},
    {"Max Drawdown:",
     "Largest peak-to-valley closed trade drawdown, where the drawdowns are expressed in currency units (e.g., "
     "dollars)."},
    {"Max Drawdown (%):",
     "Largest peak-to-valley closed trade drawdown, where the drawdowns are expressed as percentage declines from "
     "the prior peak in equity."},
    {"Profit Factor:", "Gross profit divided by the absolute value of gross loss."},
    {"Return - Drawdown Ratio:",
     "Return on starting equity divided by the maximum percentage peak-to-valley closed trade drawdown."},
    {"Modified Sharpe Ratio:",
     "Average of all trades, where each trade is expressed as a percentage of account equity, divided by the "
     "standard deviation of the trades in percent."},
};

// Pairs each label with its help text and leaves the values out, so a whole pane can be compared
// with a literal list at once, order included. It indexes helps by the row count, so the two lists
// must run in parallel.
std::vector<std::pair<std::string, std::string>> Rows(const SummaryItems& items) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (std::size_t k = 0; k < items.size(); ++k) rows.emplace_back(items.labels[k], items.helps[k]);
  return rows;
}

// The first row with the label wins. A missing row is recorded as a non-fatal failure and gives an
// empty string, so the remaining checks of the test still run; HasRow is the one to use when a row
// is meant to be absent.
std::string ValueOf(const SummaryItems& items, const std::string& label) {
  for (std::size_t k = 0; k < items.size(); ++k)
    if (items.labels[k] == label) return items.values[k];
  ADD_FAILURE() << "no row " << label;
  return {};
}

// The whole label must match, which keeps "Sharpe Ratio:" apart from "Modified Sharpe Ratio:".
bool HasRow(const SummaryItems& items, const std::string& label) {
  for (const std::string& l : items.labels)
    if (l == label) return true;
  return false;
}

// Wins and losses add up to the total (564 + 670 = 1234), so a system filled this way shows no
// "Trades Taken:" row. The percentages are plain inputs that need not agree with the counts.
// Values with more digits than are shown, such as 1.23456, bring out the rounding to four
// significant digits.
void FillStats(PerfStats& s) {
  s.m_highestEquity = 125000;
  s.m_lowestEquity = 95000.5;
  s.m_netProfit = 1234.5;
  s.m_finalEquity = 101234.5;
  s.m_returnPct = 1.23456;
  s.m_totalTrades = 1234;
  s.m_winCount = 564;
  s.m_lossCount = 670;
  s.m_percentProfitable = 45.678;
  s.m_maxSize = 12;
  s.m_winLossRatio = 1.23456;
  s.m_sharpe = 0.5;
  s.m_modifiedSharpe = 0.25;
}

class SummaryItemsTest : public reporttest::ReportTest {
 protected:
  void SetUp() override {
    // The base fixture has to run first, since the starting equity and the statistics are then
    // written over the ms it leaves behind.
    ReportTest::SetUp();
    ms.m_analysis.m_startingEquity = 100000;
    FillStats(ms.m_analysis.m_statsAll);
  }
};

TEST_F(SummaryItemsTest, MarketSystemWithOptionsOffHasSizingRowsAndTheAlwaysRows) {
  const SummaryItems items = MarketSystemSummaryItems("ES", ms);
  EXPECT_EQ(items.title, "ES");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Position Sizing:", "The name of the position sizing method chosen under Position Sizing."}};
  // GetMethodParamRows gives a flat list in which labels and values alternate, hence the step of
  // two below and params.size() / 2 rows. The check against params[1] further down relies on the
  // default method having at least one parameter.
  const std::vector<std::string> params = ms.m_analysis.GetMethodParamRows(kEnUS);
  for (std::size_t k = 0; k < params.size(); k += 2) expected.emplace_back(params[k], kParamHelp);
  expected.insert(expected.end(), kAlwaysRows.begin(), kAlwaysRows.end());
  EXPECT_EQ(Rows(items), expected);
  EXPECT_EQ(items.size(), 1 + params.size() / 2 + 23);
  // This has to stop the test on failure, because the lines below read values by index.
  ASSERT_EQ(items.values.size(), items.size());

  EXPECT_EQ(items.values[0], ms.m_analysis.GetMethodName());
  EXPECT_EQ(items.values[1], params[1]);
  EXPECT_EQ(ValueOf(items, "Starting Equity:"), "$100,000.00");
  EXPECT_EQ(ValueOf(items, "Net Profit:"), "$1,234.50");
  // Ratios and percentages show four significant digits rather than a fixed number of decimals:
  // 1.23456 gives 1.235, while 0.25 is padded to 0.2500.
  EXPECT_EQ(ValueOf(items, "Return on Starting Equity:"), "1.235%");
  EXPECT_EQ(ValueOf(items, "Number of Trades:"), "1,234");
  EXPECT_EQ(ValueOf(items, "Max Contracts:"), "12");
  EXPECT_EQ(ValueOf(items, "Win - Loss Ratio:"), "1.235");
  EXPECT_EQ(ValueOf(items, "Modified Sharpe Ratio:"), "0.2500");
}

// The taken count is not stored but follows from wins plus losses, 18 + 21 = 39. As that differs
// from the 70 in the list, a row of its own appears directly after "Number of Trades:".
TEST_F(SummaryItemsTest, TradesTakenStandBesideTheTradesOfTheListWhenTheyDiffer) {
  // 70 trades in the list, 18 of the 39 taken won: Percent Profitable counts the 39.
  PerfStats& s = ms.m_analysis.m_statsAll;
  s.m_totalTrades = 70;
  s.m_winCount = 18;
  s.m_lossCount = 21;
  // 18 / 39 is 46.1538 percent, whereas 18 / 70 would be about 25.7. The field is set by hand
  // here, so the row only has to format it.
  s.m_percentProfitable = 46.1538;
  const SummaryItems items = MarketSystemSummaryItems("ES", ms);
  const auto at = std::find(items.labels.begin(), items.labels.end(), "Number of Trades:");
  ASSERT_NE(at, items.labels.end());
  // Guards the two reads past the found row; without it a list that ended early would be read
  // beyond its end.
  ASSERT_LT(at + 2, items.labels.end());
  EXPECT_EQ(*(at + 1), "Trades Taken:");
  EXPECT_EQ(*(at + 2), "Percent Profitable:");
  EXPECT_EQ(ValueOf(items, "Number of Trades:"), "70");
  EXPECT_EQ(ValueOf(items, "Trades Taken:"), "39");
  EXPECT_EQ(ValueOf(items, "Percent Profitable:"), "46.15%");
  // Every trade taken: the one count says it all.
  s.m_winCount = 31;
  s.m_lossCount = 39;
  // 31 + 39 = 70 equals the list total, so the extra row goes away. The items are built anew
  // because the earlier ones are a finished result that does not follow later changes to s.
  EXPECT_FALSE(HasRow(MarketSystemSummaryItems("ES", ms), "Trades Taken:"));
}

TEST_F(SummaryItemsTest, OptionalRowsFollowTheirSettings) {
  // One setting and its effect. The setter is a plain function pointer, so the lambdas in the
  // table cannot capture anything and must work on the system passed to them. Rows that are in
  // neither list are not checked.
  struct Case {
    const char* name;
    void (*set)(MarketSystem&);
    std::vector<std::pair<std::string, std::string>> rows;  // label and value that must appear
    std::vector<std::string> absent;
  };
  // Vehicle 1 turns "contracts" into "shares" both in the unit text and in the label of the
  // maximum size. A withdrawal alone brings the "Additions:" row too, with $0.00, and "No skipped
  // trades" has a single blank for its value because the label says it all. The last case shows
  // that the optional rows stay away by default.
  const std::vector<Case> cases = {
      {"stock units", [](MarketSystem& m) { m.m_analysis.m_vehicle = 1; m.m_analysis.m_tradeInUnits = 1; m.m_analysis.m_unitSize = 100; },
       {{"Trade in Units of:", "100 shares"}, {"Max Shares:", "12"}}, {"Max Contracts:"}},
      {"futures units", [](MarketSystem& m) { m.m_analysis.m_tradeInUnits = 1; m.m_analysis.m_unitSize = 2500; },
       {{"Trade in Units of:", "2,500 contracts"}, {"Max Contracts:", "12"}}, {"Max Shares:"}},
      {"crossover", [](MarketSystem& m) { m.m_analysis.m_eqDecreaseOn = 1; },
       {{"Equity Crossover Rule:", "In Effect"}}, {"Dependency Rule(s):"}},
      {"dependency", [](MarketSystem& m) { m.m_analysis.m_winRule = kRuleSkipAfterLosses; },
       {{"Dependency Rule(s):", "In Effect"}}, {"Equity Crossover Rule:"}},
      {"no skipped trades", [](MarketSystem& m) { m.m_analysis.m_minSizeOn = 1; }, {{"No skipped trades", " "}}, {}},
      {"withdrawals only", [](MarketSystem& m) { m.m_analysis.m_statsAll.m_withdrawals = 500; },
       {{"Additions:", "$0.00"}, {"Withdrawals:", "$500.00"}}, {}},
      {"dated trades", [](MarketSystem& m) { m.m_sequence.m_hasDates = 1; }, {{"Sharpe Ratio:", "0.5000"}},
       {"Modified Sharpe Ratio:"}},
      {"nothing set", [](MarketSystem&) {}, {},
       {"Trade in Units of:", "Equity Crossover Rule:", "Dependency Rule(s):", "No skipped trades", "Additions:",
        "Withdrawals:", "Sharpe Ratio:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh system for each case keeps one setting from leaking into the next. It does not come
    // from the fixture, so its locale and statistics are filled in here, and the setter runs last
    // so that it can override them.
    MarketSystem m;
    m.m_info.displayLcid = kEnUS;
    m.m_analysis.Reset(0);
    FillStats(m.m_analysis.m_statsAll);
    c.set(m);
    const SummaryItems items = MarketSystemSummaryItems("T", m);
    for (const auto& [label, value] : c.rows) EXPECT_EQ(ValueOf(items, label), value) << label;
    for (const std::string& label : c.absent) EXPECT_FALSE(HasRow(items, label)) << label;
    // Labels, values and help texts are parallel lists; an optional row that added to only one of
    // them would shift all rows after it.
    EXPECT_EQ(items.values.size(), items.size());
    EXPECT_EQ(items.helps.size(), items.size());
  }
}

// The equity and dependency rows are switched on here by other settings than in the table above:
// m_eqStopOn instead of m_eqDecreaseOn, and another win rule. Either equity switch is enough for
// the crossover row.
TEST_F(SummaryItemsTest, RowsKeepTheirOrderWithEveryOptionOn) {
  Analysis& a = ms.m_analysis;
  a.m_sizingMethod = kSizingFixedRatio;  // three parameters
  a.m_tradeInUnits = 1;
  a.m_eqStopOn = 1;
  a.m_winRule = kRulePositiveDependency;
  a.m_minSizeOn = 1;
  a.m_statsAll.m_additions = 10;
  const SummaryItems items = MarketSystemSummaryItems("T", ms);
  // The nine labels are the sizing row, three parameters, four option rows and then the first row
  // that is always shown.
  const std::vector<std::string> head(items.labels.begin(), items.labels.begin() + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"Position Sizing:", "Initial Units:", "Delta:", "Delta Frac (decrease):",
                                            "Trade in Units of:", "Equity Crossover Rule:", "Dependency Rule(s):",
                                            "No skipped trades", "Starting Equity:"}));
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(items.helps[static_cast<std::size_t>(k)], kParamHelp);
  // Index 8 follows from 1 + 3 + 4 rows before it, and checks that the help texts moved along with
  // the labels.
  EXPECT_EQ(items.helps[8], kAlwaysRows[0].second);
  // Additions and withdrawals are not appended but stand between "Net Profit:" at index 11 and
  // "Final Equity:", which moves from 12 to 14.
  EXPECT_EQ(items.labels[12], "Additions:");
  EXPECT_EQ(items.labels[13], "Withdrawals:");
  EXPECT_EQ(items.labels[14], "Final Equity:");
  // One sizing row, three parameters, four options, the 23 fixed rows and the two cash rows make
  // 33.
  EXPECT_EQ(items.size(), 1 + 3 + 4 + 23 + 2u);
}

// The locale swaps the separators and picks the currency sign and its place, but the amount is not
// converted: 1234.5 reads $1,234.50 in one and 1.234,50 € in the other. Counts, percentages and
// ratios must follow the locale as well.
TEST_F(SummaryItemsTest, GermanLocaleFormatsEveryValueKind) {
  ms.m_info.displayLcid = kDeDE;
  const SummaryItems items = MarketSystemSummaryItems("ES", ms);
  EXPECT_EQ(ValueOf(items, "Net Profit:"), "1.234,50 €");
  EXPECT_EQ(ValueOf(items, "Number of Trades:"), "1.234");
  EXPECT_EQ(ValueOf(items, "Percent Profitable:"), "45,68%");
  EXPECT_EQ(ValueOf(items, "Win - Loss Ratio:"), "1,235");
}

// The combined system and the two members get clearly different figures, so a value in the pane
// tells which system it was read from.
class PortfolioSummaryTest : public SummaryItemsTest {
 protected:
  void SetUp() override {
    SummaryItemsTest::SetUp();
    portfolio.m_combined.m_info.displayLcid = kEnUS;
    portfolio.m_combined.m_analysis.Reset(0);
    portfolio.m_combined.m_analysis.m_startingEquity = 50000;
    FillStats(portfolio.m_combined.m_analysis.m_statsAll);
    portfolio.m_members.resize(2);
    for (MarketSystem& m : portfolio.m_members) {
      m.m_info.displayLcid = kDeDE;  // never used: the combined system's locale formats
      m.m_analysis.Reset(0);
      // An odd amount that would show up as $7.00 if the starting equity were taken from a member
      // instead of the combined system.
      m.m_analysis.m_startingEquity = 7;
    }
    // Only the second member has a rule and dates; the first stays plain, so switching between
    // them must change the rows and not just the values.
    MarketSystem& second = portfolio.m_members[1];
    second.m_analysis.m_statsAll.m_netProfit = 777;
    second.m_analysis.m_eqStopOn = 1;
    second.m_sequence.m_hasDates = 1;
  }
  Portfolio portfolio;
  PortChartFormat format;
};

TEST_F(PortfolioSummaryTest, WholePortfolioHasTheAlwaysRowsWithMaxPositionSize) {
  const SummaryItems items = PortfolioSummaryItems("Futures", portfolio, format);
  // This is a copy, so changing the label leaves the shared table as it is for the other tests.
  // Index 8 is "Max Contracts:", which a portfolio words differently while keeping the help text.
  // The default format selects the combined system, and no sizing rows precede the list.
  auto expected = kAlwaysRows;
  expected[8].first = "Max Position Size:";
  EXPECT_EQ(items.title, "Futures");
  EXPECT_EQ(Rows(items), expected);
  EXPECT_EQ(ValueOf(items, "Starting Equity:"), "$50,000.00");
  EXPECT_EQ(ValueOf(items, "Net Profit:"), "$1,234.50");
}

TEST_F(PortfolioSummaryTest, PlottedMemberGivesStatisticsAndRulesButNotStartingEquityOrLocale) {
  // Both fields are needed: the member index counts only once the portfolio plot is switched off.
  format.m_bPlotPortfolio = 0;
  format.m_nMember = 1;
  const SummaryItems items = PortfolioSummaryItems("Futures", portfolio, format);
  EXPECT_EQ(items.labels.front(), "Equity Crossover Rule:");
  EXPECT_EQ(ValueOf(items, "Starting Equity:"), "$50,000.00");
  EXPECT_EQ(ValueOf(items, "Net Profit:"), "$777.00");
  EXPECT_TRUE(HasRow(items, "Sharpe Ratio:"));
  // The 23 fixed rows plus the crossover rule. Dates add no row, they only replace "Modified
  // Sharpe Ratio:" by "Sharpe Ratio:".
  EXPECT_EQ(items.size(), 24u);

  format.m_nMember = 0;  // no dates, no rules
  const SummaryItems first = PortfolioSummaryItems("Futures", portfolio, format);
  EXPECT_EQ(first.size(), 23u);
  EXPECT_TRUE(HasRow(first, "Modified Sharpe Ratio:"));
}

TEST_F(PortfolioSummaryTest, MemberIndexOutsideTheListFallsBackToTheCombinedSystem) {
  format.m_bPlotPortfolio = 0;
  // With two members, 2 is the first index past the end, and -1 must not wrap to a large
  // valid-looking position. The whole result is compared with that of a default format, title and
  // help texts included.
  for (int member : {2, -1, 1000}) {
    format.m_nMember = member;
    EXPECT_EQ(PortfolioSummaryItems("P", portfolio, format),
              PortfolioSummaryItems("P", portfolio, PortChartFormat())) << member;
  }
  // With an empty list even index 0 is outside, so the combined figure must come back.
  portfolio.m_members.clear();
  format.m_nMember = 0;
  EXPECT_EQ(ValueOf(PortfolioSummaryItems("P", portfolio, format), "Net Profit:"), "$1,234.50");
}

// Tab and CRLF separate cells and rows, and the title line has an empty second cell so that each
// line has two. The help text "h" is not part of the copied text.
TEST(SummaryText, TitleThenOneLinePerRowWithUnicodeIntact) {
  SummaryItems items;
  items.title = "ES";
  items.add("Net Profit:", "1.234,50 €", "h");
  items.add("Trades", "50", "h");
  EXPECT_EQ(SummaryText(items), "ES\t\r\nNet Profit:\t1.234,50 €\r\nTrades\t50\r\n");
  items.values.pop_back();  // a missing value copies as empty
  EXPECT_EQ(SummaryText(items), "ES\t\r\nNet Profit:\t1.234,50 €\r\nTrades\t\r\n");
}

}  // namespace
