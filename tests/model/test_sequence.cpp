#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "engine/model/sequence.h"
#include "platform/random.h"
#include "support/streambuilder.h"
#include "support/tradefields.h"

using platform::ArchiveError;
using platform::DateStatus;
using platform::OleDate;

namespace {

std::vector<std::int32_t> orderOf(const Sequence& s) { return s.m_order; }

// A sequence of n regular trades filled the way the trade-file readers fill it. Trade i
// enters on day 40000 + 10 i and exits 2 days later; its symbol names it ("T0", "T1", ...).
Sequence datedSequence(int n) {
  Sequence s;
  s.Resize(0, 0, n);
  for (int i = 0; i < n; ++i) {
    s.SetNextTrade({.profitLoss = 10.0 * (i + 1),
                    .hasProfitLoss = true,
                    .risk = -5.0,
                    .size = 1,
                    .entryPrice = 100,
                    .hasEntryPrice = true,
                    .entryDate = OleDate(40000 + 10.0 * i),
                    .exitPrice = 101,
                    .hasExitPrice = true,
                    .exitDate = OleDate(40002 + 10.0 * i),
                    .direction = 1,
                    .symbol = std::string("T").append(std::to_string(i))});
  }
  s.m_hasDates = 1;
  return s;
}

// datedSequence with every other field of a trade set too, differently for every trade.
Sequence everyFieldSequence(int n) {
  Sequence s = datedSequence(n);
  TradeVector& trades = s.m_trades.Edit();
  for (int i = 0; i < n; ++i) {
    Trade& t = trades[static_cast<std::size_t>(i)];
    t.m_stopPrice = 90.0 + i;
    t.m_hasStopPrice = 1;
    t.m_atr = 1.5 + i;
    t.m_hasAtr = 1;
    t.m_conversionFactor = 1.25 + i;
    t.m_tradeType = i % 4;
    t.m_isFixed = i % 2;
    t.m_memberIndex = i % 3;
    t.m_indexInMember = i;
  }
  return s;
}

Trade tradeExiting(double exit, std::string tag, DateStatus status = DateStatus::Valid) {
  Trade t;
  t.m_exitDate = OleDate(exit, status);
  t.m_entryDate = OleDate(exit - 1, status);
  t.m_symbol = std::move(tag);
  return t;
}

std::vector<std::string> symbols(const Sequence& s) {
  std::vector<std::string> out;
  for (const Trade& t : s.m_trades) out.push_back(t.m_symbol);
  return out;
}

bool isPermutationOfRange(const Sequence& s) {
  std::vector<std::int32_t> sorted = s.m_order;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (sorted[i] != s.m_firstTrade + static_cast<std::int32_t>(i)) return false;
  return true;
}

}  // namespace

// ---- filling --------------------------------------------------------------------------------

