// The performance table and the period-return tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "reports/reportfixture.h"

using namespace reporttest;

namespace {

class PerformanceReport : public ReportTest {
 protected:
  // The line whose first cell is `label` (the n-th such line), or "" when there is none.
  std::string Row(const std::string& label, int n = 0) const {
    // Cells takes the markup apart, so a label is found even behind a leading code such as \n or
    // \h, but the raw line is returned for exact comparison. The counter n only goes down on a
    // matching label, as the && stops before it otherwise; n = 2 therefore gives the third match.
    for (const std::string& line : lines) {
      const std::vector<std::string> cells = Cells(line);
      if (!cells.empty() && cells[0] == label && n-- == 0) return line;
    }
    return std::string();
  }
  // Whole lines are compared, so counting "\s" leaves out the closing "\s\e".
  int Count(const std::string& line) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
  }
};

// The m_hasTrades flags decide which columns exist, not the amounts: the short profit of 1000 is
// set from the start but stays hidden until its flag is on. Each call replaces the earlier content
// of lines, which is why front() can be checked again after every change.
TEST_F(PerformanceReport, ColumnsOfLongAndShortTrades) {
  Analysis& a = ms.m_analysis;
  a.m_statsAll.m_netProfit = 3000;
  a.m_statsLong.m_netProfit = 2000;
  a.m_statsShort.m_netProfit = 1000;
  a.m_statsAll.m_averageRMultipleWins = 1.5;
  // This 9 must not show up. The R-multiple row has a value for all trades only, even while the
  // long column is on.
  a.m_statsLong.m_averageRMultipleWins = 9;
  a.m_statsLong.m_hasTrades = 1;
  WritePerformanceReport(lines, ms);
  EXPECT_EQ(lines.front(), "\\t\\h  \\fAll Trades\\fLong\\f");
  EXPECT_EQ(Row("Total Net Profit"), "\\nTotal Net Profit\\f$3,000.00\\f$2,000.00\\f");
  EXPECT_EQ(Row("Average R-Multiple, Wins"), "Average R-Multiple, Wins\\f1.500\\f");
  EXPECT_EQ(Row("Closed Trade Drawdowns"), "\\hClosed Trade Drawdowns\\fAll Trades\\fLong\\f");

  a.m_statsLong.m_hasTrades = 0;
  a.m_statsShort.m_hasTrades = 1;
  WritePerformanceReport(lines, ms);
  EXPECT_EQ(lines.front(), "\\t\\h  \\fAll Trades\\fShort\\f");
  EXPECT_EQ(Row("Total Net Profit"), "\\nTotal Net Profit\\f$3,000.00\\f$1,000.00\\f");

  a.m_statsLong.m_hasTrades = 1;
  WritePerformanceReport(lines, ms);
  EXPECT_EQ(lines.front(), "\\t\\h  \\fAll Trades\\fLong\\fShort\\f");
  EXPECT_EQ(Row("Total Net Profit"), "\\nTotal Net Profit\\f$3,000.00\\f$2,000.00\\f$1,000.00\\f");

  // With both flags off only the "All Trades" column is left, and the table must still be closed
  // properly.
  a.m_statsLong.m_hasTrades = a.m_statsShort.m_hasTrades = 0;
  WritePerformanceReport(lines, ms);
  EXPECT_EQ(lines.front(), "\\t\\h  \\fAll Trades\\f");
  EXPECT_EQ(lines.back(), "\\s\\e");
  EXPECT_TRUE(TablesClosed(lines));
}

