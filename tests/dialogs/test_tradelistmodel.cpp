// The working copy of "Edit/Add Trades": order and range through insertions and removals, taking
// back the single-trade editor's list, Set Date Range, and OK's write-back into a market system.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "dialogs/tradelistmodel.h"
#include "support/tradefields.h"

namespace {

using platform::OleDate;
using Order = std::vector<std::int32_t>;

OleDate Day(int day, int hour = 0, int minute = 0, int second = 0) {
  return OleDate::fromCivil(2024, 1, day, hour, minute, second);
}

// A trade known by its profit/loss, exiting on 1 January + `day`.
Trade Dated(double pl, int day) {
  Trade t;
  t.m_symbol = "ES";
  t.m_profitLoss = pl;
  t.m_hasProfitLoss = 1;
  t.m_size = 1;
  t.m_exitDate = Day(day, 16);
  t.m_entryDate = Day(day, 9, 30);
  return t;
}

// Six trades in exit order (profit/loss 100 to 600), range 1..4 taken in the order 3, 1, 4, 2.
Sequence SixTrades() {
  Sequence s;
  for (int i = 0; i < 6; ++i) s.m_trades.Edit().push_back(Dated(100.0 * (i + 1), i + 2));
  s.m_capacity = s.m_tradeCount = s.m_riskCount = 6;
  s.m_order = {3, 1, 4, 2};
  s.m_orderLength = 4;
  s.m_firstTrade = 1;
  s.m_lastTrade = 4;
  s.m_hasDates = 1;
  return s;
}

std::vector<double> ProfitLosses(const TradeVector& trades) {
  std::vector<double> pl;
  for (const Trade& t : trades) pl.push_back(t.m_profitLoss);
  return pl;
}

// The trades the order takes, by profit/loss.
std::vector<double> OrderedProfitLosses(const TradeVector& trades, const Order& order) {
  std::vector<double> pl;
  for (const std::int32_t i : order) pl.push_back(trades[static_cast<std::size_t>(i)].m_profitLoss);
  return pl;
}

struct Shape {
  int first, last;
  Order order;
};

void ExpectShape(const TradeListModel& m, const Shape& s) {
  EXPECT_EQ(m.first(), s.first);
  EXPECT_EQ(m.last(), s.last);
  EXPECT_EQ(m.order(), s.order);
}

}  // namespace

TEST(TradeListModel, InsertKeepsOrderAndRangeOnTheSameTradesAndCancelRestores) {
  struct Case {
    int position;  // 1-based; 7 appends
    Shape after;
  } cases[] = {
      {1, {2, 5, {4, 2, 5, 3}}},     // before the range: it shifts, the new trade stays outside
      {2, {2, 5, {4, 2, 5, 3}}},     // at the range's first trade: likewise
      {3, {1, 5, {4, 2, 1, 5, 3}}},  // inside: joins the order at its natural place
      {5, {1, 5, {3, 1, 5, 4, 2}}},  // at the range's last trade
      {6, {1, 4, {3, 1, 4, 2}}},     // after the range
      {7, {1, 4, {3, 1, 4, 2}}},     // appended: the range did not reach the last trade
  };
  const Sequence six = SixTrades();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TradeListModel m(six);
    const std::vector<double> before = OrderedProfitLosses(m.trades(), m.order());
    const int row = c.position <= 6 ? m.BeginAdd(c.position - 1) : m.BeginAdd(-1);
    ASSERT_EQ(m.count(), 7);
    EXPECT_EQ(row, c.position - 1);
    ExpectShape(m, c.after);
    // The trades the analysis takes are the same ones in the same order, plus a newcomer.
    std::vector<double> taken = OrderedProfitLosses(m.trades(), m.order());
    std::erase(taken, 0.0);
    EXPECT_EQ(taken, before);
    if (c.position <= 6) {
      // The new trade carries the dates of the row it was inserted before.
      EXPECT_EQ(m.trade(row).m_exitDate, six.m_trades[static_cast<std::size_t>(row)].m_exitDate);
      EXPECT_FALSE(m.trade(row).m_hasProfitLoss);
    }

    m.CancelAddition(row);
    EXPECT_EQ(ProfitLosses(m.trades()), ProfitLosses(six.m_trades.all()));
    ExpectShape(m, {1, 4, {3, 1, 4, 2}});
  }
}

