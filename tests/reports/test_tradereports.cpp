// The equity table, the trade data and the value forms in another locale.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "engine/model/fixedformat.h"
#include "reports/reportfixture.h"
#include "reports/reportvalues.h"

using namespace reporttest;

namespace {

// Fills small documents by hand, runs the equity table and trade data writers over them and
// compares the markup with texts worked out beforehand. The document ms and the output lines
// belong to the fixture, so a test can change a few fields after one run and write again. In the
// markup \h opens the title, \f ends a cell, \n precedes the first row, \e closes the last row (or
// the header when no rows follow) and \s ends the report. The later tests check money, number and
// date texts under several locales, with and without caches.
Trade Described(Trade t, const char* symbol, int type = kTradeRegular) {
  t.m_symbol = symbol;
  t.m_tradeType = type;
  return t;
}

class EquityTable : public ReportTest {
 protected:
  // Two positions in reversed order, with the results a sizing pass would leave.
  void TwoPositions() {
    using calctest::Dated;
    using calctest::PlTrade;
    // With the conversion factor of 2 set below, the entry price of 10.5 and the exit price of
    // 12.5 have to appear as 21.00000 and 25.00000.
    Trade first = Dated(PlTrade(500, 250), Day(2019, 1, 2).value(), Day(2019, 1, 5).value());
    first.m_entryPrice = 10.5;
    first.m_exitPrice = 12.5;
    first.m_hasEntryPrice = first.m_hasExitPrice = 1;
    first.m_conversionFactor = 2;
    calctest::Load(ms, {Described(first, "P\\L"), Described(PlTrade(-30, 1), "", kTradeCostFee)});
    ms.m_info.displayLcid = kEnUS;
    // Row 1 shows stored trade 1, the fee, and row 2 shows stored trade 0.
    ms.m_sequence.m_order = {1, 0};
    Analysis& a = ms.m_analysis;
    a.m_vehicle = 1;
    a.m_tradeInUnits = 1;
    a.m_unitSize = 100;
    a.m_sizingMethod = kSizingFixedUnits;
    ms.WritableCurve().pointCount = 3;
    // The equity, date and drawdown lists start with a point for the opening balance, so position
    // n is found at index n: 10000 - 30 = 9970, then 9970 + 380 = 10350. The lists from sizes on
    // have no such point and start with the first position.
    ms.WritableCurve().equity = {10000, 9970, 10350};
    ms.WritableCurve().equityDates = {Day(2019, 1, 1), Day(2019, 1, 3), Day(2019, 1, 5)};
    ms.WritableCurve().drawdown = {0, 30, 0};
    ms.WritableCurve().drawdownPct = {0, 0.3, 0};
    ms.WritableCurve().sizes = {0, 250};
    ms.WritableCurve().paramUsed = {2, 2};
    ms.WritableCurve().netProfitLoss = {-30, 380};
    ms.WritableCurve().positionMargin = {0, 1250};
  }
};

// Units of 100: 250 shares are written as 2 units and the costs come from those 2 units at
// 100 times the per-share profit.
TEST_F(EquityTable, PositionsInUnitsOfAHundred) {
  TwoPositions();
  // The writer has to replace what the list held; a leftover line would break the comparison.
  lines = {"old"};
  WriteEquityTable(lines, ms);
  // The fee shows -30 / 1 * 100 = -3,000.00 per unit. The second row shows 500 / 250 * 100 =
  // 200.00 per unit; 2 units make 400, and a net result of 380 leaves costs of -20.00.
  EXPECT_EQ(lines,
            (ReportMarkup{
                "\\hEquity Table",
                "\\t\\bTrade\\fSymbol\\fType\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\f"
                "PL/Unit\\fRisk/Unit\\fFix Units\\fUnits\\fCosts\\fPos PL\\fMargin\\fDrawdown\\f"
                "Equity\\f",
                "\\n1\\f     \\fCost/Fee\\f\\f\\f1/3/2019\\f\\f-3,000.00\\fNA\\f2.000\\f0\\f0.00\\f"
                "-30.00\\f0.00\\f30 (0.300)\\f9,970.00\\f",
                "2\\fP\\\\L\\fRegular\\f1/2/2019\\f21.00000\\f1/5/2019\\f25.00000\\f200.00\\fNA\\f"
                "2.000\\f2\\f-20.00\\f380.00\\f1,250.00\\f0 (0.00)\\f10,350.00\\f\\e",
                "\\s"}));
  // The raw line carries the backslash of the symbol doubled, so that it cannot be taken for
  // markup; Cells has to give back the single one.
  EXPECT_EQ(Cells(lines[3]).at(1), "P\\L");
  EXPECT_TRUE(TablesClosed(lines));
}

TEST_F(EquityTable, ColumnWordsAndParameterCells) {
  TwoPositions();
  const struct {
    int vehicle, units, method;
    const char* header;
    const char* param;
  } cases[] = {
      {0, 0, kSizingFixedUnits, "PL/Cntr\\fRisk/Cntr\\fFix Cntr\\fContracts", "2.000"},
      {1, 0, kSizingFixedUnits, "PL/Share\\fRisk/Share\\fFix Share\\fShares", "2.000"},
      {1, 0, kSizingNone, "PL/Share\\fRisk/Share\\f", "NA"},
      {1, 0, kSizingMaxPossible, "PL/Share\\fRisk/Share\\f", "NA"},
  };
  for (const auto& c : cases) {
    ms.m_analysis.m_vehicle = c.vehicle;
    ms.m_analysis.m_tradeInUnits = c.units;
    ms.m_analysis.m_sizingMethod = c.method;
    // Each case rewrites the same document, so the three settings above are the whole difference
    // between the runs.
    WriteEquityTable(lines, ms);
    EXPECT_NE(lines[1].find(c.header), std::string::npos) << lines[1];
    for (int row : {2, 3}) EXPECT_EQ(Cells(lines[row]).at(9), c.param) << c.method;
  }
  // Without trading in units the size is the stored one.
  EXPECT_EQ(Cells(lines[3]).at(10), "250");
}

TEST_F(EquityTable, OneTradeAndNone) {
  TwoPositions();
  ms.m_sequence.m_order = {0};
  ms.m_sequence.m_orderLength = 1;
  // One position needs two curve points, the opening balance and the result.
  ms.WritableCurve().pointCount = 2;
  WriteEquityTable(lines, ms);
  ASSERT_EQ(lines.size(), 4u);
  // A lone row is both first and last, so it has to carry the opening \n and the closing \e.
  EXPECT_EQ(lines[2].rfind("\\n1\\f", 0), 0u);
  EXPECT_EQ(lines[2].substr(lines[2].size() - 4), "\\f\\e");

  // Type names outside the stored trades and of unknown codes read "Regular".
  ms.m_sequence.m_trades.Edit()[1].m_tradeType = 7;
  EXPECT_STREQ(ms.m_sequence.GetTradeTypeName(1), "Regular");
  EXPECT_STREQ(ms.m_sequence.GetTradeTypeName(2), "Regular");
  EXPECT_STREQ(ms.m_sequence.GetTradeTypeName(-1), "Regular");

  // With no rows left to close the table, the \e moves to the end of the header line.
  ms.m_sequence.m_order.clear();
  ms.m_sequence.m_orderLength = 0;
  WriteEquityTable(lines, ms);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "\\f\\e");
  EXPECT_EQ(lines[2], "\\s");
  EXPECT_TRUE(TablesClosed(lines));
}

