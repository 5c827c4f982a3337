// Calendar grouping and the daily, weekly, monthly and annual return tables.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "calc/statsfixture.h"
#include "engine/calc/perfstatswork.h"

using platform::OleDate;
using statstest::Day;
using statstest::EndOfDay;
using statstest::Fill;
using statstest::Pos;
using statstest::Results;

namespace {

struct CrossingCase {
  const char* what;
  OleDate from, to;
  int dayChanged, weeksPassed, monthsPassed, quartersPassed, yearsPassed;
};

TEST(CountPeriods, BoundariesBetweenTwoDates) {
  const CrossingCase cases[] = {
      {"same day, later hour", Day(2023, 1, 5, 9), Day(2023, 1, 5, 17), 0, 0, 0, 0, 0},
      {"next day, same week", Day(2023, 1, 5), Day(2023, 1, 6), 1, 0, 0, 0, 0},
      {"Friday to Monday", Day(2023, 1, 6), Day(2023, 1, 9), 1, 1, 0, 0, 0},
      {"Saturday to Sunday", Day(2023, 1, 7), Day(2023, 1, 8), 1, 1, 0, 0, 0},
      {"January to March", Day(2023, 1, 31), Day(2023, 3, 1), 1, 4, 2, 0, 0},
      {"March to April", Day(2023, 3, 31), Day(2023, 4, 3), 1, 1, 1, 1, 0},
      // Wednesday 31 December to Friday 2 January: one Sunday-to-Saturday week.
      {"week across New Year", Day(2025, 12, 31), Day(2026, 1, 2), 1, 0, 1, 1, 1},
      // 1 January 2023 is a Sunday: the Saturday before ends the old week.
      {"Sunday New Year", Day(2022, 12, 31), Day(2023, 1, 1), 1, 1, 1, 1, 1},
      // 2024 has 53 week numbers; Saturday 28 December ends week 52.
      {"Saturday before a 53rd week", Day(2024, 12, 28), Day(2025, 1, 2), 1, 1, 1, 1, 1},
      {"from the 53rd week", Day(2024, 12, 30), Day(2025, 1, 2), 1, 0, 1, 1, 1},
      // Sunday 14 December 2025 to Sunday 4 January 2026: three weeks.
      {"into the second week of a new year", Day(2025, 12, 20), Day(2026, 1, 5), 1, 3, 1, 1, 1},
      // Sunday 14 November 2021 to Sunday 29 January 2023: 441 days, 63 weeks.
      {"over more than a year", Day(2021, 11, 15), Day(2023, 2, 1), 1, 63, 15, 5, 2},
  };
  MarketSystem ms;
  ms.m_sequence.m_hasDates = 1;
  for (const CrossingCase& c : cases) {
    SCOPED_TRACE(c.what);
    int day = 0, week = 0, month = 0, quarter = 0, year = 0;
    int dayChanged, weeks, months, quarters, years;
    ms.CountPeriods(c.from, day, week, month, quarter, year, dayChanged, weeks, months, quarters,
                    years);
    ms.CountPeriods(c.to, day, week, month, quarter, year, dayChanged, weeks, months, quarters,
                    years);
    EXPECT_EQ(dayChanged, c.dayChanged);
    EXPECT_EQ(weeks, c.weeksPassed);
    EXPECT_EQ(months, c.monthsPassed);
    EXPECT_EQ(quarters, c.quartersPassed);
    EXPECT_EQ(years, c.yearsPassed);
    EXPECT_EQ(year, c.to.year());
    EXPECT_EQ(month, c.to.month());
  }
}

TEST(CountPeriods, DoesNothingWithoutDates) {
  MarketSystem ms;
  int day = 7, week = 7, month = 7, quarter = 7, year = 7;
  int dayChanged = 9, weeks = 9, months = 9, quarters = 9, years = 9;
  ms.CountPeriods(Day(2023, 1, 5), day, week, month, quarter, year, dayChanged, weeks, months,
                  quarters, years);
  EXPECT_EQ(day + week + month + quarter + year, 35);
  EXPECT_EQ(dayChanged + weeks + months + quarters + years, 45);
}

TEST(CountPeriods, AnInvalidDateMovesTheCalendar) {
  MarketSystem ms;
  ms.m_sequence.m_hasDates = 1;
  int day = 0, week = 0, month = 0, quarter = 0, year = 0;
  int dayChanged, weeks, months, quarters, years;
  ms.CountPeriods(Day(2023, 5, 5), day, week, month, quarter, year, dayChanged, weeks, months,
                  quarters, years);
  ms.CountPeriods(OleDate::invalid(), day, week, month, quarter, year, dayChanged, weeks, months,
                  quarters, years);
  EXPECT_EQ(year, -1);
  EXPECT_EQ(month, -1);
  EXPECT_EQ(dayChanged, 1);
  EXPECT_NE(months, 0);
  EXPECT_NE(years, 0);
}

// Trades exiting on Thursday 5, Friday 6 and Monday 9 January 2023, started on Monday 2 January
// with 10000: +200, -100, +300.
std::vector<Pos> JanuaryPositions() {
  std::vector<Pos> p = Results({200, -100, 300});
  p[0].exit = Day(2023, 1, 5, 10);
  p[1].exit = Day(2023, 1, 6, 12);
  p[2].exit = Day(2023, 1, 9, 15);
  for (Pos& x : p) x.entry = Day(2023, 1, 3);
  return p;
}

TEST(PeriodTables, DailyAndWeeklyRows) {
  MarketSystem ms;
  Fill(ms, 10000, JanuaryPositions(), Day(2023, 1, 2));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;

  ASSERT_EQ(s.m_dailyCount, 4);
  // The starting day has a row of its own without trades.
  EXPECT_TRUE(s.m_dailyDates[0] == EndOfDay(2023, 1, 2));
  EXPECT_EQ(s.m_dailyEndEquity[0], 10000);
  EXPECT_EQ(s.m_dailyTrades[0], 0);
  EXPECT_EQ(s.m_dailyWinPct[0], 0);
  EXPECT_EQ(s.m_dailyProfitFactor[0], 0);
  EXPECT_TRUE(s.m_dailyDates[1] == EndOfDay(2023, 1, 5));
  EXPECT_EQ(s.m_dailyEndEquity[1], 10200);
  EXPECT_EQ(s.m_dailyWinPct[1], 100);
  EXPECT_EQ(s.m_dailyProfitFactor[1], 100);  // only winners
  EXPECT_EQ(s.m_dailyEndEquity[2], 10100);
  EXPECT_DOUBLE_EQ(s.m_dailyDrawdownPct[2], 100 * 100 / 10200.0);
  // The last row ends at the last exit itself.
  EXPECT_TRUE(s.m_dailyDates[3] == Day(2023, 1, 9, 15));
  EXPECT_EQ(s.m_dailyEndEquity[3], 10400);

  ASSERT_EQ(s.m_weeklyCount, 2);
  EXPECT_TRUE(s.m_weeklyDates[0] == EndOfDay(2023, 1, 7));  // its Saturday
  EXPECT_EQ(s.m_weeklyTrades[0], 2);
  EXPECT_EQ(s.m_weeklyWinPct[0], 50);
  EXPECT_DOUBLE_EQ(s.m_weeklyProfitFactor[0], 2);
  EXPECT_EQ(s.m_weeklyEndEquity[0], 10100);
  EXPECT_EQ(s.m_weeklyTrades[1], 1);

  ASSERT_EQ(s.m_monthlyCount, 1);
  ASSERT_EQ(s.m_annualCount, 1);
  EXPECT_EQ(s.m_monthlyTrades[0], 3);
  EXPECT_DOUBLE_EQ(s.m_monthlyProfitFactor[0], 5);
  // One monthly return of 4 percent: no deviation, positive mean.
  EXPECT_EQ(s.m_sharpe, 100);
  // Twelve slots, January 4 and the others 0: mean 1/3, deviation sqrt(14.667 / 11).
  EXPECT_NEAR(s.m_annualSharpe[0], (4.0 / 12) / std::sqrt((16 - 16.0 / 12) / 11), 1e-12);
}

TEST(PeriodTables, YearEndWeeks) {
  {
    SCOPED_TRACE("Wednesday 31 December, then Friday 2 January");
    MarketSystem ms;
    std::vector<Pos> p = Results({100, 50});
    p[0].exit = Day(2025, 12, 31, 12);
    p[1].exit = Day(2026, 1, 2, 12);
    Fill(ms, 10000, p, Day(2025, 12, 29));
    ms.CalcPerfStats(1);
    const PerfStats& s = ms.m_analysis.m_statsAll;
    EXPECT_EQ(s.m_weeklyCount, 1);
    ASSERT_EQ(s.m_monthlyCount, 2);
    ASSERT_EQ(s.m_annualCount, 2);
    EXPECT_TRUE(s.m_annualDates[0] == EndOfDay(2025, 12, 31));
    EXPECT_EQ(s.m_annualEndEquity[0], 10100);
    EXPECT_TRUE(s.m_monthlyDates[0] == EndOfDay(2025, 12, 31));
  }
  {
    SCOPED_TRACE("a week whose Sunday is 28 December, opened by a trade of 2 January");
    MarketSystem ms;
    std::vector<Pos> p = Results({100, 50, 25});
    p[0].exit = Day(2025, 12, 20, 12);
    p[1].exit = Day(2026, 1, 2, 12);
    p[2].exit = Day(2026, 1, 5, 12);
    Fill(ms, 10000, p, Day(2025, 12, 15));
    ms.CalcPerfStats(1);
    const PerfStats& s = ms.m_analysis.m_statsAll;
    ASSERT_EQ(s.m_weeklyCount, 3);
    EXPECT_TRUE(s.m_weeklyDates[0] == EndOfDay(2025, 12, 20));
    EXPECT_TRUE(s.m_weeklyDates[1] == EndOfDay(2025, 12, 31));
    EXPECT_EQ(s.m_weeklyTrades[1], 1);
  }
  {
    SCOPED_TRACE("a week ending on 31 December (started in it, closed by 5 January)");
    MarketSystem ms;
    std::vector<Pos> p = Results({100, 50, 25});
    p[0].exit = Day(2025, 12, 31, 12);
    p[1].exit = Day(2026, 1, 5, 12);
    p[2].exit = Day(2026, 1, 6, 12);
    Fill(ms, 10000, p, Day(2025, 12, 29));
    ms.CalcPerfStats(1);
    const PerfStats& s = ms.m_analysis.m_statsAll;
    ASSERT_EQ(s.m_weeklyCount, 2);
    EXPECT_TRUE(s.m_weeklyDates[0] == EndOfDay(2025, 12, 31));
    EXPECT_EQ(s.m_weeklyEndEquity[0], 10100);
  }
}

TEST(PeriodTables, MonthSlotsAndSharpeRatios) {
  // Trades only in March and April 2023 (start in March): the year's other ten slots are 0.
  MarketSystem ms;
  std::vector<Pos> p = Results({500, 300, -200});
  p[0].exit = Day(2023, 3, 10);
  p[1].exit = Day(2023, 4, 10);
  p[2].exit = Day(2023, 4, 20);
  Fill(ms, 10000, p, Day(2023, 3, 1));
  ms.m_analysis.m_riskFreeRate = 0.5;
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  ASSERT_EQ(s.m_monthlyCount, 2);
  const double march = 5.0;                         // 10000 -> 10500
  const double april = (10600 - 10500) * 100 / 10500.0;  // 10500 -> 10600
  double mean = (march + april) / 12;
  double squares = (march - mean) * (march - mean) + (april - mean) * (april - mean) + 10 * mean * mean;
  EXPECT_NEAR(s.m_annualSharpe[0], (mean - 0.5) / std::sqrt(squares / 11), 1e-12);
  // All monthly returns: mean and sample deviation of the two.
  const double m2 = (march + april) / 2;
  const double d2 = std::sqrt(((march - m2) * (march - m2) + (april - m2) * (april - m2)) / 1);
  EXPECT_NEAR(s.m_sharpe, (m2 - 0.5) / d2, 1e-12);
}

TEST(PeriodTables, EqualMonthlyReturnsGiveTheSignOfTheMean) {
  // Two months of exactly the same return: no deviation. The sign of the mean decides, even
  // with a risk-free rate on the other side of it.
  const struct {
    double first, second, riskFree, sharpe;
  } cases[] = {
      {1000, 1100, 20, 100},    // +10 percent twice
      {-1000, -900, -20, -100},  // -10 percent twice
      {0, 0, 20, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sharpe);
    MarketSystem ms;
    std::vector<Pos> p = Results({c.first, c.second});
    p[0].exit = Day(2023, 1, 15);
    p[1].exit = Day(2023, 2, 15);
    Fill(ms, 10000, p, Day(2023, 1, 1));
    ms.m_analysis.m_riskFreeRate = c.riskFree;
    ms.CalcPerfStats(1);
    EXPECT_EQ(ms.m_analysis.m_statsAll.m_sharpe, c.sharpe);
  }
}

TEST(PeriodTables, FlowsAndCostsInPeriods) {
  // A month with only a cost (unsized): no trades, percent profitable 0, profit factor 0, and
  // an addition is booked in its month without being a return.
  MarketSystem ms;
  std::vector<Pos> p = Results({200, -30, 1000, 100});
  p[1].type = kTradeCostFee;
  p[1].size = 0;
  p[2].type = kTradeAmountAddWithdraw;
  p[2].size = 0;
  p[0].exit = Day(2023, 1, 10);
  p[1].exit = Day(2023, 2, 10);
  p[2].exit = Day(2023, 3, 5);
  p[3].exit = Day(2023, 3, 10);
  Fill(ms, 10000, p, Day(2023, 1, 1));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  ASSERT_EQ(s.m_monthlyCount, 3);
  EXPECT_EQ(s.m_monthlyTrades[1], 0);
  EXPECT_EQ(s.m_monthlyWinPct[1], 0);
  EXPECT_EQ(s.m_monthlyProfitFactor[1], 0);
  EXPECT_EQ(s.m_monthlyAddWithdraw[2], 1000);
  EXPECT_EQ(s.m_monthlyTrades[2], 1);
  EXPECT_EQ(s.m_monthlyEndEquity[2], 11270);
  EXPECT_EQ(s.m_annualAddWithdraw[0], 1000);
}

TEST(PeriodTables, NoQualifyingPositionGivesNoRows) {
  MarketSystem ms;
  std::vector<Pos> p = Results({0, 0});
  p[0].size = p[1].size = 0;
  p[0].exit = Day(2023, 1, 10);
  p[1].exit = Day(2023, 2, 10);
  Fill(ms, 10000, p, Day(2023, 1, 1));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  EXPECT_EQ(s.m_dailyCount + s.m_weeklyCount + s.m_monthlyCount + s.m_annualCount, 0);
  EXPECT_TRUE(s.m_dailyEndEquity.empty());
  EXPECT_EQ(s.m_sharpe, 0);
}

// Trades from Tuesday 1 August 2023 with 10000: two taken in August (+300 on Thursday 10,
// -100 on Thursday 24), then trades not taken (size 0) on the dates given.
std::vector<Pos> TakenThenNotTaken(std::initializer_list<OleDate> notTaken) {
  std::vector<Pos> p = Results({300, -100});
  p[0].exit = Day(2023, 8, 10, 15);
  p[1].exit = Day(2023, 8, 24, 15);
  for (const OleDate& exit : notTaken) {
    Pos x;
    x.pl = 0;
    x.size = 0;
    x.exit = exit;
    p.push_back(x);
  }
  return p;
}

TEST(PeriodTables, LastRowsCloseInThePeriodOfTheirOwnTrades) {
  // Trades not taken after the last one taken (a crossover rule stopped trading) move no
  // calendar: the last row of a table is dated in the period of its own trades, and only a
  // range that ends in that same period closes it at the range's end.
  const OleDate lastTaken = Day(2023, 8, 24, 15);
  const struct {
    const char* what;
    std::vector<Pos> positions;
    OleDate day, week, month, year;  // the last row's date of each table
  } cases[] = {
      {"not taken in September and October", TakenThenNotTaken({Day(2023, 9, 12, 15), Day(2023, 10, 5, 15)}),
       lastTaken, lastTaken, lastTaken, Day(2023, 10, 5, 15)},
      {"not taken later in August", TakenThenNotTaken({Day(2023, 8, 29, 15), Day(2023, 8, 31, 15)}),
       lastTaken, lastTaken, Day(2023, 8, 31, 15), Day(2023, 8, 31, 15)},
      {"not taken on the same day", TakenThenNotTaken({Day(2023, 8, 24, 16)}), Day(2023, 8, 24, 16),
       Day(2023, 8, 24, 16), Day(2023, 8, 24, 16), Day(2023, 8, 24, 16)},
      {"not taken in the next year", TakenThenNotTaken({Day(2024, 1, 3, 15)}), lastTaken, lastTaken,
       lastTaken, lastTaken},
      {"every trade taken", TakenThenNotTaken({}), lastTaken, lastTaken, lastTaken, lastTaken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MarketSystem ms;
    Fill(ms, 10000, c.positions, Day(2023, 8, 1));
    // The second pass reuses the count of the first: both give the same tables.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      ms.CalcPerfStats(1);
      const PerfStats& s = ms.m_analysis.m_statsAll;
      // 1 August, 10 and 24 August; the weeks of 30 July, 6 August and 20 August.
      ASSERT_EQ(s.m_dailyCount, 3);
      ASSERT_EQ(s.m_weeklyCount, 3);
      ASSERT_EQ(s.m_monthlyCount, 1);
      ASSERT_EQ(s.m_annualCount, 1);
      EXPECT_TRUE(s.m_dailyDates[2] == c.day);
      EXPECT_TRUE(s.m_weeklyDates[2] == c.week);
      EXPECT_TRUE(s.m_monthlyDates[0] == c.month);
      EXPECT_TRUE(s.m_annualDates[0] == c.year);
      EXPECT_EQ(s.m_monthlyTrades[0], 2);
      EXPECT_EQ(s.m_monthlyEndEquity[0], 10200);
      EXPECT_EQ(s.m_weeklyTrades[2], 1);
      EXPECT_EQ(s.m_weeklyEndEquity[2], 10200);
    }
  }
}

TEST(PeriodTables, AKeptCountFollowsATradeThatIsNoLongerTaken) {
  // The same positions and range end, but the last trade taken before is now left out: its
  // month no longer closes the table, as on a market system that sees them for the first time.
  std::vector<Pos> p = TakenThenNotTaken({Day(2023, 10, 5, 15)});
  p[2].size = 1;
  p[2].pl = 50;
  MarketSystem kept;
  Fill(kept, 10000, p, Day(2023, 8, 1));
  kept.CalcPerfStats(1);
  ASSERT_EQ(kept.m_analysis.m_statsAll.m_monthlyCount, 2);
  p[2].size = 0;
  p[2].pl = 0;
  Fill(kept, 10000, p, Day(2023, 8, 1));
  kept.CalcPerfStats(1);
  MarketSystem fresh;
  Fill(fresh, 10000, p, Day(2023, 8, 1));
  fresh.CalcPerfStats(1);
  EXPECT_TRUE(kept.m_analysis.m_statsAll == fresh.m_analysis.m_statsAll);
  const PerfStats& s = kept.m_analysis.m_statsAll;
  ASSERT_EQ(s.m_monthlyCount, 1);
  EXPECT_TRUE(s.m_monthlyDates[0] == Day(2023, 8, 24, 15));
}

TEST(PeriodTables, ChangedDatesAreWorkedOutAgain) {
  // The calendar is kept between passes; moving the trades to other dates must not reuse it.
  MarketSystem moved;
  Fill(moved, 10000, JanuaryPositions(), Day(2023, 1, 2));
  moved.CalcPerfStats(1);
  std::vector<Pos> later = JanuaryPositions();
  later[0].exit = Day(2023, 2, 5, 10);
  later[1].exit = Day(2023, 3, 6, 12);
  later[2].exit = Day(2023, 3, 9, 15);
  for (int i = 0; i < 3; ++i) moved.m_sequence.m_trades.Edit()[i].m_exitDate = later[i].exit;
  moved.CalcPerfStats(1);

  MarketSystem fresh;
  Fill(fresh, 10000, later, Day(2023, 1, 2));
  fresh.CalcPerfStats(1);
  EXPECT_TRUE(moved.m_analysis.m_statsAll == fresh.m_analysis.m_statsAll);
  EXPECT_EQ(moved.m_analysis.m_statsAll.m_monthlyCount, 3);
}

struct DrawdownCase {
  const char* what;
  std::vector<double> results;  // one trade a day from Monday 2 January 2023
  int flowAt;                   // position of a withdrawal among them, -1 for none
  std::vector<double> weeklyDrawdowns;
};

TEST(PeriodTables, DeepestDrawdownOfEachPeriod) {
  // The deepest percent below the period's running peak, whichever dip reaches it; the start
  // is Sunday 1 January with 10000.
  const DrawdownCase cases[] = {
      {"the deepest dip lies below a later, higher peak", {2000, -2400, 5400, -3750, 150}, -1,
       {25}},
      // Before the withdrawal the dip reached 30 percent; after it the equity is measured
      // with the withdrawal added back.
      {"a withdrawal during a dip", {5000, -4500, 1500, -1000, -200}, 3, {30}},
      // A week opening below zero has a peak below zero: no percent above zero.
      {"equity below zero", {-12000, 1000, -500, 100, 100, 100, 100, -500}, -1, {120, 0}},
  };
  for (const DrawdownCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Pos> p;
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      Pos x;
      x.pl = c.results[i];
      x.exit = Day(2023, 1, 2 + static_cast<int>(i), 12);
      if (static_cast<int>(i) == c.flowAt) {
        x.type = kTradeAmountAddWithdraw;
        x.size = 0;
      }
      p.push_back(x);
    }
    MarketSystem ms;
    Fill(ms, 10000, p, Day(2023, 1, 1));
    ms.CalcPerfStats(1);
    const PerfStats& s = ms.m_analysis.m_statsAll;
    ASSERT_EQ(s.m_weeklyCount, static_cast<int>(c.weeklyDrawdowns.size()));
    for (std::size_t r = 0; r < c.weeklyDrawdowns.size(); ++r)
      EXPECT_NEAR(s.m_weeklyDrawdownPct[r], c.weeklyDrawdowns[r], 1e-9) << "week " << r;
    EXPECT_NEAR(s.m_monthlyDrawdownPct[0], c.weeklyDrawdowns[0], 1e-9);
  }
}