TEST(TradeListModel, RemoveKeepsOrderAndRange) {
  struct Case {
    int position;
    Shape after;
  } cases[] = {
      {1, {0, 3, {2, 0, 3, 1}}},  // before the range
      {2, {1, 3, {2, 3, 1}}},     // the range's first trade
      {4, {1, 3, {1, 3, 2}}},     // inside
      {5, {1, 3, {3, 1, 2}}},     // the range's last trade
      {6, {1, 4, {3, 1, 4, 2}}},  // after the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    TradeListModel m(SixTrades());
    m.RemoveTrade(c.position);
    EXPECT_EQ(m.count(), 5);
    ExpectShape(m, c.after);
  }
}

TEST(TradeListModel, BatchDeleteEqualsOneByOneAndSparesGeneratedWithdrawals) {
  Sequence six = SixTrades();
  six.m_trades.Edit()[3].m_isFixed = 1;  // a generated withdrawal
  const std::vector<std::vector<int>> selections = {{0}, {0, 1}, {1, 2, 3, 4}, {0, 2, 5}, {3}, {0, 1, 2, 3, 4, 5}, {5, 4}};
  for (const auto& rows : selections) {
    SCOPED_TRACE(::testing::PrintToString(rows));
    TradeListModel batch(six);
    batch.DeleteRows(rows);

    TradeListModel single(six);
    std::vector<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    int removed = 0;
    for (const int row : sorted) {
      if (six.m_trades[static_cast<std::size_t>(row)].m_isFixed) continue;
      single.RemoveTrade(row - removed + 1);
      ++removed;
    }
    EXPECT_EQ(testsupport::TradeFields(batch.trades()), testsupport::TradeFields(single.trades()));
    ExpectShape(batch, {single.first(), single.last(), single.order()});
    const std::vector<double> left = ProfitLosses(batch.trades());
    EXPECT_NE(std::find(left.begin(), left.end(), 400.0), left.end());  // the withdrawal stays
  }
}

TEST(TradeListModel, TakingBackTheEditorsListExtendsARangeThatReachedTheEnd) {
  Sequence six = SixTrades();
  {
    TradeListModel m(six);  // the range ends before the last trade
    std::vector<Trade> edited(m.trades().begin(), m.trades().end());
    edited[2].m_profitLoss = -5;
    edited.push_back(Dated(700, 9));
    m.TakeBack(edited);
    EXPECT_EQ(m.count(), 7);
    EXPECT_EQ(m.trade(2).m_profitLoss, -5);
    ExpectShape(m, {1, 4, {3, 1, 4, 2}});
  }
  six.m_lastTrade = 5;
  six.m_order = {3, 1, 5, 4, 2};
  six.m_orderLength = 5;
  TradeListModel m(six);
  const int row = m.BeginAdd(-1);  // joins the range
  std::vector<Trade> edited(m.trades().begin(), m.trades().end());
  edited.push_back(Dated(800, 10));
  edited.push_back(Dated(900, 11));
  m.TakeBack(edited);
  EXPECT_EQ(row, 6);
  ExpectShape(m, {1, 8, {3, 1, 5, 4, 2, 6, 7, 8}});
}

TEST(TradeListModel, AnEmptyListTakesItsFirstTradeIntoTheRange) {
  TradeListModel m{Sequence()};
  EXPECT_EQ(m.BeginCopy(-1), -1);
  EXPECT_EQ(m.DeleteRows({0}), 0);
  m.SetDateRange(m.DateRangePresets());
  EXPECT_EQ(m.count(), 0);
  EXPECT_EQ(m.BeginAdd(-1), 0);
  EXPECT_TRUE(m.trade(0).m_exitDate.isValid());
  ExpectShape(m, {0, 0, {0}});
  m.CancelAddition(0);
  EXPECT_EQ(m.count(), 0);
  EXPECT_TRUE(m.order().empty());
}

