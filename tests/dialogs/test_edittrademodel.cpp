// The rules of "Edit/Add Trade": showing and saving a trade, stepping with wrap-around, adding,
// and reading the number fields.
#include <gtest/gtest.h>

#include <limits>

#include "dialogs/edittrademodel.h"

namespace {

using platform::OleDate;
// The two locales swap their separators: 1,234.5 in the first is 1.234,5 in the second. A mix-up
// therefore shows up as a wrong number.
constexpr platform::LCID kEnUS = 0x0409;
constexpr platform::LCID kDeDE = 0x0407;

// Builds a trade with its optional values present, each with its m_has flag set, so that a test
// can take away just the one it is about. The conversion factor keeps the default of Trade.
Trade Full(double pl) {
  Trade t;
  t.m_profitLoss = pl;
  t.m_hasProfitLoss = 1;
  t.m_risk = -250;
  t.m_hasRisk = 1;
  t.m_entryPrice = 100;
  t.m_hasEntryPrice = 1;
  t.m_exitPrice = 101.25;
  t.m_hasExitPrice = 1;
  t.m_stopPrice = 99.5;
  t.m_hasStopPrice = 1;
  t.m_atr = 1.75;
  t.m_hasAtr = 1;
  t.m_size = 3;
  t.m_direction = -1;
  t.m_symbol = "ES";
  t.m_tradeType = kTradeCostFee;
  t.m_entryDate = OleDate::fromCivil(2024, 3, 4, 9, 30, 15);
  t.m_exitDate = OleDate::fromCivil(2024, 3, 5, 16, 0, 0);
  return t;
}

// Replaces the process-wide clock for as long as the object lives. The destructor puts an empty
// function back, so the fixed time does not leak into later tests; keep it in a named local for
// the whole test.
class FixedClock {
 public:
  FixedClock() { platform::setLocalClock([] { return OleDate::fromCivil(2024, 6, 1, 12, 0, 0).value(); }); }
  ~FixedClock() { platform::setLocalClock({}); }
};

}  // namespace

TEST(EditTradeModel, ShowsTheTradeInTheLocaleWithTheConversionFactor) {
  Trade t = Full(1234.5);
  // Prices and ATR are shown multiplied by the factor, so 101.25 appears as 202.5000. Profit and
  // risk are not scaled: 1234.5 stays 1,234.50.
  t.m_conversionFactor = 2;
  EditTradeModel m({{t}, 1, kEnUS});
  const EditTradeFields& f = m.m_fields;
  EXPECT_EQ(f.tradeNumber, 1);
  EXPECT_EQ(f.profitLoss, "1,234.50");
  EXPECT_EQ(f.risk, "-250.00");
  EXPECT_EQ(f.entryPrice, "200.0000");
  EXPECT_EQ(f.exitPrice, "202.5000");
  EXPECT_EQ(f.stopPrice, "199.0000");
  EXPECT_EQ(f.atr, "3.500000");
  EXPECT_EQ(f.factor, "2.000000");
  EXPECT_EQ(f.size, 3);
  EXPECT_EQ(f.directionIndex, 2);
  EXPECT_EQ(f.tradeType, kTradeCostFee);
  EXPECT_EQ(f.entryChecked, 1);
  EXPECT_EQ(f.entryDate, t.m_entryDate);
  // Both controls receive the full date and time; saving later takes the day from one and the time
  // of day from the other.
  EXPECT_EQ(f.entryTime, t.m_entryDate);

  // Typing a price stores it in the trade's own currency.
  m.m_fields.entryPrice = "300";
  // Saving divides by the factor again: 300 / 2 = 150.
  m.OnSave();
  EXPECT_DOUBLE_EQ(m.trades()[0].m_entryPrice, 150);
}