TEST(SequenceFill, SetNextTradeBuildsTheNaturalRange) {
  Sequence s;
  s.Resize(0, 0, 3);
  for (int i = 0; i < 3; ++i) s.SetNextTrade({.profitLoss = 1, .hasProfitLoss = true, .size = 1});
  EXPECT_EQ(s.m_firstTrade, 0);
  EXPECT_EQ(s.m_lastTrade, 2);
  EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(s.m_orderLength, 3);

  // A range that ends before the last trade does not take new trades.
  Sequence r;
  r.Resize(0, 0, 4);
  for (int i = 0; i < 3; ++i) r.SetNextTrade({.profitLoss = 1, .hasProfitLoss = true, .size = 1});
  r.SetRange(0, 1);
  r.SetNextTrade({.profitLoss = 1, .hasProfitLoss = true, .size = 1});
  EXPECT_EQ(r.m_lastTrade, 1);
  EXPECT_EQ(orderOf(r), (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(r.m_tradeCount, 4);
}

TEST(SequenceFill, DirectionAndSizeFromTheTradeData) {
  struct Case {
    int size, direction, type;
    int wantSize, wantDirection;
  };
  const Case cases[] = {
      {-3, 0, kTradeRegular, 3, -1},  {4, 0, kTradeRegular, 4, 1},      {0, 0, kTradeRegular, 0, 1},
      {0, 0, kTradeCostFee, 0, 0},    {5, -7, kTradeRegular, 5, -1},    {-2, 3, kTradeRegular, 2, 1},
      {INT_MIN, 0, kTradeRegular, INT_MAX, -1},
  };
  for (const Case& c : cases) {
    Sequence s;
    s.Resize(0, 0, 1);
    s.SetNextTrade({.hasProfitLoss = true,
                    .size = c.size,
                    .direction = c.direction,
                    .symbol = "ES",
                    .atr = 0.5,
                    .conversionFactor = 1.3,
                    .tradeType = c.type});
    const Trade t = s.GetTrade(0);
    EXPECT_EQ(t.m_size, c.wantSize) << c.size;
    EXPECT_EQ(t.m_direction, c.wantDirection) << c.size << " " << c.direction << " " << c.type;
    EXPECT_EQ(t.m_symbol, "ES");
    EXPECT_EQ(t.m_hasAtr, 1);
    EXPECT_EQ(t.m_conversionFactor, 1.3);
  }
}

TEST(SequenceFill, RiskFlagAndFullSequence) {
  Sequence s;
  s.Resize(0, 0, 2);
  s.SetNextTrade({.profitLoss = 5, .hasProfitLoss = true, .risk = -2.5, .size = 1, .direction = 1});
  s.SetNextTrade({.profitLoss = 5, .hasProfitLoss = true, .size = 1, .direction = 1});
  EXPECT_EQ(s.m_trades[0].m_hasRisk, 1);
  EXPECT_EQ(s.m_trades[0].m_risk, -2.5);
  EXPECT_EQ(s.m_trades[1].m_hasRisk, 0);
  // A full sequence only advances its counts.
  s.SetNextTrade({.profitLoss = 99, .hasProfitLoss = true, .risk = 1, .size = 1, .direction = 1});
  EXPECT_EQ(s.m_tradeCount, 3);
  EXPECT_EQ(s.m_riskCount, 3);
  EXPECT_EQ(s.m_capacity, 2);
  EXPECT_EQ(s.m_trades.size(), 2u);
  EXPECT_EQ(s.GetTrade(2).m_profitLoss, 0);  // a default trade
}

TEST(SequenceFill, ResizeKeepsTradesOrderAndRiskAsAsked) {
  Sequence s = datedSequence(3);
  s.SetOrder(3, std::vector<std::int32_t>{2, 0, 1}.data(), 0, 2);

  Sequence grown = s;
  grown.Resize(1, 0, 5);
  EXPECT_EQ(grown.m_capacity, 5);
  EXPECT_EQ(grown.m_tradeCount, 3);
  EXPECT_EQ(grown.m_riskCount, 0);
  EXPECT_EQ(grown.m_trades[1].m_symbol, "T1");
  EXPECT_EQ(grown.m_trades[1].m_hasRisk, 0);
  EXPECT_EQ(grown.m_trades[1].m_risk, 0);
  EXPECT_EQ(orderOf(grown), (std::vector<std::int32_t>{2, 0, 1}));
  EXPECT_EQ(grown.m_hasDates, 1);

  Sequence withRisk = s;
  withRisk.Resize(1, 1, 5);
  EXPECT_EQ(withRisk.m_riskCount, 3);
  EXPECT_EQ(withRisk.m_trades[2].m_risk, -5.0);
  EXPECT_EQ(withRisk.m_trades[2].m_hasRisk, 1);

  Sequence riskOnly = s;
  riskOnly.Resize(0, 1, 4);
  EXPECT_EQ(riskOnly.m_tradeCount, 0);
  EXPECT_EQ(riskOnly.m_lastTrade, -1);
  EXPECT_EQ(riskOnly.m_orderLength, 0);
  EXPECT_EQ(riskOnly.m_hasDates, 0);
  EXPECT_EQ(riskOnly.m_trades[0].m_symbol, "");
  EXPECT_EQ(riskOnly.m_trades[0].m_risk, -5.0);

  Sequence emptied = s;
  emptied.Resize(1, 1, 0);
  EXPECT_TRUE(emptied.m_trades.empty());
  EXPECT_TRUE(emptied.m_order.empty());
  EXPECT_EQ(emptied.m_lastTrade, -1);
  EXPECT_EQ(emptied.m_capacity, 0);
}

// A reader's slots are made as it fills them; the sequence it leaves is the one made slots
// filled the same way give, whatever was kept, with risk values beyond the trades or odd ones,
// when the reader brings more trades than it reserved slots for, and when the trades kept have
// room where they stand and stay there.
TEST(SequenceFill, SlotsReservedForReadingEndAsMadeSlots) {
  Sequence start = everyFieldSequence(4);
  start.SetOrder(4, std::vector<std::int32_t>{3, 1, 0, 2}.data(), 0, 3);
  Sequence longRisk = datedSequence(2);
  longRisk.Resize(1, 1, 5);
  // Risk values read for trades not yet read.
  for (int i = 2; i < 5; ++i) {
    longRisk.m_trades.Edit()[static_cast<std::size_t>(i)].m_risk = -7.0 - i;
    longRisk.m_trades.Edit()[static_cast<std::size_t>(i)].m_hasRisk = 1;
  }
  longRisk.m_riskCount = 5;
  // Risk fields a reader's slot never holds: a value without its flag, a -0, a value past the count.
  Sequence oddRisk = everyFieldSequence(4);
  oddRisk.m_trades.Edit()[0].m_hasRisk = 0;
  oddRisk.m_trades.Edit()[1].m_risk = -0.0;
  oddRisk.m_trades.Edit()[1].m_hasRisk = 0;
  oddRisk.m_riskCount = 2;
  for (const Sequence& before : {start, longRisk, oddRisk, Sequence()}) {
    for (int keep = 0; keep < 4; ++keep) {
      for (int added : {0, 3, 9}) {
        const int slots = 6;
        Sequence made = before, reserved = before;
        made.Resize(keep & 1, keep >> 1, slots);
        reserved.ReserveForReading(keep & 1, keep >> 1, slots);
        // The same with room for the slots where the trades stand: they are kept there.
        Sequence roomy = before, madeRoomy = before;
        for (Sequence* s : {&roomy, &madeRoomy}) s->m_trades.Edit().reserve(64);
        const Trade* const stood = roomy.m_trades.data();
        roomy.ReserveForReading(keep & 1, keep >> 1, slots);
        madeRoomy.Resize(keep & 1, keep >> 1, slots);
        if (keep & 1) {
          EXPECT_EQ(roomy.m_trades.data(), stood);
        }
        for (Sequence* s : {&made, &reserved, &roomy, &madeRoomy})
          for (int i = 0; i < added; ++i)
            s->SetNextTrade({.profitLoss = 3.0 * i,
                             .hasProfitLoss = true,
                             .risk = -2.0 * i,
                             .size = i,
                             .entryPrice = 50.0 + i,
                             .hasEntryPrice = true,
                             .entryDate = OleDate(41000 + i),
                             .exitPrice = 51.0 + i,
                             .hasExitPrice = true,
                             .exitDate = OleDate(41001 + i),
                             .direction = i % 2 ? 1 : -1,
                             .symbol = std::string("R").append(std::to_string(i)),
                             .atr = 0.5 * i});
        for (Sequence* s : {&made, &madeRoomy}) {
          s->m_capacity = std::max(s->m_tradeCount, s->m_riskCount);
          s->m_trades.Edit().resize(static_cast<std::size_t>(s->m_capacity));
        }
        reserved.FinishReading();
        roomy.FinishReading();
        for (const Sequence* read : {&reserved, &roomy, &madeRoomy}) {
          const std::string what = std::string(read == &roomy ? "in place, " : read == &madeRoomy ? "made in place, " : "") +
                                   "keep " + std::to_string(keep) + ", added " + std::to_string(added);
          ASSERT_EQ(read->m_capacity, made.m_capacity) << what;
          ASSERT_EQ(read->m_trades.size(), made.m_trades.size()) << what;
          EXPECT_EQ(read->m_tradeCount, made.m_tradeCount) << what;
          EXPECT_EQ(read->m_riskCount, made.m_riskCount) << what;
          EXPECT_EQ(orderOf(*read), orderOf(made)) << what;
          for (std::size_t i = 0; i < made.m_trades.size(); ++i)
            EXPECT_EQ(testsupport::TradeFields(read->m_trades[i]), testsupport::TradeFields(made.m_trades[i]))
                << what << ", slot " << i;
        }
      }
    }
  }
}

TEST(SequenceFill, AssignmentCopiesDeeplyAndEmptiesFromAnEmptySequence) {
  Sequence s = datedSequence(4);
  s.m_randomized = 1;
  Sequence copy;
  copy = s;
  copy.m_trades.Edit()[0].m_symbol = "changed";
  EXPECT_EQ(s.m_trades[0].m_symbol, "T0");
  EXPECT_EQ(copy.m_randomized, 1);
  EXPECT_EQ(orderOf(copy), orderOf(s));

  Sequence& self = copy;
  copy = self;
  EXPECT_EQ(copy.m_tradeCount, 4);

  Sequence empty;
  empty.Resize(0, 0, 0);  // last index -1
  copy = empty;
  EXPECT_EQ(copy.m_tradeCount, 0);
  EXPECT_EQ(copy.m_lastTrade, 0);
  EXPECT_EQ(copy.m_hasDates, 0);
  EXPECT_TRUE(copy.m_trades.empty());
}

TEST(SequenceFill, EveryChangeOfTheTradesGivesTheSlotsANewRevision) {
  // What an equity pass keeps between passes stands while the revision does.
  Sequence s = datedSequence(6);
  std::uint64_t seen = s.m_trades.Revision();
  const auto changed = [&] {
    const std::uint64_t now = s.m_trades.Revision();
    const bool differs = now != seen;
    seen = now;
    return differs;
  };
  double sum = s.GetTrade(1).m_profitLoss + s.m_trades[2].m_profitLoss;
  for (const Trade& t : s.m_trades) sum += t.m_risk;
  s.SetRange(1, 4);
  EXPECT_NE(sum, 0);
  EXPECT_FALSE(changed()) << "reading, or a new range";

  const std::pair<const char*, std::function<void()>> changes[] = {
      {"an edited record", [&] { s.m_trades.Edit()[0].m_profitLoss = 5; }},
      {"an added trade", [&] { s.AddTrade(tradeExiting(40100, "new")); }},
      {"a deleted trade", [&] { s.DeleteTrade(2); }},
      {"the trades sorted", [&] { s.SortByExitDate(); }},
      {"more slots", [&] { s.Resize(1, 1, 9); }},
      {"another sequence's trades", [&] { s = datedSequence(3); }},
  };
  for (const auto& [name, change] : changes) {
    change();
    EXPECT_TRUE(changed()) << name;
  }

  Sequence copy(s);
  EXPECT_NE(copy.m_trades.Revision(), s.m_trades.Revision());
  const std::uint64_t copied = copy.m_trades.Revision();
  Sequence moved(std::move(copy));
  EXPECT_NE(moved.m_trades.Revision(), copied);
  EXPECT_NE(copy.m_trades.Revision(), copied);
  EXPECT_FALSE(changed()) << "copies change the copies only";
}

TEST(SequenceFill, AccessorsOutsideTheTradesGiveDefaults) {
  platform::setLocalClock([] { return 45000.25; });
  Sequence s = datedSequence(2);
  s.m_trades.Edit()[1].m_hasEntryPrice = 0;
  s.m_trades.Edit()[0].m_conversionFactor = 2;
  EXPECT_EQ(s.GetConvertedEntryPrice(0), 200);
  EXPECT_EQ(s.GetConvertedExitPrice(0), 202);
  EXPECT_EQ(s.GetConvertedEntryPrice(1), 0);
  for (int i : {-1, 2, 1000}) {
    EXPECT_EQ(s.GetTrade(i).m_symbol, "");
    EXPECT_EQ(s.GetExitDate(i).value(), 45000.25);
    EXPECT_EQ(s.GetEntryDate(i).value(), 45000.25);
    EXPECT_EQ(s.GetConvertedExitPrice(i), 0);
    EXPECT_EQ(s.GetSymbol(i), "");
  }
  EXPECT_EQ(s.GetExitDate(1).value(), 40012);
  platform::setLocalClock({});
}

TEST(SequenceAccess, TradeTypeNameByIndexWithRegularOutsideTheSlots) {
  Sequence s = datedSequence(4);
  s.m_trades.Edit()[1].m_tradeType = kTradeCostFee;
  s.m_trades.Edit()[2].m_tradeType = kTradeAmountAddWithdraw;
  s.m_trades.Edit()[3].m_tradeType = kTradePercentAddWithdraw;
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "Regular"}, {1, "Cost/Fee"}, {2, "Amt-Add/With"}, {3, "Per-Add/With"}, {-1, "Regular"}, {4, "Regular"}};
  for (const auto& [i, name] : cases) EXPECT_EQ(std::string(s.GetTradeTypeName(i)), name) << i;
  EXPECT_STREQ(Sequence().GetTradeTypeName(0), "Regular");
}

