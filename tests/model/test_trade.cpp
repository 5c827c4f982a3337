/*
 * Checks the Trade record: its defaults, its comparison, its loading from older stream versions,
 * and the storage behind its symbol. The serialisation tests build a byte stream by hand, load a
 * trade from it and look at how many bytes remain. The symbol tests push texts through copies,
 * moves and assignments, because short and long texts are held differently and long ones can be
 * shared between trades.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/model/trade.h"
#include "support/streambuilder.h"

using platform::DateStatus;
using platform::OleDate;

TEST(Trade, DefaultsAndTypeNames) {
  Trade t;
  EXPECT_TRUE(t.m_entryDate.isNull());
  EXPECT_TRUE(t.m_exitDate.isNull());
  EXPECT_EQ(t.m_conversionFactor, 1.0);
  EXPECT_STREQ(t.GetTypeName(), "Regular");
  // Codes outside 0 to 3 fall back to "Regular".
  const std::pair<int, const char*> names[] = {
      {0, "Regular"}, {1, "Cost/Fee"}, {2, "Amt-Add/With"}, {3, "Per-Add/With"}, {7, "Regular"}, {-1, "Regular"}};
  for (auto [type, name] : names) EXPECT_STREQ(Trade::TypeName(type), name);
}

// Profit and loss may differ by less than a cent: 100.009 equals 100, 100.01 does not. Entry
// prices get no such margin, as 1e-15 already counts. The fixed flag and the member positions are
// ignored, and symbols are compared with regard to case.
TEST(Trade, IsEqualTolerances) {
  Trade a;
  a.m_profitLoss = 100;
  a.m_symbol = "ES";
  Trade b = a;
  b.m_profitLoss = 100.009;
  EXPECT_EQ(a.IsEqual(b), 1);
  b.m_profitLoss = 100.01;
  EXPECT_EQ(a.IsEqual(b), 0);

  b = a;
  b.m_isFixed = 1;
  b.m_memberIndex = 3;
  b.m_indexInMember = 9;
  EXPECT_EQ(a.IsEqual(b), 1);
  b.m_symbol = "es";
  EXPECT_EQ(a.IsEqual(b), 0);

  b = a;
  // Two invalid dates are not equal, even with the same stored number.
  a.m_entryDate = OleDate(0, DateStatus::Invalid);
  b.m_entryDate = OleDate(0, DateStatus::Invalid);
  EXPECT_EQ(a.IsEqual(b), 0);
  a.m_entryDate = b.m_entryDate = OleDate(45000.5);
  EXPECT_EQ(a.IsEqual(b), 1);
  b.m_entryPrice = 1e-15;
  EXPECT_EQ(a.IsEqual(b), 0);
}

// The loader's number is the stream version and decides the layout: two doubles at 10000, five
// doubles and seven integers at 20000. Nothing may remain, or the next record would start at the
// wrong byte. At 35000 the trade takes nothing, so the 8 bytes stay unread.
TEST(Trade, LegacyForms) {
  {
    Trade t;
    auto ar = StreamBuilder().f64(-250.5).f64(0).loader(10000);
    t.Serialize(ar);
    EXPECT_EQ(t.m_profitLoss, -250.5);
    EXPECT_EQ(t.m_hasProfitLoss, 1);
    EXPECT_EQ(t.m_hasRisk, 0);
    EXPECT_EQ(ar.remaining(), 0u);
  }
  {
    Trade t;
    auto ar = StreamBuilder().f64(10).f64(-5).f64(1).f64(2).f64(0.5).i32(3).i32(-1).i32(1).i32(1).i32(1).i32(1).i32(0)
                  .loader(20000);
    t.Serialize(ar);
    EXPECT_EQ(t.m_stopPrice, 0.5);
    EXPECT_EQ(t.m_size, 3);
    EXPECT_EQ(t.m_direction, -1);
    EXPECT_EQ(t.m_hasStopPrice, 0);
    EXPECT_EQ(ar.remaining(), 0u);
    EXPECT_EQ(ar.version(), 20000);
  }
  {
    Trade t;
    auto ar = StreamBuilder().f64(1).loader(35000);
    t.Serialize(ar);
    EXPECT_EQ(ar.remaining(), 8u);
  }
}

// Symbols of every length a slot holds in place or in a block of its own, with the edges of the
// inline form (7 and 8 bytes), bytes a C string would cut, and text above the ASCII range.
TEST(TradeSymbol, EveryLengthSurvivesCopiesMovesAndAssignmentsBetweenForms) {
  // Texts with a NUL need an explicit length, or the literal would end there. One literal is split
  // before "ck" because a hex escape would otherwise take the c as another digit.
  const std::vector<std::string> texts = {"", "E", "ES", "EURUSD", "1234567", "12345678", std::string("A\0B", 3),
                                          "123456789012345", "1234567890123456", "M\xC3\xBCnchener R\xC3\xBC" "ck",
                                          std::string(300, 'x'), std::string("long\0name with a NUL", 20)};
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    Trade a;
    a.m_symbol = text;
    EXPECT_EQ(a.m_symbol, text);
    EXPECT_EQ(a.GetSymbol(), text);
    EXPECT_EQ(a.m_symbol.empty(), text.empty());
    const Trade copy = a;
    EXPECT_EQ(copy.GetSymbol(), text);
    // Goes through every pair of texts, so assignment crosses between the short and long forms in
    // both directions.
    for (const std::string& other : texts) {
      Trade b;
      b.m_symbol = other;
      b = a;
      EXPECT_EQ(b.GetSymbol(), text);
      b.m_symbol = other;  // the copy lets go of a's text, which stays
      EXPECT_EQ(b.GetSymbol(), other);
      EXPECT_EQ(a.GetSymbol(), text);
    }
    Trade moved = std::move(a);
    EXPECT_EQ(moved.GetSymbol(), text);
    EXPECT_TRUE(a.m_symbol.empty());
    Trade target;
    target.m_symbol = "12345678901";
    target = std::move(moved);
    EXPECT_EQ(target.GetSymbol(), text);
    const Trade& self = target;
    target = self;
    EXPECT_EQ(target.GetSymbol(), text);
    target.m_symbol = target.m_symbol.view();  // assigned from its own text
    EXPECT_EQ(target.GetSymbol(), text);
    // The source points into the target's own storage, so it must be read before that storage is
    // released. "EURUSD" becomes "USD".
    target.m_symbol = std::string_view(target.m_symbol).substr(text.size() / 2);
    EXPECT_EQ(target.GetSymbol(), text.substr(text.size() / 2));
  }

  // Ordering must match std::string: by bytes, past any NUL, with bytes above ASCII last.
  std::vector<Symbol> sorted;
  for (const std::string& text : texts) sorted.emplace_back(text);
  std::vector<std::string> expected = texts;
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(sorted.size(), expected.size());
  for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i], expected[i]) << i;
}

// A reader sets the same long name trade after trade: they share one copy of it, which outlives
// whichever trade lets go of it first.
TEST(TradeSymbol, ARepeatedLongNameIsHeldOnce) {
  std::string line = "Daimler Truck";
  Trade first, second, other;
  first.m_symbol = line;
  line = "Daimler Truck";  // a new line's bytes, equal text
  second.m_symbol = line;
  other.m_symbol = "Deutsche Bank";
  // Equal addresses prove sharing, where equal text would not.
  EXPECT_EQ(first.m_symbol.view().data(), second.m_symbol.view().data());
  EXPECT_NE(first.m_symbol.view().data(), other.m_symbol.view().data());
  // The first trade drops the shared text while the second still uses it.
  first.m_symbol = "ES";
  first = Trade();
  EXPECT_EQ(second.GetSymbol(), "Daimler Truck");
  EXPECT_EQ(other.GetSymbol(), "Deutsche Bank");
}