TEST(EditTradeModel, SteppingWrapsAndLeavesUntouchedTradesAsTheyWere) {
  Trade a = Full(10), b = Full(-20.25), c = Full(30);
  // A factor of 0.7 sends the prices through a multiplication, four-decimal text and a division.
  // The text can be off by 0.00005, which becomes about 0.00007 after dividing by 0.7, hence the
  // 1e-4 tolerance below.
  b.m_conversionFactor = 0.7;
  b.m_direction = 1;
  // The missing risk and the null entry date must still be missing after the saves that stepping
  // causes, not turn into a zero or a real date.
  c.m_hasRisk = 0;
  c.m_risk = 0;
  c.m_entryDate = OleDate::null();
  EditTradeModel m({{a, b, c}, 3, kDeDE});
  m.OnNext();
  EXPECT_EQ(m.current(), 1);
  m.OnPrevious();
  EXPECT_EQ(m.current(), 3);
  // Six steps forward are two rounds of the three trades and three steps back are one more, so all
  // of them are shown and saved repeatedly.
  for (int i = 0; i < 6; ++i) m.OnNext();
  for (int i = 0; i < 3; ++i) m.OnPrevious();
  const std::vector<Trade> in = {a, b, c};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Trade& t = m.trades()[i];
    EXPECT_DOUBLE_EQ(t.m_profitLoss, in[i].m_profitLoss);
    EXPECT_NEAR(t.m_entryPrice, in[i].m_entryPrice, 1e-4);
    EXPECT_NEAR(t.m_exitPrice, in[i].m_exitPrice, 1e-4);
    EXPECT_NEAR(t.m_stopPrice, in[i].m_stopPrice, 1e-4);
    EXPECT_NEAR(t.m_atr, in[i].m_atr, 1e-4);
    EXPECT_DOUBLE_EQ(t.m_conversionFactor, in[i].m_conversionFactor);
    EXPECT_EQ(t.m_hasRisk, in[i].m_hasRisk);
    EXPECT_EQ(t.m_direction, in[i].m_direction);
    EXPECT_EQ(t.m_entryDate, in[i].m_entryDate);
    EXPECT_EQ(t.m_exitDate, in[i].m_exitDate);
    EXPECT_EQ(t.m_symbol, in[i].m_symbol);
    EXPECT_EQ(t.m_tradeType, in[i].m_tradeType);
  }

  // With a single trade both directions lead back to it. The edit is still saved before the fields
  // are reloaded, so 7 survives.
  EditTradeModel one({{a}, 1, kEnUS});
  one.m_fields.size = 7;
  one.OnNext();
  EXPECT_EQ(one.current(), 1);
  EXPECT_EQ(one.trades()[0].m_size, 7);
  EXPECT_EQ(one.m_fields.size, 7);
  one.OnPrevious();
  EXPECT_EQ(one.current(), 1);
}

TEST(EditTradeModel, SavesTheControlValues) {
  EditTradeModel m({{Full(1)}, 1, kEnUS});
  EditTradeFields& f = m.m_fields;
  // Parentheses mean a negative amount. Empty or unreadable text stores 0 and clears the flag, an
  // ATR of 0 also counts as absent, and an unreadable factor becomes 0.
  f.profitLoss = "(1,234.50)";
  f.risk = "";
  f.stopPrice = "n/a";
  f.atr = "0";
  f.factor = "abc";
  f.symbol = "  'ES' ";
  f.size = -5;
  f.directionIndex = 0;
  f.tradeType = kTradePercentAddWithdraw;
  // Unchecking the entry date stores a null date even though the date field still holds one.
  f.entryChecked = 0;
  f.exitDate = OleDate::fromCivil(2024, 4, 1, 0, 0, 0);
  // The day of this value, in 1999, is ignored; just 15:45:30 is combined with the exit date.
  f.exitTime = OleDate::fromCivil(1999, 1, 1, 15, 45, 30);
  m.OnSave();
  const Trade& t = m.trades()[0];
  EXPECT_DOUBLE_EQ(t.m_profitLoss, -1234.5);
  EXPECT_EQ(t.m_hasProfitLoss, 1);
  EXPECT_EQ(t.m_risk, 0);
  EXPECT_EQ(t.m_hasRisk, 0);
  EXPECT_EQ(t.m_stopPrice, 0);
  EXPECT_EQ(t.m_hasStopPrice, 0);
  EXPECT_EQ(t.m_hasAtr, 0);
  EXPECT_EQ(t.m_conversionFactor, 0);
  EXPECT_EQ(t.m_symbol, "ES");
  EXPECT_EQ(t.m_size, 5);
  EXPECT_EQ(t.m_direction, 0);
  EXPECT_EQ(t.m_tradeType, kTradePercentAddWithdraw);
  EXPECT_TRUE(t.m_entryDate.isNull());
  EXPECT_EQ(t.m_exitDate, OleDate::fromCivil(2024, 4, 1, 15, 45, 30));

  f.symbol = "E\"S\"";
  // Sizes are stored without their sign, but the magnitude of the smallest 32-bit integer is one
  // more than the largest can hold, so it is limited to the maximum.
  f.size = std::numeric_limits<std::int32_t>::min();
  m.OnSave();
  EXPECT_EQ(m.trades()[0].m_symbol, "ES");
  EXPECT_EQ(m.trades()[0].m_size, std::numeric_limits<std::int32_t>::max());
}