TEST_F(PerformanceReport, DatedRowsDisappearWithoutDates) {
  const char* datedRows[] = {"Trading Period",
                             "Average Length of Wins",
                             "Average Length of Losses",
                             "Sharpe Ratio",
                             "Date of Max Margin",
                             "Average Annual Profit/Loss",
                             "Ave Daily Compounded Return",
                             "Average Length of Drawdowns",
                             "Date at Trough",
                             "Length of Drawdown",
                             "Longest Drawdown",
                             "  Percent of Equity"};
  // Only the flag is switched; no dated trades are loaded, so the rows must appear because of the
  // flag and not because their values are filled.
  ms.m_sequence.m_hasDates = 1;
  WritePerformanceReport(lines, ms);
  ASSERT_EQ(lines.size(), 103u);  // header, 88 rows, 12 spacers, drawdown heading, closing line
  for (const char* label : datedRows) EXPECT_FALSE(Row(label).empty()) << label;
  EXPECT_EQ(Count("\\s"), 12);

  ms.m_sequence.m_hasDates = 0;
  WritePerformanceReport(lines, ms);
  // 23 lines fewer than with dates: one spacer and 22 others. The labels listed above are thus a
  // selection of what goes away.
  ASSERT_EQ(lines.size(), 80u);
  for (const char* label : datedRows) EXPECT_TRUE(Row(label).empty()) << label;
  EXPECT_EQ(Count("\\s"), 11);  // block 9 takes its spacer with it
  // A ratio that needs no dates has to survive the removal of the dated rows around it.
  EXPECT_FALSE(Row("Return/Drawdown Ratio").empty());
  EXPECT_EQ(ReportMarkup(lines.end() - 2, lines.end()), (ReportMarkup{"\\s", "\\s\\e"}));
}

TEST_F(PerformanceReport, TradingPeriodAndDates) {
  using calctest::Dated;
  using calctest::PlTrade;
  // The period runs from the entry of the first trade to the exit of the last. The added 0.5 is
  // half a day, so that exit prints as 12:00:00 PM, while the entry at midnight prints without a
  // time.
  calctest::Load(ms,
                 {Dated(PlTrade(100, 1), Day(2019, 1, 2).value(), Day(2019, 1, 5).value()),
                  Dated(PlTrade(100, 1), Day(2019, 2, 1).value(), Day(2019, 3, 4).value() + 0.5)},
                 true);
  ms.m_info.displayLcid = kEnUS;
  // These indexes pick the trades whose dates bound the printed period, here the first and second
  // one loaded.
  ms.m_sequence.m_firstTrade = 0;
  ms.m_sequence.m_lastTrade = 1;
  Analysis& a = ms.m_analysis;
  // The length in brackets comes from this field: 61.5 days read as 61 days 12 hours, in line with
  // January 2 to noon on March 4.
  a.m_statsAll.m_tradingPeriod = platform::OleSpan(61.5);
  a.m_statsAll.m_maxDrawdownDate = Day(2019, 2, 10);
  a.m_statsLong.m_hasTrades = 1;  // a null date of the long record gives an empty cell
  WritePerformanceReport(lines, ms);
  // The period is a single cell although the long column is on, unlike "Date at Trough", which has
  // a cell for each column.
  EXPECT_EQ(Row("Trading Period"),
            "Trading Period\\f1/2/2019 to 3/4/2019 12:00:00 PM (61 days 12 hours)\\f");
  EXPECT_EQ(Row("Date at Trough"), "Date at Trough\\f2/10/2019\\f\\f");
}

TEST_F(PerformanceReport, ComputedValuesSignsAndUnitWords) {
  Analysis& a = ms.m_analysis;
  PerfStats& s = a.m_statsAll;
  // Trades not taken are derived as total less wins and losses: 10 - 6 - 3 = 1.
  s.m_totalTrades = 10;
  s.m_winCount = 6;
  s.m_lossCount = 3;
  // The stored signs differ on purpose. Drawdown amounts print as negative whether they are held
  // as 1500 or as -250, and the percentage of -12.5 prints without a sign.
  s.m_maxDrawdown = 1500;
  s.m_maxDrawdownPctOfPeak = -12.5;
  s.m_averageDrawdown = -250;
  s.m_maxDrawdownPctValue = 0;
  a.m_startingEquity = 10000;
  WritePerformanceReport(lines, ms);
  EXPECT_EQ(Row("  Trades Not Taken"), "  Trades Not Taken\\f1\\f");
  EXPECT_EQ(Row("Worst Case Drawdown"), "Worst Case Drawdown\\f($1,500.00)\\f");
  EXPECT_EQ(Row("Average Drawdown"), "Average Drawdown\\f($250.00)\\f");
  // Several rows share this label, so the index asks for the third of them, the one fed by
  // m_maxDrawdownPctOfPeak.
  EXPECT_EQ(Row("  /Percent of Equity", 2), "  /Percent of Equity\\f12.50%\\f");
  EXPECT_EQ(Row("  /Equity Value"), "  /Equity Value\\f$0.00\\f");
  EXPECT_EQ(Row("Starting Account Equity"), "Starting Account Equity\\f$10,000.00\\f");
  EXPECT_FALSE(Row("Max Number of Contracts").empty());
  EXPECT_FALSE(Row("Average Number of Contracts").empty());

  // Vehicle 1 changes the word in the size labels from contracts to shares.
  a.m_vehicle = 1;
  a.m_tradeInUnits = 1;
  WritePerformanceReport(lines, ms);
  EXPECT_FALSE(Row("Max Number of Shares").empty());
  EXPECT_FALSE(Row("Minimum Number of Shares").empty());
  EXPECT_FALSE(Row("Average Number of Shares").empty());
}