TEST(PeriodTables, ADipFollowedWhileAWeekStartedBelowZeroCountsLater) {
  // From 10000 on Sunday 1 January: the equity falls to -2000 in the first week, so the second
  // week opens below zero and its steps are taken one by one; the month's dip deepens to -3000
  // meanwhile. When the week's peak is above zero again the month's dip is still open, and the
  // next trade ends it with a new peak: the month and the year keep its 130 percent.
  std::vector<Pos> p = Results({-12000, -1000, 5000, 9000});
  const int days[] = {2, 9, 10, 11};
  for (std::size_t i = 0; i < p.size(); ++i) p[i].exit = Day(2023, 1, days[i], 12);
  MarketSystem ms;
  Fill(ms, 10000, p, Day(2023, 1, 1));
  ms.CalcPerfStats(1);
  const PerfStats& s = ms.m_analysis.m_statsAll;
  ASSERT_EQ(s.m_weeklyCount, 2);
  EXPECT_DOUBLE_EQ(s.m_weeklyDrawdownPct[0], 120);
  EXPECT_DOUBLE_EQ(s.m_weeklyDrawdownPct[1], 0);
  ASSERT_EQ(s.m_monthlyCount, 1);
  EXPECT_DOUBLE_EQ(s.m_monthlyDrawdownPct[0], 130);
  ASSERT_EQ(s.m_annualCount, 1);
  EXPECT_DOUBLE_EQ(s.m_annualDrawdownPct[0], 130);
}