// ---- Trade data ----------------------------------------------------------------------------------

class TradeData : public ReportTest {};

TEST_F(TradeData, EveryStoredTradeInArrayOrder) {
  using calctest::Dated;
  using calctest::PlTrade;
  // The quarter day added to the exit date is 6:00 AM. The entry date has no fraction and is
  // written without a time.
  Trade first = calctest::WithRisk(
      Dated(PlTrade(100, 3, -1), Day(2019, 1, 2).value(), Day(2019, 1, 5).value() + 0.25), 50);
  // The ATR is multiplied by the conversion factor like the prices, so 1.5 * 0 appears as
  // 0.000000.
  first.m_atr = 1.5;
  first.m_conversionFactor = 0;  // shown as 1, prices multiplied by 0
  first.m_hasEntryPrice = 1;
  first.m_entryPrice = 7;
  // This trade has no symbol, dates or size: the text cells hold a single space and the size reads
  // 0. Its factor of 2 turns 10, 11 and 9 into 20, 22 and 18.
  Trade second;
  second.m_direction = 1;
  second.m_entryPrice = 10;
  second.m_exitPrice = 11;
  second.m_stopPrice = 9;
  second.m_hasEntryPrice = second.m_hasExitPrice = second.m_hasStopPrice = 1;
  second.m_conversionFactor = 2;
  second.m_tradeType = kTradePercentAddWithdraw;
  calctest::Load(ms, {Described(first, "P\\L"), second});
  ms.m_info.displayLcid = kEnUS;
  ms.m_sequence.m_order = {1};  // the range and order do not matter here
  ms.m_sequence.m_orderLength = 1;
  lines = {"old"};
  WriteTradeDataReport(lines, ms);
  EXPECT_EQ(lines,
            (ReportMarkup{
                "\\hTrade Data",
                "\\t\\bSymbol\\fEntry Date\\fEntry Price\\fExit Date\\fExit Price\\fStop Price\\f"
                "Long/Short\\fProfit/Loss\\fRisk\\fSize\\fATR\\fConv Currency\\fType\\f",
                "\\nP\\\\L\\f1/2/2019\\f0.000000\\f1/5/2019 6:00:00 AM\\f0.000000\\f0.000000\\f-1\\f"
                "100.00\\f50.00\\f3\\f0.000000\\f1.000000\\f0\\f",
                " \\f \\f20.00000\\f \\f22.00000\\f18.00000\\f1\\f0.00\\f0.00\\f0\\f0.000000\\f"
                "2.000000\\f3\\f\\e",
                "\\s"}));

  // A fresh sequence has no trades, which leaves the title, a header that closes the table itself,
  // and the end line.
  ms.m_sequence = Sequence();
  WriteTradeDataReport(lines, ms);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 4), "\\f\\e");
  EXPECT_TRUE(TablesClosed(lines));
}