// ---- editing --------------------------------------------------------------------------------

TEST(SequenceEdit, DeleteBeforeTheRangeShiftsEverything) {
  Sequence s = datedSequence(8);
  s.SetRange(3, 6);
  s.SetOrder(4, std::vector<std::int32_t>{5, 3, 6, 4}.data(), 3, 6);
  s.DeleteTrade(1);
  EXPECT_EQ(s.m_firstTrade, 2);
  EXPECT_EQ(s.m_lastTrade, 5);
  EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{4, 2, 5, 3}));
  EXPECT_EQ(s.m_tradeCount, 7);
  EXPECT_EQ(s.m_capacity, 7);
  EXPECT_EQ(s.m_trades[0].m_symbol, "T1");
}

TEST(SequenceEdit, DeleteInsideTheRangeRemovesItsPosition) {
  Sequence s = datedSequence(8);
  s.SetOrder(4, std::vector<std::int32_t>{5, 3, 6, 4}.data(), 3, 6);
  s.DeleteTrade(5);  // trade index 4
  EXPECT_EQ(s.m_firstTrade, 3);
  EXPECT_EQ(s.m_lastTrade, 5);
  EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{4, 3, 5}));
  EXPECT_EQ(s.m_orderLength, 3);

  // After the range, and numbers that name no slot, leave the range alone.
  s.DeleteTrade(7);
  EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{4, 3, 5}));
  EXPECT_EQ(s.m_capacity, 6);
  for (int n : {0, -3, 7, 100}) s.DeleteTrade(n);
  EXPECT_EQ(s.m_capacity, 6);
  EXPECT_EQ(s.m_tradeCount, 6);
}

TEST(SequenceEdit, DeletingSeveralTradesKeepsEveryFieldOfTheOthers) {
  // The trades before the first deleted one stay in their slots; they must keep their short
  // symbols too (a string moved onto itself comes out empty).
  struct Case {
    const char* name;
    std::vector<int> marked;
    bool resampled;  // a resampled order takes the one-by-one road
  } cases[] = {
      {"a later trade", {9}, false},
      {"the first trade", {0}, false},
      {"the last trade", {11}, false},
      {"scattered trades", {2, 3, 8}, false},
      {"a later trade after resampling", {9}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = everyFieldSequence(12);
    if (c.resampled) s.SetOrder(12, std::vector<std::int32_t>{0, 1, 2, 2, 4, 5, 6, 7, 8, 9, 1, 11}.data(), 0, 11);
    std::vector<char> marks(12, 0);
    for (int i : c.marked) marks[static_cast<std::size_t>(i)] = 1;
    std::vector<Trade> expected;
    for (std::size_t i = 0; i < marks.size(); ++i)
      if (!marks[i]) expected.push_back(s.m_trades[i]);

    s.DeleteTrades(marks);
    EXPECT_EQ(testsupport::TradeFields(s.m_trades), testsupport::TradeFields(expected));
  }
}

TEST(SequenceEdit, DeleteRecountsTheRiskValues) {
  Sequence s = datedSequence(4);
  s.m_trades.Edit()[2].m_hasRisk = 0;
  s.m_trades.Edit()[3].m_risk = 0;
  s.DeleteTrade(1);
  EXPECT_EQ(s.m_riskCount, 1);  // only the old trade 1, now at index 0, carries a risk
}

TEST(SequenceEdit, DeleteAfterResamplingKeepsOrderAndPositionsInStep) {
  Sequence s = datedSequence(5);
  s.SetOrder(5, std::vector<std::int32_t>{0, 1, 2, 1, 0}.data(), 0, 4);  // 3 and 4 drawn out
  s.DeleteTrade(4);
  EXPECT_EQ(s.m_orderLength, 4);
  EXPECT_EQ(s.m_order.size(), 4u);
}

TEST(SequenceEdit, SetRangeKeepsTheRandomisedOrderOfRemainingTrades) {
  Sequence s = datedSequence(8);
  s.SetOrder(4, std::vector<std::int32_t>{4, 2, 5, 3}.data(), 2, 5);
  struct Case {
    int first, last;
    std::vector<std::int32_t> want;
  };
  const Case cases[] = {
      {0, 4, {0, 1, 4, 2, 3}},
      {3, 7, {4, 5, 3, 6, 7}},
      {0, 7, {0, 1, 4, 2, 5, 3, 6, 7}},
      {6, 7, {6, 7}},
      {4, 3, {}},
  };
  for (const Case& c : cases) {
    Sequence r = s;
    r.SetRange(c.first, c.last);
    EXPECT_EQ(orderOf(r), c.want) << c.first << ".." << c.last;
    EXPECT_EQ(r.m_orderLength, static_cast<int>(c.want.size()));
    EXPECT_EQ(r.m_firstTrade, c.first);
    EXPECT_EQ(r.m_lastTrade, c.last);
  }
}

// A range outside the trades (the toolbar's 0..0 on an empty list gave -1..-1 and an order of
// one trade that does not exist) is refused and leaves range and order as they were.
TEST(SequenceEdit, SetRangeOutsideTheTradesChangesNothing) {
  Sequence empty;
  EXPECT_FALSE(empty.SetRange(-1, -1));
  EXPECT_EQ(empty.m_orderLength, 0);
  EXPECT_TRUE(empty.m_order.empty());
  EXPECT_TRUE(empty.SetRange(0, -1));  // the empty range stays allowed

  const Sequence s = datedSequence(8);
  const std::pair<int, int> refused[] = {{-1, 3}, {2, 8}, {-5, -2}, {8, 9}};
  for (const auto& [first, last] : refused) {
    Sequence r = s;
    EXPECT_FALSE(r.SetRange(first, last)) << first << ".." << last;
    EXPECT_EQ(orderOf(r), orderOf(s));
    EXPECT_EQ(r.m_firstTrade, s.m_firstTrade);
    EXPECT_EQ(r.m_lastTrade, s.m_lastTrade);
  }
}

TEST(SequenceEdit, SetRangeAfterResamplingHasExactlyItsPositions) {
  Sequence s = datedSequence(10);
  // Positions 8 and 9 were drawn from the first eight: trades 8 and 9 are gone, 3 and 5 twice.
  s.SetOrder(10, std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 3, 5}.data(), 0, 9);
  Sequence shorter = s;
  shorter.SetRange(0, 8);
  EXPECT_EQ(orderOf(shorter), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 3}));
  Sequence tail = s;
  tail.SetRange(8, 9);
  EXPECT_EQ(orderOf(tail), (std::vector<std::int32_t>{8, 9}));
}