// $10,000 made $90,000 in six hours: compounding that over a year is past any number, and the
// report says it has no figure; the shorter periods still have one.
TEST_F(PerformanceReport, AReturnTooLargeToCompoundReadsNA) {
  using calctest::Dated;
  using calctest::PlTrade;
  // The fractions 0.25 and 0.5 are 6:00 and noon of one day. Equity grows tenfold in those six
  // hours, and a year holds about 1,460 such spans, so the yearly factor is near 10 to the power
  // 1460, far past the limit of a double at about 1.8e308. A week holds 28, and 10 to the power 28
  // still fits.
  calctest::Load(ms, {Dated(PlTrade(90000, 1), Day(2024, 3, 1).value() + 0.25, Day(2024, 3, 1).value() + 0.5)}, true);
  ms.m_info.displayLcid = kEnUS;
  ms.m_analysis.m_startingEquity = 10000;
  // The statistics are computed here instead of being set by hand, so the infinity asserted next
  // really comes out of the calculation and not from the test.
  ASSERT_EQ(calctest::Pass(ms), 1);
  ASSERT_TRUE(std::isinf(ms.m_analysis.m_statsAll.m_annualCompoundReturn));
  WritePerformanceReport(lines, ms);
  EXPECT_EQ(Row("Ave Annual Compounded Return"), "Ave Annual Compounded Return\\fNA\\f");
  EXPECT_NE(Cells(Row("Ave Weekly Compounded Return"))[1], "NA");
}

// The portfolio's table: the same rows with its own position-size labels.
TEST_F(PerformanceReport, RowTableTakesOtherSizeLabels) {
  ms.m_analysis.m_statsAll.m_maxSize = 1200;
  // The labels are passed with their closing \f, because they go into the row as they stand. The
  // default contract label must be gone, not just joined by the new one.
  WritePerformanceTable(lines, ms,
                        PerformanceRowTable("Max Position Size\\f", "Minimum Position Size\\f",
                                            "Average Position Size\\f"));
  EXPECT_EQ(Row("Max Position Size"), "Max Position Size\\f1,200\\f");
  EXPECT_FALSE(Row("Average Position Size").empty());
  EXPECT_TRUE(Row("Max Number of Contracts").empty());
}

// ---- Period returns ----------------------------------------------------------------------------

class ReturnsReport : public ReportTest {
 protected:
  // Dates are switched on because the tables have no rows without them, and the starting equity is
  // the base from which the first period's profit and return are worked out.
  void SetUp() override {
    ReportTest::SetUp();
    ms.m_sequence.m_hasDates = 1;
    ms.m_analysis.m_startingEquity = 10000;
  }
  // One annual period: its end date, end equity, additions/withdrawals and trades.
  void Year(const platform::OleDate& end, double equity, double addWithdraw, double trades) {
    // The annual figures are eight parallel lists plus a count, which must grow together. Net
    // profit and return are not among them, since the report derives them from the equities.
    // Drawdown, win rate, profit factor and Sharpe are the same each year, so their average equals
    // the value and their deviation is zero.
    PerfStats& s = ms.m_analysis.m_statsAll;
    s.m_annualDates.push_back(end);
    s.m_annualEndEquity.push_back(equity);
    s.m_annualAddWithdraw.push_back(addWithdraw);
    s.m_annualDrawdownPct.push_back(5);
    s.m_annualTrades.push_back(trades);
    s.m_annualWinPct.push_back(50);
    s.m_annualProfitFactor.push_back(1.5);
    s.m_annualSharpe.push_back(0.75);
    s.m_annualCount = static_cast<int>(s.m_annualDates.size());
  }
  // The lines of the annual table after its header.
  ReportMarkup Annual() const {
    // Skips the heading and the column line, and stops before the monthly heading, so the spacer
    // between the tables is included.
    const auto monthly = std::find(lines.begin(), lines.end(), "\\hMonthly Returns");
    return ReportMarkup(lines.begin() + 2, monthly);
  }
};