// ---- Value forms -----------------------------------------------------------------------------------

TEST(ReportValueText, GermanSeparatorsInEveryForm) {
  const ReportValueText de(kDeDE);
  EXPECT_EQ(de.Money(1234.5), "1.234,50 \342\202\254");
  EXPECT_EQ(de.Decimal(1234.5), "1.234,50");
  EXPECT_EQ(de.Whole(1234567), "1.234.567");
  EXPECT_EQ(de.Significant(0.125, 4), "0,1250");
  EXPECT_EQ(de.Pct(12.5), "12,50%");
  EXPECT_EQ(de.AbsPct(-12.5), "12,50%");
  // The amount is given as positive and written as a loss. Zero must not pick up a minus sign.
  EXPECT_EQ(de.NegMoney(1500), "-1.500,00 \342\202\254");
  EXPECT_EQ(de.NegMoney(0), "0,00 \342\202\254");
  EXPECT_EQ(de.Span(1.5), "1 days 12 hours");
  EXPECT_EQ(de.Date(Day(2019, 3, 4)), "04.03.2019");
  EXPECT_EQ(de.Date(platform::OleDate::null()), "");
  // 6 March 2019 is a Wednesday and its label is Sunday the 3rd: the week starts on Sunday under
  // the German locale too.
  EXPECT_EQ(WeekLabel(Day(2019, 3, 6), kDeDE), "03.03.2019");

  const ReportValueText us(kEnUS);
  EXPECT_EQ(us.NegMoney(0), "$0.00");
  // Zero of either sign has to give the same text, without the parentheses of a loss.
  EXPECT_EQ(us.NegMoney(-0.0), "$0.00");
  // An amount that is already negative stays a loss and is not turned into a gain.
  EXPECT_EQ(us.NegMoney(-2), "($2.00)");
}