// The trade array after every AddTrade equals appending the trade and stable-sorting all slots.
TEST(SequenceEdit, AddTradeFilesTradesLikeAStableSort) {
  std::mt19937 gen(2024);
  std::uniform_int_distribution<int> day(0, 40);  // many equal exit dates
  Sequence s;
  std::vector<Trade> reference;
  for (int i = 0; i < 400; ++i) {
    Trade t = tradeExiting(41000 + day(gen) * 0.5, std::string("A").append(std::to_string(i)));
    s.AddTrade(t);
    reference.push_back(t);
    std::stable_sort(reference.begin(), reference.end(), CompareTradesByExitDate);
    ASSERT_EQ(s.m_trades.size(), reference.size());
    for (std::size_t k = 0; k < reference.size(); ++k) ASSERT_EQ(s.m_trades[k].m_symbol, reference[k].m_symbol) << i;
  }
  EXPECT_EQ(s.m_hasDates, 1);
  EXPECT_EQ(s.m_tradeCount, 400);
  EXPECT_EQ(s.m_capacity, 400);
  EXPECT_EQ(s.m_lastTrade, 399);
  EXPECT_TRUE(isPermutationOfRange(s));
}

// Adding many trades at once ends exactly where adding them one by one does.
TEST(SequenceEdit, AddTradesMatchesAddingOneByOne) {
  std::mt19937 gen(99);
  for (int round = 0; round < 200; ++round) {
    const int n = static_cast<int>(gen() % 12);
    Sequence start = datedSequence(n);
    for (int i = 0; i < n; ++i) start.m_trades.Edit()[i].m_exitDate = OleDate(40002 + 5.0 * (i / 2));  // equal pairs
    if (n > 0 && round % 3 != 0) {
      const int first = static_cast<int>(gen() % n);
      const int last = first + static_cast<int>(gen() % (n - first));
      start.SetRange(first, last);  // ends before the last trade or at it
    }
    if (round % 7 == 0) start.m_hasDates = 0;
    std::vector<Trade> batch;
    const int k = 1 + static_cast<int>(gen() % 20);
    for (int i = 0; i < k; ++i) {
      const bool undated = round % 5 == 0 && gen() % 6 == 0;
      batch.push_back(tradeExiting(40000 + 2.5 * static_cast<double>(gen() % 14),
                                   std::string("N").append(std::to_string(i)),
                                   undated ? DateStatus::Null : DateStatus::Valid));
    }
    Sequence one = start, all = start;
    for (const Trade& t : batch) one.AddTrade(t);
    all.AddTrades(batch);
    ASSERT_EQ(symbols(all), symbols(one)) << "round " << round;
    ASSERT_EQ(all.m_order, one.m_order) << "round " << round;
    ASSERT_EQ(all.m_firstTrade, one.m_firstTrade);
    ASSERT_EQ(all.m_lastTrade, one.m_lastTrade) << "round " << round;
    ASSERT_EQ(all.m_orderLength, one.m_orderLength);
    ASSERT_EQ(all.m_tradeCount, one.m_tradeCount);
    ASSERT_EQ(all.m_riskCount, one.m_riskCount);
    ASSERT_EQ(all.m_capacity, one.m_capacity);
    ASSERT_EQ(all.m_hasDates, one.m_hasDates);
  }
}

// The filing order names the trades in the places AddTrades gives them in an emptied sequence:
// lists in order, shuffled, with equal dates, and with undated trades first, in the middle or none.
TEST(SequenceEdit, FilingOrderIsWhereAddTradesFilesEachTrade) {
  std::mt19937 gen(7);
  for (int round = 0; round < 300; ++round) {
    const int n = static_cast<int>(gen() % 16);
    std::vector<Trade> list;
    for (int i = 0; i < n; ++i) {
      const double exit = round % 4 == 0 ? 40000 + i : 40000 + 1.5 * static_cast<double>(gen() % 6);
      const bool undated = round % 3 == 0 && gen() % 5 == 0;
      list.push_back(tradeExiting(exit, std::string("T").append(std::to_string(i)),
                                  undated ? DateStatus::Null : DateStatus::Valid));
    }
    Sequence added;
    added.Resize(0, 0, 0);
    added.AddTrades(list);
    const std::vector<std::int32_t> at = Sequence::FilingOrder(list.data(), n);
    std::vector<std::string> filed;
    for (const std::int32_t i : at) filed.push_back(list[static_cast<std::size_t>(i)].m_symbol.str());
    ASSERT_EQ(filed, symbols(added)) << "round " << round;
  }
}