TEST_F(ReturnsReport, UndatedTablesAreEmpty) {
  ms.m_sequence.m_hasDates = 0;
  // The period is there but must be ignored while the sequence has no dates. The old line checks
  // that the report replaces what it is given.
  Year(Day(2019, 12, 31), 11000, 0, 4);
  lines = {"old"};
  WriteReturnsReport(lines, ms);
  // These columns are the same in all four tables; only the annual one adds Sharpe at the end.
  // Each table without dates closes with a bare \e and has no average or deviation row.
  const char* common = "\\fNet Profit\\fAdd/With\\fEnd Equity\\fReturn(%)\\fDrawdown(%)\\f";
  EXPECT_EQ(lines, (ReportMarkup{
                       "\\hAnnual Returns",
                       std::string("\\t\\bYear") + common + "Trades\\fWins(%)\\fP Fac\\fSharpe\\f",
                       "\\e", "\\s", "\\hMonthly Returns",
                       std::string("\\t\\bMonth") + common + "Trades\\fWins(%)\\fP Fac\\f", "\\e",
                       "\\s", "\\hWeekly Returns",
                       std::string("\\t\\bWeek") + common + "Trades\\fWins(%)\\fP Fac\\f", "\\e",
                       "\\s", "\\hDaily Returns",
                       std::string("\\t\\bDay") + common + "Trades\\fWins(%)\\fP Fac\\f", "\\e",
                       "\\s"}));
}

// Periods are stored oldest first and printed newest first, yet each one is measured against the
// end equity of the year before. For 2019 that is 10450 - 11000 + 1000 = 450, as the withdrawal is
// no loss, and 450 / 11000 = 4.091%. For 2018 the base is the starting 10000, giving 10.00%.
TEST_F(ReturnsReport, NewestFirstChainedFromTheStartingEquity) {
  Year(Day(2018, 12, 31), 11000, 0, 2);
  Year(Day(2019, 12, 31), 10450, -1000, 3);
  WriteReturnsReport(lines, ms);
  // The deviation divides by n - 1: profits of 450 and 1000 lie 550 apart, and 550 / √2 = 388.91.
  // The trade counts 2 and 3 likewise give 0.7071. Average and deviation are taken over the
  // printed rows, with the average return being the mean of 4.091 and 10.00.
  EXPECT_EQ(Annual(), (ReportMarkup{
                          "\\n2019\\f$450.00\\f($1,000.00)\\f$10,450.00\\f4.091\\f5.000\\f3\\f"
                          "50.00\\f1.500\\f0.7500\\f",
                          "\\n2018\\f$1,000.00\\f$0.00\\f$11,000.00\\f10.00\\f5.000\\f2\\f"
                          "50.00\\f1.500\\f0.7500\\f",
                          "\\s",
                          "\\bAve\\f$725.00\\f($500.00)\\f$10,725.00\\f7.045\\f5.000\\f2.500\\f"
                          "50.00\\f1.500\\f0.7500\\f",
                          "SD\\f$388.91\\f$707.11\\f$388.91\\f4.178\\f0.000\\f0.7071\\f0.000\\f"
                          "0.000\\f0.000\\f\\e",
                          "\\s"}));
  EXPECT_TRUE(TablesClosed(lines));
}