// Three weeks from Sunday 1 January 2023: days with one trade and days with several, an
// addition, a cost, an unsized trade and a trade in February.
std::vector<Pos> MixedPositions() {
  std::vector<Pos> p = Results({300, -500, 200, -100, 400, 1000, -700, 250, -50, 600});
  const OleDate exits[] = {Day(2023, 1, 2, 10), Day(2023, 1, 3, 10), Day(2023, 1, 3, 15),
                           Day(2023, 1, 4, 11), Day(2023, 1, 6, 9),  Day(2023, 1, 9, 12),
                           Day(2023, 1, 10, 10), Day(2023, 1, 10, 16), Day(2023, 1, 16, 10),
                           Day(2023, 2, 1, 10)};
  for (std::size_t i = 0; i < p.size(); ++i) p[i].exit = exits[i];
  p[3].size = 0;
  p[5].type = kTradeAmountAddWithdraw;
  p[5].size = 0;
  p[8].type = kTradeCostFee;
  p[8].size = 0;
  return p;
}

struct PositionChange {
  const char* what;
  void (*apply)(std::vector<Pos>& positions, OleDate& start);
};

TEST(PeriodTables, AKeptCountFollowsEveryChangeOfThePositions) {
  // One market system reworks its tables after each change (on top of the ones before); each
  // time they must be those of a market system that sees the positions for the first time.
  const PositionChange changes[] = {
      {"the same positions again", [](std::vector<Pos>&, OleDate&) {}},
      {"a sized trade loses its size", [](std::vector<Pos>& p, OleDate&) { p[1].size = 0; }},
      {"an unsized trade gets a size", [](std::vector<Pos>& p, OleDate&) { p[3].size = 1; }},
      {"a trade becomes an addition",
       [](std::vector<Pos>& p, OleDate&) {
         p[6].type = kTradeAmountAddWithdraw;
         p[6].size = 0;
       }},
      {"an exit moves within its day",
       [](std::vector<Pos>& p, OleDate&) { p[2].exit = Day(2023, 1, 3, 17); }},
      {"an exit moves to a day of its own",
       [](std::vector<Pos>& p, OleDate&) { p[2].exit = Day(2023, 1, 5, 9); }},
      {"the start moves", [](std::vector<Pos>&, OleDate& start) { start = Day(2022, 12, 30); }},
  };
  std::vector<Pos> p = MixedPositions();
  OleDate start = Day(2023, 1, 1);
  MarketSystem kept;
  Fill(kept, 10000, p, start);
  kept.CalcPerfStats(1);
  for (const PositionChange& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(p, start);
    Fill(kept, 10000, p, start);
    kept.CalcPerfStats(1);
    MarketSystem fresh;
    Fill(fresh, 10000, p, start);
    fresh.CalcPerfStats(1);
    EXPECT_TRUE(kept.m_analysis.m_statsAll == fresh.m_analysis.m_statsAll);
    EXPECT_GT(fresh.m_analysis.m_statsAll.m_weeklyCount, 1);
  }
}

}  // namespace