TEST(SequenceEdit, AddTradeExtendsTheRangeOnlyWhenItShould) {
  // A new (never emptied) sequence takes its first added trade into the range.
  Sequence fresh;
  fresh.AddTrade(tradeExiting(100, "a"));
  EXPECT_EQ(fresh.m_firstTrade, 0);
  EXPECT_EQ(fresh.m_lastTrade, 0);
  EXPECT_EQ(orderOf(fresh), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(fresh.m_hasDates, 1);

  Sequence s = datedSequence(6);  // exits 40002, 40012, ..., 40052
  s.SetRange(1, 3);
  // Inside the range: the range grows and takes the new index; the order is not remapped.
  Sequence inside = s;
  inside.AddTrade(tradeExiting(40022, "in"));
  EXPECT_EQ(inside.m_lastTrade, 4);
  EXPECT_EQ(orderOf(inside), (std::vector<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(inside.m_trades[3].m_symbol, "in");  // behind T2, which exits at the same time

  Sequence after = s;
  after.AddTrade(tradeExiting(40100, "late"));
  EXPECT_EQ(after.m_lastTrade, 3);
  EXPECT_EQ(after.m_trades[6].m_symbol, "late");

  // Without dates the trade is appended and the range follows only when it reached the end.
  Sequence undated = datedSequence(3);
  undated.AddTrade(tradeExiting(0, "nodate", DateStatus::Null));
  EXPECT_EQ(undated.m_hasDates, 0);
  EXPECT_EQ(undated.m_lastTrade, 3);
  EXPECT_EQ(undated.m_trades[3].m_symbol, "nodate");
  EXPECT_EQ(orderOf(undated), (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST(SequenceEdit, AppendToAnEmptySequenceKeepsTheOthersRange) {
  Sequence member = datedSequence(4);
  for (auto& t : member.m_trades.Edit()) t.m_memberIndex = 2;
  member.SetRange(1, 2);
  member.m_randomized = 1;
  Sequence combined;
  combined.Append(member);
  EXPECT_EQ(combined.m_firstTrade, 1);
  EXPECT_EQ(combined.m_lastTrade, 2);
  EXPECT_EQ(combined.m_hasDates, 1);
  EXPECT_EQ(combined.m_randomized, 1);
  EXPECT_EQ(orderOf(combined), (std::vector<std::int32_t>{1, 2}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(combined.m_trades[i].m_indexInMember, i);
    EXPECT_EQ(combined.m_trades[i].m_memberIndex, 2);
  }
  EXPECT_EQ(combined.m_capacity, 4);
  EXPECT_EQ(combined.m_riskCount, 4);
}

TEST(SequenceEdit, AppendMergesByDateAndCarriesTheRangeByIdentity) {
  Sequence a = datedSequence(4);  // exits 40002 .. 40032
  Sequence b;
  b.Resize(0, 0, 3);
  for (int i = 0; i < 3; ++i)
    b.SetNextTrade({.profitLoss = 1,
                    .hasProfitLoss = true,
                    .size = 1,
                    .entryDate = OleDate(40004 + 10.0 * i),
                    .exitDate = OleDate(40005 + 10.0 * i),
                    .direction = 1,
                    .symbol = std::string("B").append(std::to_string(i))});
  b.m_hasDates = 1;
  for (auto& t : b.m_trades.Edit()) t.m_memberIndex = 1;
  Sequence combined;
  combined.Append(a);
  combined.SetRange(1, 3);
  b.SetRange(0, 1);
  combined.Append(b);
  EXPECT_EQ(symbols(combined), (std::vector<std::string>{"T0", "B0", "T1", "B1", "T2", "B2", "T3"}));
  // First: T1 (own) or B0 (other), whichever comes first; last: T3 or B1, whichever comes last.
  EXPECT_EQ(combined.m_firstTrade, 1);
  EXPECT_EQ(combined.m_lastTrade, 6);
  EXPECT_EQ(orderOf(combined), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(combined.m_tradeCount, 7);

  Sequence empty;
  combined.Append(empty);  // no trade array: nothing changes
  EXPECT_EQ(combined.m_tradeCount, 7);
}

TEST(SequenceEdit, SortByExitDatePutsUndatedTradesLastAndComparesOldDatesInTime) {
  Sequence s;
  s.Resize(0, 0, 5);
  s.m_trades = {tradeExiting(0, "null1", DateStatus::Null), tradeExiting(-1.75, "1899-12-29 18:00"),
                tradeExiting(5, "bad", DateStatus::Invalid), tradeExiting(-1.25, "1899-12-29 06:00"),
                tradeExiting(0, "null2", DateStatus::Null)};
  s.SetOrder(2, std::vector<std::int32_t>{1, 0}.data(), 0, 1);
  s.SortByExitDate();
  EXPECT_EQ(symbols(s),
            (std::vector<std::string>{"1899-12-29 06:00", "1899-12-29 18:00", "null1", "bad", "null2"}));
  EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{1, 0}));
}

// ---- randomising ----------------------------------------------------------------------------

namespace {

// The fixed-trade restore as a plain search from position 0 for every fixed trade.
void restoreBySearch(const Sequence& s, std::vector<std::int32_t>& order) {
  for (int p = 0; p < static_cast<int>(order.size()); ++p) {
    const int t = s.m_firstTrade + p;
    if (t >= s.m_capacity || !s.m_trades[t].m_isFixed) continue;
    auto it = std::find(order.begin(), order.end(), t);
    if (it == order.end()) {
      order[p] = t;
      continue;
    }
    *it = order[p];
    order[p] = t;
  }
}

}  // namespace

TEST(SequenceRandomize, RestoreFixedTradesMatchesThePlainSearch) {
  std::mt19937 gen(7);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + static_cast<int>(gen() % 60);
    Sequence s = datedSequence(n + 4);
    const int first = static_cast<int>(gen() % 3);
    s.SetRange(first, first + n - 1);
    for (auto& t : s.m_trades.Edit()) t.m_isFixed = gen() % 4 == 0;
    std::vector<std::int32_t> order = s.m_order;
    std::shuffle(order.begin(), order.end(), gen);
    if (round % 2)  // repeats and gaps, as the predicting randomisation leaves them
      for (auto& v : order)
        if (gen() % 3 == 0) v = order[gen() % order.size()];
    s.SetOrder(n, order.data(), first, first + n - 1);
    restoreBySearch(s, order);
    s.RestoreFixedTrades();
    ASSERT_EQ(s.m_order, order) << "round " << round;
  }
}

TEST(SequenceRandomize, FixedTradesKeepTheirPositionsInBothModes) {
  Sequence s = datedSequence(30);
  s.SetRange(2, 25);
  for (int t : {2, 9, 24, 25}) s.m_trades.Edit()[t].m_isFixed = 1;
  platform::RandomSource rng(99);
  for (int mode : {0, 1}) {
    for (int i = 0; i < 50; ++i) {
      s.Randomize(mode, 12, rng);
      for (int t : {2, 9, 24, 25}) ASSERT_EQ(s.m_order[t - 2], t) << "mode " << mode;
      if (mode == 0) {
        ASSERT_TRUE(isPermutationOfRange(s));
      }
    }
  }
  EXPECT_EQ(s.m_randomized, 1);
}

TEST(SequenceRandomize, PredictingLeavesTheOrderAloneOutsideItsLimits) {
  struct Case {
    int length, count;
  };
  for (Case c : {Case{6, 0}, Case{6, -2}, Case{6, 6}, Case{6, 9}, Case{1, 1}, Case{1, 0}}) {
    Sequence s = datedSequence(c.length);
    s.SetOrder(c.length, std::vector<std::int32_t>{5, 4, 3, 2, 1, 0}.data() + (6 - c.length), 0, c.length - 1);
    const auto before = s.m_order;
    platform::RandomSource rng(1);
    s.Randomize(1, c.count, rng);
    EXPECT_EQ(s.m_order, before) << c.length << " " << c.count;
    EXPECT_EQ(s.m_randomized, 1);
  }
}

TEST(SequenceRandomize, PredictingDrawsOnlyFromTheKeptPositions) {
  Sequence s = datedSequence(10);
  platform::RandomSource rng(5);
  std::vector<int> seen(10, 0);
  for (int i = 0; i < 200; ++i) {
    Sequence r = s;
    r.Randomize(1, 4, rng);
    for (int p = 0; p < 6; ++p) ASSERT_EQ(r.m_order[p], p);
    for (int p = 6; p < 10; ++p) {
      ASSERT_LT(r.m_order[p], 6);
      ++seen[r.m_order[p]];
    }
  }
  for (int v = 0; v < 6; ++v) EXPECT_GT(seen[v], 0) << v;
}

TEST(SequenceRandomize, PredictingDrawsTradesOnlyAndLeavesOtherRecordsWhereTheyStand) {
  // Twelve records: nine trades with a cost (2), a withdrawal (8) and a percent flow (10) among
  // them. The last three trades (7, 9, 11) are drawn from the six trades before them; the
  // records that are not trades stay where they stand, once each, in the history and in the
  // predicted part alike.
  Sequence s = datedSequence(12);
  const std::vector<std::pair<int, int>> records = {
      {2, kTradeCostFee}, {8, kTradeAmountAddWithdraw}, {10, kTradePercentAddWithdraw}};
  for (const auto& [t, type] : records) s.m_trades.Edit()[t].m_tradeType = type;
  const std::vector<int> history = {0, 1, 3, 4, 5, 6};
  platform::RandomSource rng(11);
  std::vector<int> seen(12, 0);
  for (int i = 0; i < 300; ++i) {
    Sequence r = s;
    r.Randomize(1, 3, rng);
    for (int p = 0; p < 7; ++p) ASSERT_EQ(r.m_order[p], p);
    for (const auto& [t, type] : records) ASSERT_EQ(std::count(r.m_order.begin(), r.m_order.end(), t), 1) << t;
    EXPECT_EQ(r.m_order[8], 8);
    EXPECT_EQ(r.m_order[10], 10);
    for (int p : {7, 9, 11}) {
      ASSERT_NE(std::find(history.begin(), history.end(), r.m_order[p]), history.end()) << r.m_order[p];
      ++seen[r.m_order[p]];
    }
  }
  for (int t : history) EXPECT_GT(seen[t], 0) << t;
  // A count of every trade leaves nothing to draw from.
  Sequence all = s;
  all.Randomize(1, 9, rng);
  EXPECT_EQ(all.m_order, s.m_order);
}

TEST(SequenceRandomize, ShufflesRepeatWithTheSeedAndDifferAcrossSeeds) {
  Sequence base = datedSequence(50);
  Sequence a = base, b = base, c = base;
  platform::RandomSource ra(123), rb(123), rc(124);
  a.Randomize(0, 0, ra);
  b.Randomize(0, 0, rb);
  c.Randomize(0, 0, rc);
  EXPECT_EQ(a.m_order, b.m_order);
  EXPECT_NE(a.m_order, c.m_order);
  EXPECT_NE(a.m_order, base.m_order);

  Sequence empty;
  empty.Randomize(0, 0, ra);  // nothing to shuffle
  EXPECT_TRUE(empty.m_order.empty());
  EXPECT_EQ(empty.m_randomized, 1);
}

// Chi-square bounds: the 99.9% points of the chi-square distribution (NIST/SEMATECH
// e-Handbook of Statistical Methods, table 1.3.6.7.4): 20.515 for 5 and 27.877 for 9 degrees of
// freedom. The sources are seeded, so the outcome is fixed.
TEST(SequenceRandomize, ShuffleGivesEveryPermutationOfThreeEqually) {
  Sequence base = datedSequence(3);
  platform::RandomSource rng(31337);
  std::map<std::vector<std::int32_t>, int> counts;
  const int runs = 60000;
  for (int i = 0; i < runs; ++i) {
    Sequence s = base;
    s.Randomize(0, 0, rng);
    ++counts[s.m_order];
  }
  ASSERT_EQ(counts.size(), 6u);
  const double expected = runs / 6.0;
  double chi = 0;
  for (const auto& [order, n] : counts) chi += (n - expected) * (n - expected) / expected;
  EXPECT_LT(chi, 20.515);
}

TEST(SequenceRandomize, ShuffleSendsATradeToEveryPositionEqually) {
  Sequence s = datedSequence(10);
  platform::RandomSource rng(4242);
  std::vector<int> counts(10, 0);
  const int runs = 50000;
  for (int i = 0; i < runs; ++i) {
    s.ShuffleOrder(rng);  // successive shuffles of one order, as Monte Carlo iterations do
    ++counts[std::find(s.m_order.begin(), s.m_order.end(), 0) - s.m_order.begin()];
  }
  const double expected = runs / 10.0;
  double chi = 0;
  for (int n : counts) chi += (n - expected) * (n - expected) / expected;
  EXPECT_LT(chi, 27.877);
}

// Every seeded Monte Carlo figure depends on which swaps a shuffle makes: those of the
// Fisher-Yates shuffle from the end with Lemire's draws, their rare rejections included, on the
// standard 64-bit Mersenne twister. A million entries make about a hundred draws whose product
// falls below its bound (the draws made together then go one at a time), and short orders end
// in draws that are not a whole batch. The generator is left where the draws one at a time
// leave it.
TEST(SequenceRandomize, ShuffleMakesTheStandardDrawsAndSwaps) {
  const auto reference = [](std::vector<std::int32_t>& entries, std::mt19937_64& rng) {
    for (std::size_t i = entries.size(); i > 1; --i) {
      const auto bound = static_cast<std::uint32_t>(i);
      std::uint64_t m = (rng() >> 32) * bound;
      if (static_cast<std::uint32_t>(m) < bound) {
        const std::uint32_t threshold = static_cast<std::uint32_t>(-bound) % bound;
        while (static_cast<std::uint32_t>(m) < threshold) m = (rng() >> 32) * bound;
      }
      std::swap(entries[i - 1], entries[m >> 32]);
    }
  };
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{17}, std::size_t{37}, std::size_t{1000000}}) {
    for (const std::uint64_t seed : {std::uint64_t{5}, std::uint64_t{20240611}}) {
      std::vector<std::int32_t> expected(count);
      std::iota(expected.begin(), expected.end(), 0);
      std::vector<std::int32_t> shuffled = expected;
      std::mt19937_64 standard(seed);
      platform::RandomSource rng(seed);
      for (int round = 0; round < 2; ++round) {  // the second from where the first left the generator
        reference(expected, standard);
        Sequence::ShuffleEntries(shuffled.data(), shuffled.size(), rng);
        ASSERT_EQ(shuffled, expected) << count << " entries, seed " << seed << ", round " << round;
      }
      EXPECT_EQ(rng.next(), standard()) << count << " entries, seed " << seed;
    }
  }
}

// ---- dates and events -----------------------------------------------------------------------

TEST(SequenceDates, EventsWithoutDatesRunEntryExitByPosition) {
  Sequence s = datedSequence(3);
  s.m_hasDates = 0;
  std::vector<TradeEvent> events;
  s.BuildEvents(events);
  ASSERT_EQ(events.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(events[i].m_position, i / 2);
    EXPECT_EQ(events[i].m_kind, i % 2);
    EXPECT_EQ(events[i].m_date, 0);
  }
}

TEST(SequenceDates, EventsAreDatedFromTheNaturalTradeAndExitsComeFirstAtEqualTimes) {
  Sequence s;
  s.Resize(0, 0, 3);
  // Trade 1 enters exactly when trade 0 exits; trade 2 is open across both.
  const double entries[] = {10, 12, 11}, exits[] = {12, 15, 16};
  for (int i = 0; i < 3; ++i)
    s.SetNextTrade({.profitLoss = 1,
                    .hasProfitLoss = true,
                    .size = 1,
                    .entryDate = OleDate(entries[i]),
                    .exitDate = OleDate(exits[i]),
                    .direction = 1});
  s.m_hasDates = 1;
  s.SetOrder(3, std::vector<std::int32_t>{2, 0, 1}.data(), 0, 2);  // the order does not move the calendar
  std::vector<TradeEvent> events;
  s.BuildEvents(events);
  std::vector<std::pair<int, int>> got;
  for (const auto& e : events) got.emplace_back(e.m_position, e.m_kind);
  const std::vector<std::pair<int, int>> want = {{0, 0}, {2, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 1}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(events[2].m_date, 12);
}

TEST(SequenceDates, EquityDatesStartAtTheEarliestEntry) {
  Sequence s = datedSequence(3);
  s.m_trades.Edit()[2].m_entryDate = OleDate(39990);  // enters before the others
  std::vector<OleDate> points;
  s.GetEquityDates(points);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[0].value(), 39990);
  EXPECT_EQ(points[1].value(), 40002);
  EXPECT_EQ(points[3].value(), 40022);

  // One trade entered and exited at the same instant: the curve starts an hour earlier.
  Sequence one;
  one.Resize(0, 0, 1);
  one.SetNextTrade({.profitLoss = 1,
                    .hasProfitLoss = true,
                    .size = 1,
                    .entryDate = OleDate(44000.5),
                    .exitDate = OleDate(44000.5),
                    .direction = 1});
  one.m_hasDates = 1;
  one.GetEquityDates(points);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_TRUE(points[0].isValid());
  EXPECT_DOUBLE_EQ(points[0].value(), 44000.5 - 1.0 / 24);

  s.m_hasDates = 0;
  s.GetEquityDates(points);
  ASSERT_EQ(points.size(), 4u);
  for (const auto& p : points) EXPECT_TRUE(p.isNull());
}

TEST(SequenceDates, EarliestEntryCoversAllTradesAndRiskCountFollowsPositions) {
  Sequence s = datedSequence(5);
  s.SetRange(2, 4);
  EXPECT_EQ(s.GetEarliestEntryDate().value(), 40000);
  for (auto& t : s.m_trades.Edit()) t.m_entryDate = OleDate::null();
  EXPECT_EQ(s.GetEarliestEntryDate(), OleDate::fromCivil(9999, 1, 31));
  s.m_hasDates = 0;
  EXPECT_EQ(s.GetEarliestEntryDate().status(), DateStatus::Invalid);

  s.SetOrder(3, std::vector<std::int32_t>{4, 2, 3}.data(), 2, 4);
  for (auto& t : s.m_trades.Edit()) t.m_hasRisk = 0;
  EXPECT_EQ(s.GetRiskTradeCount(), 0);
  s.m_trades.Edit()[4].m_hasRisk = 1;  // at position 0
  EXPECT_EQ(s.GetRiskTradeCount(), 1);
  s.m_trades.Edit()[2].m_hasRisk = 1;  // at position 1
  EXPECT_EQ(s.GetRiskTradeCount(), 2);
}

// ---- saved form -----------------------------------------------------------------------------

namespace {

// The 332-byte statistics record that old documents carry ahead of the sequence.
std::vector<std::uint8_t> legacyPerfStats() { return std::vector<std::uint8_t>(332, 0xAB); }

StreamBuilder legacy20000() {
  StreamBuilder b;
  b.raw(legacyPerfStats());
  b.i32(2).i32(2).i32(2).i32(2);  // trades, risks, slots, positions
  b.i32(77);                      // ignored
  b.i32(0).i32(1).i32(1);         // first, last, randomised
  b.str("old name");
  b.f64(50.0).i32(1).i32(3).i32(1);  // point value, P/L source, default size, P/L and risk in percent
  b.i32(1).i32(0).f64(0).f64(0);
  b.i32(0).i32(0).f64(0).f64(0);
  for (int i = 0; i < 2; ++i)
    b.f64(100.0 * (i + 1)).f64(-20).f64(10).f64(11).f64(9).i32(2).i32(-1).i32(1).i32(1).i32(1).i32(1).i32(1);
  return b;
}

StreamBuilder legacy10000(bool withPerfStatsAndTrades) {
  StreamBuilder b;
  if (withPerfStatsAndTrades) b.raw(legacyPerfStats());
  b.i32(3).i32(3).i32(3).i32(2);  // trades, risks, slots, positions
  b.i32(2);                       // K
  b.i32(1).i32(2).i32(0);         // first, last, randomised
  b.str8("x");
  b.i32(2).i32(0).f64(0).f64(0);
  b.i32(1).i32(0).f64(0).f64(0);
  b.f64(1).f64(2);                      // K doubles
  b.i32(0).i32(0).i32(0).i32(0);        // trade count + 1 values
  if (withPerfStatsAndTrades)
    for (int i = 0; i < 3; ++i) b.f64(-10.0 * i).f64(i == 1 ? 0 : 4);
  return b;
}

StreamBuilder current(int version, std::int32_t count, std::int32_t risk, std::int32_t slots, std::int32_t first,
                      std::int32_t last, const std::vector<std::int32_t>& order, bool declaredLength = true,
                      std::int32_t length = 0) {
  StreamBuilder b;
  b.i32(count).i32(risk).i32(slots).i32(declaredLength ? static_cast<std::int32_t>(order.size()) : length);
  b.i32(first).i32(last).i32(1).i32(1);
  if (version >= 30301) b.i32(4);
  for (auto v : order) b.i32(v);
  return b;
}

}  // namespace

TEST(SequenceSavedForm, StoresTheCurrentFormAndReadsItBack) {
  Sequence s = datedSequence(5);
  s.SetOrder(3, std::vector<std::int32_t>{3, 1, 2}.data(), 1, 3);
  s.m_randomized = 1;
  s.m_dateProblem = 4;
  auto out = platform::Archive::forStoring(35000);
  s.Serialize(out);
  const auto golden = StreamBuilder().i32(5).i32(5).i32(5).i32(3).i32(1).i32(3).i32(1).i32(1).i32(4).i32(3).i32(1).i32(2);
  EXPECT_EQ(out.bytes(), golden.bytes());

  Sequence back;
  auto in = platform::Archive::forLoading(out.bytes(), 35000);
  back.Serialize(in);
  EXPECT_EQ(in.remaining(), 0u);
  EXPECT_EQ(in.version(), 35000);
  EXPECT_EQ(back.m_tradeCount, 5);
  // The trades come from the data-source file: until then no slot is held, but the count of
  // slots the document names is kept and stored back.
  EXPECT_EQ(back.m_capacity, 0);
  EXPECT_EQ(back.m_trades.size(), 0u);
  EXPECT_EQ(back.m_namedSlots, 5);
  EXPECT_EQ(back.GetTrade(0).m_symbol, "");
  auto again = platform::Archive::forStoring(35000);
  back.Serialize(again);
  EXPECT_EQ(again.bytes(), golden.bytes());
  EXPECT_EQ(orderOf(back), (std::vector<std::int32_t>{3, 1, 2}));
  EXPECT_EQ(back.m_firstTrade, 1);
  EXPECT_EQ(back.m_lastTrade, 3);
  EXPECT_EQ(back.m_randomized, 1);
  EXPECT_EQ(back.m_hasDates, 1);
  EXPECT_EQ(back.m_dateProblem, 4);
}

TEST(SequenceSavedForm, CurrentFormsNameTheSlotsByTheLargestCountWithoutMakingThem) {
  struct Case {
    int version;
    std::int32_t count, risk, slots;
    int wantSlots, wantDateProblem;
  };
  const Case cases[] = {
      {35000, 6, 2, 3, 6, 4},   // fewer slots than trades: one per trade
      {30301, 2, 7, 3, 7, 4},
      {30300, 1, 1, 1, 3, 0},   // the older form counts positions too and has no date-problem field
      {30000, 0, 0, 0, 3, 0},
  };
  for (const Case& c : cases) {
    auto b = current(c.version, c.count, c.risk, c.slots, 0, 2, {2, 0, 1});
    Sequence s;
    auto ar = b.loader(c.version);
    s.Serialize(ar);
    EXPECT_EQ(s.m_namedSlots, c.wantSlots) << c.version;
    EXPECT_EQ(s.m_capacity, 0);
    EXPECT_TRUE(s.m_trades.empty());
    EXPECT_EQ(s.m_dateProblem, c.wantDateProblem);
    EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{2, 0, 1}));
    EXPECT_EQ(ar.remaining(), 0u);
  }
}

TEST(SequenceSavedForm, ReadsTheVersion20000Form) {
  Sequence s;
  auto ar = legacy20000().loader(20000);
  s.Serialize(ar);
  EXPECT_EQ(ar.remaining(), 0u);
  EXPECT_EQ(ar.version(), 20000);
  EXPECT_EQ(s.m_tradeCount, 2);
  EXPECT_EQ(s.m_capacity, 2);
  EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(s.m_lastTrade, 1);
  EXPECT_EQ(s.m_randomized, 1);
  EXPECT_EQ(s.m_hasDates, 0);
  EXPECT_EQ(s.m_legacyPointValue, 50.0);
  EXPECT_EQ(s.m_legacyProfitLossSource, 1);
  EXPECT_EQ(s.m_legacyDefaultSize, 3);
  EXPECT_EQ(s.m_legacyPlRiskInPercent, 1);
  EXPECT_EQ(s.m_trades[1].m_profitLoss, 200);
  EXPECT_EQ(s.m_trades[1].m_stopPrice, 9);
  EXPECT_EQ(s.m_trades[1].m_size, 2);
  EXPECT_EQ(s.m_trades[1].m_direction, -1);
}

TEST(SequenceSavedForm, ReadsTheVersion10000FormAndOtherOldVersions) {
  Sequence s;
  auto ar = legacy10000(true).loader(10000);
  s.Serialize(ar);
  EXPECT_EQ(ar.remaining(), 0u);
  EXPECT_EQ(s.m_tradeCount, 3);
  EXPECT_EQ(s.m_firstTrade, 1);
  EXPECT_EQ(s.m_lastTrade, 2);
  EXPECT_EQ(orderOf(s), (std::vector<std::int32_t>{2, 1}));
  EXPECT_EQ(s.m_trades[2].m_profitLoss, -20);
  EXPECT_EQ(s.m_trades[1].m_hasRisk, 0);
  EXPECT_EQ(s.m_trades[2].m_hasRisk, 1);
  EXPECT_EQ(s.m_legacyPointValue, 0);

  // Neither 10000 nor 20000: no statistics record ahead and no trades behind.
  Sequence other;
  auto ar2 = legacy10000(false).loader(15000);
  other.Serialize(ar2);
  EXPECT_EQ(ar2.remaining(), 0u);
  EXPECT_EQ(other.m_namedSlots, 3);
  EXPECT_EQ(other.m_capacity, 0);
  EXPECT_EQ(other.GetTrade(2).m_profitLoss, 0);
  EXPECT_EQ(orderOf(other), (std::vector<std::int32_t>{2, 1}));
}

// Every proper prefix of every form fails with ArchiveError and leaves the sequence as it was.
TEST(SequenceSavedForm, TruncatedRecordsFailCleanly) {
  const std::pair<StreamBuilder, int> forms[] = {
      {current(35000, 4, 4, 4, 1, 3, {3, 1, 2}), 35000},
      {current(30300, 4, 4, 4, 1, 3, {3, 1, 2}), 30300},
      {legacy20000(), 20000},
      {legacy10000(true), 10000},
      {legacy10000(false), 12000},
  };
  for (const auto& [builder, version] : forms) {
    const auto& bytes = builder.bytes();
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      Sequence s = datedSequence(2);
      auto ar = platform::Archive::forLoading(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut), version);
      EXPECT_THROW(s.Serialize(ar), ArchiveError) << version << " cut at " << cut;
      ASSERT_EQ(s.m_tradeCount, 2);
      ASSERT_EQ(s.m_trades[1].m_symbol, "T1");
      ASSERT_EQ(ar.version(), version);
    }
  }
}