TEST(TradeListModel, CopyAppendsAnUnfixedCopyOfTheSelectedOrLastTrade) {
  Sequence six = SixTrades();
  six.m_trades.Edit()[1].m_isFixed = 1;
  TradeListModel m(six);
  EXPECT_EQ(m.BeginCopy(1), 6);
  EXPECT_EQ(m.trade(6).m_profitLoss, 200);
  EXPECT_EQ(m.trade(6).m_isFixed, 0);
  EXPECT_EQ(m.BeginCopy(-1), 7);
  EXPECT_EQ(m.trade(7).m_profitLoss, 200);
}

TEST(TradeListModel, AnOrderThatDoesNotFitTheTradesBecomesTheWholeList) {
  Sequence s = SixTrades();
  s.m_order = {3, 1, 9, 2};  // names a trade outside the range
  TradeListModel m(s);
  ExpectShape(m, {0, 5, {0, 1, 2, 3, 4, 5}});
}

TEST(TradeListModel, RemembersTheAverageHoldingTime) {
  Sequence s = SixTrades();
  s.m_trades.Edit()[0].m_entryDate = OleDate::null();
  s.m_trades.Edit()[1].m_entryDate = Day(1, 16);  // held 2 days instead of 6.5 hours
  TradeListModel m(s);
  EXPECT_EQ(m.m_bLengthGiven, 1);
  EXPECT_EQ(m.m_lengthUnit, 2);
  EXPECT_NEAR(m.m_length, (2 + 4 * 6.5 / 24) / 5, 1e-9);

  for (Trade& t : s.m_trades.Edit()) t.m_exitDate = t.m_entryDate = OleDate::null();
  TradeListModel undated(s);
  EXPECT_EQ(undated.m_bLengthGiven, 0);
  EXPECT_EQ(undated.m_lengthUnit, 0);
  EXPECT_FALSE(undated.HasAnyDate());
}

// ---- Set Date Range --------------------------------------------------------------------------

namespace {

std::vector<Trade> Undated(int n) {
  std::vector<Trade> trades(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) trades[static_cast<std::size_t>(i)].m_profitLoss = i;
  return trades;
}

TradeListModel ModelOf(std::vector<Trade> trades) {
  Sequence s;
  s.m_trades = std::move(trades);
  s.m_capacity = s.m_tradeCount = static_cast<int>(s.m_trades.size());
  return TradeListModel(s);
}

void ExpectAt(const OleDate& d, int day, int hour, int minute, int second = 0) {
  platform::CivilTime c;
  ASSERT_TRUE(d.toCivil(c));
  EXPECT_EQ((std::vector<int>{c.month, c.day, c.hour, c.minute, c.second}),
            (std::vector<int>{1, day, hour, minute, second}));
}

}  // namespace

TEST(TradeListModel, SetDateRangeSpacesTheExitsFromHalfPastNineToFour) {
  TradeListModel m = ModelOf(Undated(3));
  m.SetDateRange({Day(2), Day(4), 0, 0, 0});
  ExpectAt(m.trade(0).m_exitDate, 2, 9, 30);
  ExpectAt(m.trade(1).m_exitDate, 3, 12, 45);
  ExpectAt(m.trade(2).m_exitDate, 4, 16, 0);
  // Held for half the time between the picked dates.
  ExpectAt(m.trade(0).m_entryDate, 1, 9, 30);
  ExpectAt(m.trade(2).m_entryDate, 3, 16, 0);
  EXPECT_EQ(m.m_bLengthGiven, 0);
}

