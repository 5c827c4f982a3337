/*
 * Checks the withdrawal records that MarketSystem generates at period ends between the first entry
 * and the last exit. The tests load dated trades, switch withdrawals on and call
 * AddPeriodicWithdrawals, which adds missing records, or RebuildPeriodicWithdrawals, which also
 * removes old ones and marks the data source dirty. Generated records are filed among the trades
 * by date and carry m_isFixed. One further test holds the bulk DeleteTrades against repeated
 * single deletions, with the latter as the reference.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "calc/calcfixture.h"
#include "support/tradefields.h"

using namespace calctest;
using platform::OleDate;

namespace {

Trade Between(OleDate entry, OleDate exit, double pl = 100) {
  Trade t = PlTrade(pl);
  t.m_entryDate = entry;
  t.m_exitDate = exit;
  return t;
}

// The time of 10:30 lies before the 23:59:59 of a period end, so a last exit on the closing day
// itself comes too early for that day's withdrawal: an exit on Saturday 2023-01-21 yields none for
// the 21st.
OleDate Day(int y, int m, int d) { return OleDate::fromCivil(y, m, d, 10, 30, 0); }

// Exit dates of the generated withdrawals, as "YYYY-MM-DD hh:mm:ss".
std::vector<std::string> WithdrawalDates(const MarketSystem& ms) {
  std::vector<std::string> out;
  for (int i = 0; i < ms.m_sequence.m_tradeCount; ++i) {
    const Trade& t = ms.m_sequence.m_trades[static_cast<std::size_t>(i)];
    // Generated records are told apart by this symbol. They are listed in slot order, so comparing
    // the result also checks that they were filed by date.
    if (t.m_symbol != "Period WD") continue;
    platform::CivilTime c;
    t.m_exitDate.toCivil(c);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    out.emplace_back(text);
  }
  return out;
}

void LoadWithWithdrawals(MarketSystem& ms, const std::vector<Trade>& trades, int period, int fixed = 1,
           double amount = 500) {
  Load(ms, trades, true);
  Analysis& a = ms.m_analysis;
  a.m_withdrawalsOn = 1;
  a.m_withdrawalPeriod = period;
  // 1 withdraws the amount as money, 0 reads it as a percentage of equity.
  a.m_withdrawalFixed = fixed;
  a.m_withdrawalAmount = amount;
}

}  // namespace

TEST(PeriodicWithdrawals, PeriodEndsBetweenTheFirstEntryAndTheLastExit) {
  struct PeriodCase {
    const char* name;
    int period;
    // Entry of the first trade and exit of the last. From 2024-01-10 to 2024-03-15 the month ends
    // are January 31 and February 29; March 31 falls after the last exit.
    OleDate first, last;
    std::vector<std::string> dates;
  };
  const PeriodCase cases[] = {
      {"monthly, not after the last exit", kWithdrawalMonth, Day(2024, 1, 10), Day(2024, 3, 15),
       {"2024-01-31 23:59:59", "2024-02-29 23:59:59"}},
      {"weekly from a Wednesday: the same week's Saturday", kWithdrawalWeek, Day(2023, 1, 4),
       Day(2023, 1, 18), {"2023-01-07 23:59:59", "2023-01-14 23:59:59"}},
      {"weekly from a Saturday: the next Saturday", kWithdrawalWeek, Day(2023, 1, 7), Day(2023, 1, 21),
       {"2023-01-14 23:59:59"}},
      {"quarterly from May", kWithdrawalQuarter, Day(2023, 5, 2), Day(2024, 1, 5),
       {"2023-06-30 23:59:59", "2023-09-30 23:59:59", "2023-12-31 23:59:59"}},
      {"yearly", kWithdrawalYear, Day(2021, 3, 1), Day(2023, 2, 1),
       {"2021-12-31 23:59:59", "2022-12-31 23:59:59"}},
  };
  for (const PeriodCase& c : cases) {
    MarketSystem ms;
    LoadWithWithdrawals(ms, {Between(c.first, c.first + platform::OleSpan(1)), Between(c.last, c.last)}, c.period);
    // The return value says whether records were added, not how many: the quarterly row adds three
    // and still expects 1.
    EXPECT_EQ(ms.AddPeriodicWithdrawals(), c.dates.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(WithdrawalDates(ms), c.dates) << c.name;
  }
}

TEST(PeriodicWithdrawals, RecordsAreFixedAmountOrPercentTradesInsideTheRange) {
  MarketSystem ms;
  LoadWithWithdrawals(ms, {Between(Day(2024, 1, 10), Day(2024, 1, 20), 1000), Between(Day(2024, 2, 3), Day(2024, 2, 10))},
        kWithdrawalMonth, 0, 2);
  ms.m_analysis.m_startingEquity = 10000;
  ASSERT_EQ(ms.AddPeriodicWithdrawals(), 1);
  const Sequence& s = ms.m_sequence;
  ASSERT_EQ(s.m_tradeCount, 3);
  const Trade& w = s.m_trades[1];  // filed between the two trades by its exit date
  EXPECT_EQ(w.m_symbol, "Period WD");
  // Stored as a negative percentage, not as money; the trade type tells the pass to convert it.
  EXPECT_EQ(w.m_profitLoss, -2);
  EXPECT_EQ(w.m_hasProfitLoss, 1);
  EXPECT_EQ(w.m_tradeType, kTradePercentAddWithdraw);
  EXPECT_EQ(w.m_isFixed, 1);
  EXPECT_EQ(w.m_entryDate, w.m_exitDate);
  EXPECT_EQ(s.m_orderLength, 3);

  // Booked as 2 percent of the equity at its date.
  ms.SizeWorkArrays(s.m_capacity);
  ms.m_analysis.m_sizingMethod = kSizingFixedUnits;
  EXPECT_EQ(Pass(ms), kPassDone);
  // The percentage applies to the equity reached by then, not the starting equity: 2 percent of
  // 10000 + 1000 is 220.
  EXPECT_DOUBLE_EQ(ms.Curve().netProfitLoss[1], -220);
  EXPECT_DOUBLE_EQ(ms.Curve().equity[3], 10000 + 1000 - 220 + 100);
}

TEST(PeriodicWithdrawals, ASecondRunRecognisesTheRecordsAndMarksThemFixed) {
  MarketSystem ms;
  LoadWithWithdrawals(ms, {Between(Day(2024, 1, 10), Day(2024, 1, 11)), Between(Day(2024, 4, 2), Day(2024, 4, 3))},
        kWithdrawalMonth);
  ASSERT_EQ(ms.AddPeriodicWithdrawals(), 1);
  const int count = ms.m_sequence.m_tradeCount;
  // Two trades plus the month ends of January, February and March.
  EXPECT_EQ(count, 5);
  // The fixed mark is not part of the trade file: after a reload it is missing.
  for (Trade& t : ms.m_sequence.m_trades.Edit()) t.m_isFixed = 0;
  // Without this recognition a reloaded file would gain a second set of withdrawals. The run
  // reports 0 because it adds nothing, yet it sets the marks again.
  EXPECT_EQ(ms.AddPeriodicWithdrawals(), 0);
  EXPECT_EQ(ms.m_sequence.m_tradeCount, count);
  int fixed = 0;
  for (const Trade& t : ms.m_sequence.m_trades) fixed += t.m_isFixed;
  EXPECT_EQ(fixed, 3);
}

TEST(PeriodicWithdrawals, NothingWhenOffOrWithoutDates) {
  MarketSystem off;
  // The range spans four month ends, so a result of 0 comes from the switch and not from an empty
  // range.
  LoadWithWithdrawals(off, {Between(Day(2024, 1, 10), Day(2024, 5, 11))}, kWithdrawalMonth);
  off.m_analysis.m_withdrawalsOn = 0;
  EXPECT_EQ(off.AddPeriodicWithdrawals(), 0);
  EXPECT_EQ(off.m_sequence.m_tradeCount, 1);

  MarketSystem undated;
  LoadWithWithdrawals(undated, {Between(Day(2024, 1, 10), Day(2024, 5, 11))}, kWithdrawalMonth);
  // The trades keep their dates; clearing the sequence's flag alone is enough to prevent
  // generation.
  undated.m_sequence.m_hasDates = 0;
  EXPECT_EQ(undated.AddPeriodicWithdrawals(), 0);
  EXPECT_EQ(undated.m_sequence.m_tradeCount, 1);
}

TEST(PeriodicWithdrawals, DeletingMarkedTradesInOnePassMatchesDeletingThemOneByOne) {
  // Ranges and orders: the whole range, a range inside the trades, a shuffled order and a
  // resampled order with repeats (which takes the one-by-one road).
  struct Case {
    const char* name;
    int first, last;
    bool shuffle, resample;
    std::vector<int> marked;
  } cases[] = {
      {"whole range", 0, 9, false, false, {0, 3, 9}},
      {"inside the range and around it", 2, 7, false, false, {0, 1, 2, 5, 8, 9}},
      {"shuffled order", 1, 8, true, false, {1, 4, 6}},
      {"resampled order", 0, 9, false, true, {2, 3, 7}},
      {"everything", 0, 9, false, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    MarketSystem ms;
    std::vector<Trade> trades;
    for (int i = 0; i < 10; ++i) {
      // P/L, symbol and the uneven spread of risks differ between slots, so a trade moved to the
      // wrong place shows up in the comparison.
      trades.push_back(WithRisk(PlTrade(10.0 * (i + 1)), i % 3 == 0 ? 5 : 0));
      trades.back().m_symbol = "ES" + std::to_string(i);
    }
    Load(ms, trades);
    Sequence& s = ms.m_sequence;
    s.SetRange(c.first, c.last);
    platform::RandomSource rng(7);
    if (c.shuffle) s.ShuffleOrder(rng);
    if (c.resample) s.Randomize(1, 4, rng);
    // Copied after shuffling or resampling, so both deletions start from the same order; a second
    // draw from rng would give another one.
    Sequence oneByOne = s;
    std::vector<char> marks(10, 0);
    int removed = 0;
    for (int i : c.marked) marks[static_cast<std::size_t>(i)] = 1;
    // DeleteTrade counts from 1, and earlier deletions have moved the later trades down. For marks
    // 0, 3 and 9 the calls are 1, 3 and 8. This works only while the marked indexes are listed in
    // ascending order.
    for (int i : c.marked) oneByOne.DeleteTrade(i - removed++ + 1);
    s.DeleteTrades(marks);
    EXPECT_EQ(s.m_tradeCount, oneByOne.m_tradeCount) << c.name;
    EXPECT_EQ(s.m_capacity, oneByOne.m_capacity) << c.name;
    EXPECT_EQ(s.m_riskCount, oneByOne.m_riskCount) << c.name;
    EXPECT_EQ(s.m_firstTrade, oneByOne.m_firstTrade) << c.name;
    EXPECT_EQ(s.m_lastTrade, oneByOne.m_lastTrade) << c.name;
    EXPECT_EQ(s.m_orderLength, oneByOne.m_orderLength) << c.name;
    EXPECT_EQ(s.m_order, oneByOne.m_order) << c.name;
    EXPECT_EQ(testsupport::TradeFields(s.m_trades), testsupport::TradeFields(oneByOne.m_trades)) << c.name;
  }
}

TEST(PeriodicWithdrawals, RebuildingReplacesTheGeneratedTradesAndMarksTheFileForRewriting) {
  const std::vector<Trade> trades = {Between(Day(2024, 1, 10), Day(2024, 1, 12)),
                                     Between(Day(2024, 2, 5), Day(2024, 3, 20))};
  MarketSystem ms;
  LoadWithWithdrawals(ms, trades, kWithdrawalMonth);
  ASSERT_EQ(ms.RebuildPeriodicWithdrawals(), 1);
  EXPECT_EQ(WithdrawalDates(ms), (std::vector<std::string>{"2024-01-31 23:59:59", "2024-02-29 23:59:59"}));
  EXPECT_EQ(ms.DataSource().dirty, 1);

  // Off: every generated trade goes, and the data source must be written without them, or
  // they would come back as ordinary withdrawals on the next open.
  ms.DataSource().dirty = 0;
  ms.m_analysis.m_withdrawalsOn = 0;
  // Removing records counts as a change too, so the result is 1 although nothing new is generated.
  EXPECT_EQ(ms.RebuildPeriodicWithdrawals(), 1);
  EXPECT_TRUE(WithdrawalDates(ms).empty());
  EXPECT_EQ(ms.m_sequence.m_tradeCount, 2);
  EXPECT_EQ(ms.m_sequence.m_orderLength, 2);
  EXPECT_EQ(ms.DataSource().dirty, 1);

  // Nothing generated and nothing to generate: the file stays as it is.
  ms.DataSource().dirty = 0;
  EXPECT_EQ(ms.RebuildPeriodicWithdrawals(), 0);
  EXPECT_EQ(ms.DataSource().dirty, 0);
}

TEST(PeriodicWithdrawals, ANewAmountReplacesTheWithdrawalsAndKeepsEveryOtherTradeWhole) {
  // The generated withdrawals sit between the trades by date, so trades are kept on both sides
  // of every removed one.
  std::vector<Trade> trades;
  for (int month = 1; month <= 4; ++month) {
    // P/L and stop differ by month, so mixed-up trades can't compare equal. With exits on the
    // 10th, the ends of January to March fall between trades, and April's falls after the last
    // exit.
    trades.push_back(WithStop(Between(Day(2024, month, 3), Day(2024, month, 10), 100.0 * month), 4000 + month));
    trades.back().m_symbol = "ES";
  }
  MarketSystem ms;
  LoadWithWithdrawals(ms, trades, kWithdrawalMonth);
  ASSERT_EQ(ms.RebuildPeriodicWithdrawals(), 1);
  // Selects by the fixed mark and reads the sequence afresh on each call, so it can be compared
  // before and after the rebuild.
  const auto regular = [&ms] {
    std::vector<Trade> out;
    for (int i = 0; i < ms.m_sequence.m_tradeCount; ++i)
      if (!ms.m_sequence.m_trades[static_cast<std::size_t>(i)].m_isFixed)
        out.push_back(ms.m_sequence.m_trades[static_cast<std::size_t>(i)]);
    return out;
  };
  ASSERT_EQ(testsupport::TradeFields(regular()), testsupport::TradeFields(trades));

  ms.m_analysis.m_withdrawalAmount = 750;
  ASSERT_EQ(ms.RebuildPeriodicWithdrawals(), 1);
  EXPECT_EQ(testsupport::TradeFields(regular()), testsupport::TradeFields(trades));
  // Three and not six: the withdrawals at the old amount are gone.
  EXPECT_EQ(WithdrawalDates(ms).size(), 3u);
}