TEST(SequenceSavedForm, OrdersThatDoNotFitTheTradesAreRejected) {
  struct Case {
    const char* what;
    StreamBuilder stream;
  };
  const Case cases[] = {
      {"order longer than the trades", current(35000, 2, 2, 2, 0, 2, {0, 1, 2})},
      {"range past the trades", current(35000, 3, 3, 3, 1, 3, {1, 2, 3})},
      {"negative first trade", current(35000, 3, 3, 3, -1, 1, {-1, 0, 1})},
      {"range backwards", current(35000, 5, 5, 5, 3, 1, {1, 2})},
      {"entry outside the range", current(35000, 5, 5, 5, 1, 3, {1, 4, 2})},
      {"negative entry", current(35000, 5, 5, 5, 0, 2, {0, -7, 2})},
      {"negative trade count", current(35000, -1, 0, 0, 0, -1, {})},
      {"negative order length", current(35000, 3, 3, 3, 0, 2, {}, false, -2)},
      {"order length beyond the bytes", current(35000, 3, 3, 3, 0, 2, {0, 1}, false, 0x7FFFFFFF)},
      {"trade slots beyond any document", current(35000, Sequence::kMaxTradeCount + 1, 0, 0, 0, -1, {})},
  };
  for (const Case& c : cases) {
    Sequence s;
    auto ar = c.stream.loader(35000);
    EXPECT_THROW(s.Serialize(ar), ArchiveError) << c.what;
    EXPECT_EQ(s.m_capacity, 0) << c.what;
  }

  // Old forms: huge counts are checked against the bytes before anything is allocated.
  StreamBuilder hugeTrades;
  hugeTrades.raw(legacyPerfStats()).i32(0x7FFFFFF0).i32(0).i32(0x7FFFFFF0).i32(0).i32(0).i32(0).i32(-1).i32(0).str("");
  hugeTrades.f64(0).i32(0).i32(0).i32(0);
  Sequence s;
  auto ar = hugeTrades.loader(20000);
  EXPECT_THROW(s.Serialize(ar), ArchiveError);
  StreamBuilder hugeBlock;
  hugeBlock.i32(1).i32(1).i32(1).i32(0).i32(0x40000000).i32(0).i32(-1).i32(0).str("");
  auto ar2 = hugeBlock.loader(12000);
  EXPECT_THROW(s.Serialize(ar2), ArchiveError);
}

TEST(SequenceSavedForm, AnEmptySequenceRoundTrips) {
  for (bool emptied : {false, true}) {
    Sequence s;
    if (emptied) s.Resize(0, 0, 0);
    auto out = platform::Archive::forStoring(35000);
    s.Serialize(out);
    Sequence back;
    auto in = platform::Archive::forLoading(out.bytes(), 35000);
    back.Serialize(in);
    EXPECT_EQ(back.m_lastTrade, emptied ? -1 : 0);
    EXPECT_EQ(back.m_orderLength, 0);
    EXPECT_TRUE(back.m_trades.empty());
  }
}