TEST(TradeListModel, SetDateRangeHoldsTradesForTheGivenLength) {
  struct Case {
    double length;
    int unit;
    int day, hour, minute, second;  // entry of the last trade, whose exit is 4 January 16:00
  } cases[] = {
      {1.5, 1, 4, 14, 30, 0},   // 1.5 hours
      {2.25, 2, 2, 10, 0, 0},   // 2 days 6 hours
      {90.5, 0, 4, 14, 29, 30}, // minutes and seconds
      {0.99999, 0, 4, 16, 0, 0},  // fractions of a second dropped: 59 seconds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TradeListModel m = ModelOf(Undated(3));
    m.SetDateRange({Day(2), Day(4), 1, c.length, c.unit});
    if (c.length < 1) {
      ExpectAt(m.trade(2).m_entryDate, 4, 15, 59, 1);
    } else {
      ExpectAt(m.trade(2).m_entryDate, c.day, c.hour, c.minute, c.second);
    }
    EXPECT_EQ(m.m_bLengthGiven, 1);
    EXPECT_EQ(m.m_length, c.length);
    EXPECT_EQ(m.m_lengthUnit, c.unit);
  }
}

TEST(TradeListModel, SetDateRangeWithTheFirstDateAfterTheLast) {
  TradeListModel withLength = ModelOf(Undated(4));
  withLength.SetDateRange({Day(9), Day(4), 1, 1, 1});
  ExpectAt(withLength.trade(0).m_exitDate, 4, 9, 30);
  ExpectAt(withLength.trade(3).m_exitDate, 4, 16, 0);

  // Without a length the trades are held for the spacing of the picked dates, never negative.
  TradeListModel spaced = ModelOf(Undated(4));
  spaced.SetDateRange({Day(10), Day(4), 0, 0, 0});
  for (const Trade& t : spaced.trades()) EXPECT_NEAR(t.m_exitDate.value() - t.m_entryDate.value(), 2.0, 1e-9);
}

TEST(TradeListModel, SetDateRangePresetsAndOneTrade) {
  platform::setLocalClock([] { return Day(20, 8).value(); });
  TradeListModel m = ModelOf(Undated(1));
  const DateRangeValues presets = m.DateRangePresets();
  EXPECT_EQ(presets.firstDate, Day(20, 8));  // no exit date: now
  m.SetDateRange({Day(5), Day(7), 0, 0, 0});
  ExpectAt(m.trade(0).m_exitDate, 5, 9, 30);
  EXPECT_EQ(m.trade(0).m_entryDate, m.trade(0).m_exitDate);
  EXPECT_EQ(m.DateRangePresets().lastDate, m.trade(0).m_exitDate);
  platform::setLocalClock({});
}

// ---- OK --------------------------------------------------------------------------------------

namespace {

struct Written {
  MarketSystem system;
  Sequence& seq() { return system.m_sequence; }
  std::vector<double> takenByOrder() { return OrderedProfitLosses(seq().m_trades.all(), seq().m_order); }
};

}  // namespace

TEST(TradeListModel, WriteBackKeepsOrderAndRangeOnTheirTrades) {
  Written w;
  w.system.m_info.displayLcid = 0x0407;
  w.system.m_info.parseLcid = 0x040C;
  w.seq() = SixTrades();
  w.seq().m_randomized = 1;
  w.system.m_info.description = "Trend";
  TradeListModel unchanged(w.system);
  unchanged.WriteBack(w.system);
  EXPECT_EQ(w.takenByOrder(), (std::vector<double>{400, 200, 500, 300}));
  EXPECT_EQ(w.seq().m_firstTrade, 1);
  EXPECT_EQ(w.seq().m_lastTrade, 4);
  EXPECT_EQ(w.seq().m_randomized, 1);
  EXPECT_EQ(w.seq().m_hasDates, 1);
  EXPECT_EQ(w.system.m_info.displayLcid, 0x0407u);
  EXPECT_EQ(w.system.m_info.parseLcid, 0x040Cu);
  EXPECT_EQ(w.system.m_info.description, "Trend");
  EXPECT_EQ(w.system.Curve().equity.size(), 7u);  // work arrays for the six trades

  // Trade 200 now exits after every other: the sort moves it to the end, out of the range's
  // block. The range widens to hold it; trade 600, now inside, takes its natural place.
  TradeListModel crossing(w.system);
  std::vector<Trade> edited(crossing.trades().begin(), crossing.trades().end());
  edited[1].m_exitDate = Day(20, 16);
  crossing.TakeBack(edited);
  crossing.WriteBack(w.system);
  EXPECT_EQ(ProfitLosses(w.seq().m_trades.all()), (std::vector<double>{100, 300, 400, 500, 600, 200}));
  EXPECT_EQ(w.seq().m_firstTrade, 1);
  EXPECT_EQ(w.seq().m_lastTrade, 5);
  EXPECT_EQ(w.takenByOrder(), (std::vector<double>{400, 200, 500, 600, 300}));
  EXPECT_EQ(w.seq().m_orderLength, 5);
}