TEST(EditTradeModel, GeneratedWithdrawalsAreShownButNeverChanged) {
  Trade w = Full(-500);
  // This flag locks the trade: its values are displayed, but OnSave leaves it alone whatever the
  // fields contain.
  w.m_isFixed = 1;
  EditTradeModel m({{w}, 1, kEnUS});
  EXPECT_EQ(m.m_fields.profitLoss, "-500.00");
  m.m_fields.profitLoss = std::string("7");
  m.m_fields.entryChecked = 0;
  m.OnSave();
  EXPECT_EQ(m.trades()[0].m_profitLoss, -500);
  EXPECT_TRUE(m.trades()[0].m_entryDate.isValid());
}

TEST(EditTradeModel, AddNewSavesTheShownTradeAndShowsATradeDatedNow) {
  FixedClock clock;
  EditTradeModel m({{Full(1), Full(2)}, 1, kEnUS});
  m.m_fields.profitLoss = std::string("5");
  // The shown trade is saved first, then the new one goes to the end of the list, as number 3,
  // although trade 1 was current.
  m.OnAddNew();
  EXPECT_EQ(m.trades()[0].m_profitLoss, 5);
  ASSERT_EQ(m.count(), 3);
  EXPECT_EQ(m.current(), 3);
  const Trade& t = m.trades()[2];
  EXPECT_EQ(t.m_exitDate, OleDate::fromCivil(2024, 6, 1, 12, 0, 0));
  EXPECT_EQ(t.m_entryDate, t.m_exitDate);
  EXPECT_EQ(m.m_fields.tradeNumber, 3);
  EXPECT_EQ(m.m_fields.profitLoss, "");
  EXPECT_EQ(m.m_fields.entryChecked, 1);
  EXPECT_EQ(m.m_fields.factor, "1.000000");
}

TEST(EditTradeModel, ParseNumber) {
  struct Case {
    const char* text;
    platform::LCID lcid;
    bool ok;
    double value;
  } cases[] = {
      {"(1,234.50)", kEnUS, true, -1234.5},
      {"12%", kEnUS, true, 12},
      {" \t\"$1,234.5\" ", kEnUS, true, 1234.5},
      {"-0.25", kEnUS, true, -0.25},
      {"", kEnUS, false, 0},
      {"  ", kEnUS, false, 0},
      {"n/a", kEnUS, false, 0},
      {"$", kEnUS, false, 0},
      {"1.234,5", kDeDE, true, 1234.5},
      {"(12,5 \u20AC)", kDeDE, true, -12.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 99 proves that a failed parse writes 0 itself instead of leaving the caller's
    // value untouched. A percent sign is dropped without dividing, so "12%" gives 12.
    double value = 99;
    EXPECT_EQ(EditTradeModel::ParseNumber(c.text, c.lcid, value), c.ok);
    EXPECT_DOUBLE_EQ(value, c.value);
  }
}