// The texts long columns take from their caches are the texts formatting gives each time: in
// locales with other separators and groupings, numbered out of order, and for values that are
// alike only in part (a zero and a negative zero, a date and the same value without status).
TEST(ReportValueText, CachedTextsAreTheFormattedTexts) {
  // Each run of 18 numbers crosses a change of length, such as 95 to 112 or 99995 to 100012, where
  // digits carry over and a group separator may appear.
  std::vector<int> numbers;
  for (const int from : {0, 95, 995, 99995, 9999995})
    for (int n = from; n <= from + 17; ++n) numbers.push_back(n);
  // Jumps back, a repeat and a negative number show that the text does not depend on the previous
  // call having been one lower.
  for (const int n : {7, 17, 10, 11, 10, -3, 5}) numbers.push_back(n);
  for (const platform::LocaleInfo& locale : platform::LocaleTable::entries()) {
    SCOPED_TRACE(locale.lcid);
    const ReportValueText v(locale.lcid);
    // One object serves the whole list, so a wrong state left by one number would show up in the
    // next.
    SerialNumberText serial(v);
    for (const int n : numbers) ASSERT_EQ(serial(n), v.Whole(n)) << n;
  }

  // Hindi groups digits as 1,00,000, which a cache assuming groups of three would get wrong.
  const LCID hiIN = 0x0439, frFR = 0x040C;
  for (const LCID lcid : {kEnUS, kDeDE, frFR, hiIN}) {
    SCOPED_TRACE(lcid);
    const ReportValueText v(lcid);
    ColumnTextCache money, dates;
    const auto format = [&v](double x) { return v.Money(x); };
    const auto date = [&v](const platform::OleDate& d) { return v.Date(d); };
    // 0.0 and -0.0 compare equal, so a lookup by plain equality could hand out the wrong text.
    // Values also come back after many others have passed through the cache.
    const double values[] = {0.0, -0.0, 12.5, 0.0, 1e9, -12.5, 12.5, 3, 4, 5, 6, 7, 8, 9, 10, 0.0, -0.0, 12.5};
    for (const double x : values) ASSERT_EQ(money(x, format), v.Money(x)) << x;
    // It has the same day value as the first date and differs in status alone.
    const platform::OleDate invalid(Day(2019, 3, 4).value(), platform::DateStatus::Invalid);
    const platform::OleDate days[] = {Day(2019, 3, 4), invalid, platform::OleDate::null(), Day(2019, 3, 4),
                                      platform::OleDate(Day(2019, 3, 4).value() + 0.5)};
    for (const platform::OleDate& d : days) ASSERT_EQ(dates(d, date), v.Date(d));
  }
}

// Fixed placeholders keep their point under a process locale with a decimal comma (where a
// German locale is installed; the machine's C locale otherwise).
TEST(ReportValueText, FixedPlaceholdersIgnoreTheProcessLocale) {
  // Copied into a string, because the next setlocale call may overwrite the text the pointer
  // refers to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // If the locale is not installed, the call changes nothing and the checks run under the present
  // one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(FormatFixed(0.5, 4), "0.5000");
  EXPECT_EQ(FormatFixed(-7.5, 2), "-7.50");
  EXPECT_EQ(FormatFixed(2.675, 2), "2.67");  // the binary value lies below the half
  EXPECT_EQ(FormatFixed(12.6, 0), "13");
  EXPECT_EQ(FormatInt(-1234567), "-1234567");
  // The locale belongs to the whole process, so tests that run later would inherit the comma. The
  // EXPECT checks above do not return early and so cannot skip this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