// A stop at any look of the new list's making gives nothing to take, and the list stays as it
// was: a later OK makes what an OK without the stop makes.
TEST(TradeListModel, EditedSequenceStoppedAtAnyLookGivesNothingToTake) {
  Written whole, stopped;
  whole.seq() = stopped.seq() = SixTrades();
  TradeListModel list(whole.system);
  std::vector<Trade> edited(list.trades().begin(), list.trades().end());
  edited[1].m_exitDate = Day(20, 16);
  list.TakeBack(edited);
  int looks = 0;
  ASSERT_TRUE(list.EditedSequence(stopped.seq(), [&looks](double) { return ++looks > 0; }));
  for (int stopAt = 1; stopAt <= looks; ++stopAt) {
    int look = 0;
    EXPECT_FALSE(list.EditedSequence(stopped.seq(), [&](double) { return ++look < stopAt; })) << stopAt;
  }
  list.WriteBack(whole.system);
  TakeEditedTrades(stopped.system, *list.EditedSequence(stopped.seq()));
  EXPECT_EQ(ProfitLosses(stopped.seq().m_trades.all()), ProfitLosses(whole.seq().m_trades.all()));
  EXPECT_EQ(stopped.takenByOrder(), whole.takenByOrder());
  EXPECT_EQ(ProfitLosses(whole.seq().m_trades.all()), (std::vector<double>{100, 300, 400, 500, 600, 200}));
}