namespace {

void ExpectSameFields(const statspass::CalendarFields& got, const statspass::CalendarFields& want) {
  EXPECT_EQ(got.dayOfYear, want.dayOfYear);
  EXPECT_EQ(got.year, want.year);
  EXPECT_EQ(got.month, want.month);
  EXPECT_EQ(got.quarter, want.quarter);
  EXPECT_EQ(got.jan1Weekday, want.jan1Weekday);
  EXPECT_EQ(got.week, want.week);
  for (const auto& [a, b] : {std::pair{got.dayEnd, want.dayEnd}, std::pair{got.weekEnd, want.weekEnd},
                             std::pair{got.monthEnd, want.monthEnd}}) {
    EXPECT_EQ(a.status(), b.status());
    EXPECT_EQ(a.value(), b.value());
  }
}

}  // namespace

TEST(CalendarMemo, DatesOfOneDayShareFieldsOnlyWhereRoundingKeepsTheDay) {
  // Each date must get exactly the fields worked out for it alone, whichever date before it
  // lay on the same day: times across the day, the half-second rounding at both
  // edges of midnight, dates before 1899-12-30, and dates that are not valid.
  const double second = 1.0 / 86400;
  const std::vector<OleDate> dates = {
      OleDate(45000.0),                    OleDate(45000.5),
      OleDate(45000.75),                   OleDate(45001.0 - 0.4 * second),  // rounds to the next day
      OleDate(45001.0 - 0.6 * second),     OleDate(45001.0),
      OleDate(45001.0 + 0.4 * second),     OleDate(45001.0 + 2.5 * second),
      OleDate(45001.0 - 1.5 * second),     OleDate(-700.25),
      OleDate(-700.75),                    OleDate(-700.0),
      OleDate(-0.5),                       OleDate(0.5),
      OleDate::invalid(),                  OleDate::null(),
      OleDate(45000.5),                    OleDate(3e6),  // beyond the year 9999
      OleDate(3e6 + 0.5),
  };
  statspass::CalendarMemo memo;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < dates.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "point " << i << " pass " << pass);
      ExpectSameFields(memo.Of(dates[i]), statspass::MakeCalendarFields(dates[i]));
    }
  }
}