TEST_F(ReturnsReport, OnePeriodAndZeroPreviousEquity) {
  // A return on a previous equity of zero has no meaningful quotient and must read 0.000. The
  // single period also leaves nothing to spread, so each deviation is zero instead of a division
  // by n - 1 = 0.
  ms.m_analysis.m_startingEquity = 0;
  Year(Day(2019, 6, 30), 1234567, 0, 1234);
  WriteReturnsReport(lines, ms);
  EXPECT_EQ(Annual(), (ReportMarkup{
                          "\\n2019\\f$1,234,567.00\\f$0.00\\f$1,234,567.00\\f0.000\\f5.000\\f"
                          "1,234\\f50.00\\f1.500\\f0.7500\\f",
                          "\\s",
                          "\\bAve\\f$1,234,567.00\\f$0.00\\f$1,234,567.00\\f0.000\\f5.000\\f"
                          "1,234\\f50.00\\f1.500\\f0.7500\\f",
                          "SD\\f$0.00\\f$0.00\\f$0.00\\f0.000\\f0.000\\f0.000\\f0.000\\f0.000\\f"
                          "0.000\\f\\e",
                          "\\s"}));
  // A dated table without periods still has its average and deviation rows.
  const auto monthly = std::find(lines.begin(), lines.end(), "\\hMonthly Returns");
  ASSERT_NE(monthly, lines.end());
  // The two lines skipped are the heading and the column line. Unlike an undated table, this one
  // keeps its summary rows, all zero, and the deviation row carries the closing \e.
  EXPECT_EQ(ReportMarkup(monthly + 2, monthly + 5),
            (ReportMarkup{"\\s",
                          "\\bAve\\f$0.00\\f$0.00\\f$0.00\\f0.000\\f0.000\\f0.000\\f0.000\\f0.000\\f",
                          "SD\\f$0.00\\f$0.00\\f$0.00\\f0.000\\f0.000\\f0.000\\f0.000\\f0.000\\f\\e"}));
}

TEST_F(ReturnsReport, PeriodLabels) {
  // A week is named by its Sunday, but never by a day of the year before: January 4, 2014 would
  // lead back to December 29, 2013, so the label stops at January 1. March 17, 2007 is a Saturday
  // and goes back six days to March 11.
  const std::pair<platform::OleDate, const char*> weeks[] = {
      {Day(2014, 1, 4), "1/1/2014"},   // its Sunday lies in December 2013
      {Day(2007, 3, 17), "3/11/2007"},
      {Day(2007, 3, 11), "3/11/2007"},  // a Sunday is its own first day
      {platform::OleDate::invalid(), "Invalid DateTime"},
      {platform::OleDate::null(), ""},
  };
  for (auto [date, label] : weeks) EXPECT_EQ(WeekLabel(date, kEnUS), label);

  PerfStats& s = ms.m_analysis.m_statsAll;
  // Fills only the date, equity and count of a table, since just the first cell of its rows is
  // looked at. The references let one helper serve the monthly, weekly and daily lists.
  auto add = [](std::vector<platform::OleDate>& dates, std::vector<double>& equity, int& count,
                platform::OleDate date) {
    dates.push_back(date);
    equity.push_back(10000);
    count = static_cast<int>(dates.size());
  };
  add(s.m_monthlyDates, s.m_monthlyEndEquity, s.m_monthlyCount, Day(2007, 3, 30));
  add(s.m_monthlyDates, s.m_monthlyEndEquity, s.m_monthlyCount, platform::OleDate::invalid());
  add(s.m_dailyDates, s.m_dailyEndEquity, s.m_dailyCount, Day(2007, 3, 6));
  add(s.m_weeklyDates, s.m_weeklyEndEquity, s.m_weeklyCount, Day(2014, 1, 4));
  WriteReturnsReport(lines, ms);
  auto firstCell = [this](const char* heading, int row) {
    const auto at = std::find(lines.begin(), lines.end(), heading);
    // Two lines are skipped after the heading, so row 0 is the newest period. A missing heading
    // gives an empty string, which fails the comparison instead of reading past the end.
    return at == lines.end() ? std::string() : Cells(at[2 + row]).at(0);
  };
  // The invalid date was added last and so comes first. Its month and year both read -1, and
  // joined by a hyphen they give "-1--1"; a valid date gives "3-2007", with no leading zero.
  EXPECT_EQ(firstCell("\\hMonthly Returns", 0), "-1--1");
  EXPECT_EQ(firstCell("\\hMonthly Returns", 1), "3-2007");
  EXPECT_EQ(firstCell("\\hWeekly Returns", 0), "1/1/2014");
  EXPECT_EQ(firstCell("\\hDaily Returns", 0), "3/6/2007");
}

}  // namespace