TEST(TradeListModel, WriteBackChecksTheDates) {
  const auto sameSecond = [](std::vector<Trade> t) {
    for (Trade& x : t) x.m_exitDate = x.m_entryDate = Day(3, 12);
    return t;
  };
  struct Case {
    const char* name;
    std::vector<Trade> trades;
    int code;
    int usable;
  };
  std::vector<Trade> oneEntryMissing = sameSecond({Dated(1, 2), Dated(2, 2)});
  oneEntryMissing[1].m_entryDate = OleDate::null();
  std::vector<Trade> oneSecondApart = {Dated(1, 2), Dated(2, 2)};
  oneSecondApart[0].m_exitDate = Day(3, 12);
  oneSecondApart[1].m_exitDate = Day(3, 12, 0, 1);
  for (Trade& t : oneSecondApart) t.m_entryDate = OleDate::null();
  std::vector<Trade> thirdUndated = {Dated(1, 2), Dated(2, 3), Dated(3, 4), Dated(4, 5)};
  thirdUndated[2].m_exitDate = OleDate::null();
  std::vector<Trade> heldFromEarlier = sameSecond({Dated(1, 2), Dated(2, 2)});
  heldFromEarlier[0].m_entryDate = Day(2, 12);
  const Case cases[] = {
      {"empty", {}, 1, 0},
      {"all dates in one second", sameSecond({Dated(1, 2), Dated(2, 2), Dated(3, 2)}), 1, 0},
      {"one entry missing", oneEntryMissing, 1, 0},
      {"exits one second apart", oneSecondApart, 0, 1},
      {"third trade without exit", thirdUndated, 4, 0},
      {"exits in one second, an entry a day earlier", heldFromEarlier, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written w;
    ModelOf(c.trades).WriteBack(w.system);
    EXPECT_EQ(w.seq().m_tradeCount, static_cast<int>(c.trades.size()));
    EXPECT_EQ(w.seq().m_dateProblem, c.code);
    EXPECT_EQ(w.seq().m_hasDates, c.usable);
    if (c.usable) {
      for (const Trade& t : w.seq().m_trades) EXPECT_TRUE(t.m_entryDate.isValid());
    }
  }
}

TEST(TradeListModel, WriteBackAddsTheColumnsOfTheFieldsPresent) {
  using Code = TradeColumnCode;
  const auto plain = [] {
    std::vector<Trade> t(3);
    for (Trade& x : t) {
      x.m_direction = 1;
      x.m_size = 2;
    }
    return t;
  };
  std::vector<Trade> direction = plain();
  direction[2].m_direction = -1;
  std::vector<Trade> size = plain();
  size[1].m_size = 3;
  std::vector<Trade> factor = plain();
  factor[0].m_conversionFactor = 2;
  std::vector<Trade> zeroFactor = plain();
  zeroFactor[0].m_conversionFactor = 0;
  std::vector<Trade> several = plain();
  several[0].m_exitDate = several[1].m_exitDate = several[2].m_exitDate = Day(2);
  several[1].m_entryDate = Day(1);
  several[2].m_hasProfitLoss = 1;
  several[0].m_symbol = "ES";
  several[1].m_tradeType = kTradeCostFee;
  several[2].m_hasAtr = 1;
  several[0].m_hasRisk = 1;
  several[1].m_hasEntryPrice = several[1].m_hasExitPrice = several[1].m_hasStopPrice = 1;
  struct Case {
    const char* name;
    std::vector<Trade> trades;
    std::vector<std::int32_t> before, after;
  } cases[] = {
      {"same direction and size", plain(), {}, {}},
      {"a direction differs", direction, {}, {5}},
      {"a size differs", size, {}, {8}},
      {"factor 2", factor, {}, {12}},
      {"factor 0 reads as 1", zeroFactor, {}, {}},
      {"every field", several, {}, {0, 1, 2, 3, 4, 6, 7, 10, 11, 13}},
      {"columns present stay where they are", several, {6, 9, 2}, {6, 9, 2, 0, 1, 3, 4, 7, 10, 11, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Written w;
    for (const std::int32_t code : c.before) AddColumnCode(w.system.DataSource().format, static_cast<Code>(code));
    ModelOf(c.trades).WriteBack(w.system);
    const TradeFileFormat& f = w.system.DataSource().format;
    EXPECT_EQ(std::vector<std::int32_t>(f.m_columns.begin(), f.m_columns.begin() + f.m_columnCount), c.after);
  }

  Written full;
  full.system.DataSource().format.m_columnCount = TradeFileFormat::kMaxColumns;  // every column skipped
  ModelOf(several).WriteBack(full.system);
  EXPECT_EQ(full.system.DataSource().format.m_columnCount, TradeFileFormat::kMaxColumns);
}

// OK on the list as it was hands back nothing to write: the document's trades, and their file,
// stay as they are. Any edit, however small, is one.
TEST(TradeListModel, AListTakenBackAsItWasDiffersInNothing) {
  const Sequence six = SixTrades();
  EXPECT_FALSE(TradeListModel(six).Differs(six));
  const std::function<void(TradeListModel&)> edits[] = {
      [](TradeListModel& m) { m.RemoveTrade(6); },
      [](TradeListModel& m) { m.AppendTrade(Dated(700, 9)); },
      [](TradeListModel& m) {
        std::vector<Trade> edited(m.trades().begin(), m.trades().end());
        edited[2].m_profitLoss = 301;
        m.TakeBack(edited);
      },
      [](TradeListModel& m) { m.CancelAddition(m.BeginAdd(-1)); },
  };
  for (std::size_t k = 0; k < std::size(edits); ++k) {
    SCOPED_TRACE(k);
    TradeListModel list(six);
    edits[k](list);
    // An addition cancelled leaves the list as it was.
    EXPECT_EQ(list.Differs(six), k != 3);
  }
}