TEST(CalendarMemo, DatesInOrderStepTheDayTheyHoldToTheFieldsOfEachDate) {
  // One memo fed dates in order, a day to four weeks and more apart and at times across the
  // day, over month and year ends, leap days, 1899-12-30 and the edges of the years the date
  // type forms: each date's fields are those worked out from the date alone.
  struct Span {
    int year, month, day, days;
  };
  const Span spans[] = {{100, 1, 1, 900}, {1898, 12, 1, 900}, {1999, 12, 1, 1500},
                        {9997, 6, 1, 900}};
  const int steps[] = {1, 2, 3, 7, 13, 27, 28, 29, 45};
  const double second = 1.0 / 86400;
  const double times[] = {0, 0.5, 1 - 3.5 * second, 2.5 * second};
  for (const Span& span : spans) {
    const double first = OleDate::fromCivil(span.year, span.month, span.day).value();
    statspass::CalendarMemo memo;
    int step = 0;
    for (int d = 0; d < span.days; d += steps[step++ % std::size(steps)]) {
      const OleDate date(OleDate::fromLinear(first + d + times[d % std::size(times)]));
      SCOPED_TRACE(testing::Message() << "date " << date.value());
      ExpectSameFields(memo.Of(date), statspass::MakeCalendarFields(date));
      if (HasFailure()) return;
    }
  }
}

TEST(CalendarMemo, FieldsOfEveryDayAcrossTheCalendar) {
  // Every day of spans over the first and last years the date type forms, the turn of
  // 1899-12-30, leap years and year ends, at times across the day and near its edges: the
  // fields worked out from the day alone are those of the date.
  struct Span {
    int year, month, day, days;
  };
  const Span spans[] = {{100, 1, 1, 800}, {1898, 12, 1, 800}, {1999, 12, 1, 430},
                        {2023, 12, 20, 380}, {9998, 10, 1, 457}};
  const double second = 1.0 / 86400;
  const double times[] = {0, 2.5 * second, 0.5, 1 - 3.5 * second, -0.4 * second, 1.5 * second};
  for (const Span& span : spans) {
    const double first = OleDate::fromCivil(span.year, span.month, span.day).value();
    for (int d = 0; d < span.days; ++d) {
      for (double t : times) {
        const OleDate date(OleDate::fromLinear(first + d + t));
        SCOPED_TRACE(testing::Message() << "date " << date.value());
        statspass::CalendarMemo memo;
        ExpectSameFields(memo.Of(date), statspass::MakeCalendarFields(date));
        if (HasFailure()) return;
      }
    }
  }
}
