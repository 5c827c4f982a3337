/*
 * Builds small XML trade reports in memory and checks what ScanXmlTrades makes of them. Each test
 * describes executions as Exec values, which tradeList turns into one report text through
 * execution, and then compares the returned status, trade count and values. The cases cover the
 * pairing of entries with exits, the conversion of values, missing tags, texts cut short and
 * numbers that are not finite.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/model/xmltradescan.h"

using platform::OleDate;

namespace {

// The defaults describe a valid entry, so a test sets only what it is about. Quantity, price and
// profit are text so that a test can write " 3", an empty value or "1e999" into the tag.
struct Exec {
  std::string type = "Buy";  // empty: no <Type>; exits carry their own type text
  std::string quantity = "2";
  std::string price = "100.5";
  std::string profit;  // exits only
  std::string signal;
  int year = 2023, month = 3, day = 7, hour = 9, minute = 30, second = 5;
};

// The tag order matters: when a tag is missing, the values behind it are lost too. Without a type
// or signal the tag is left out, but an exit with no profit still gets an empty <Profit>.
std::string execution(const Exec& e, bool isExit) {
  std::string s = "<Trade>\n";
  s += "<Year>" + std::to_string(e.year) + "</Year><Month>" + std::to_string(e.month) + "</Month><Day>" +
       std::to_string(e.day) + "</Day>\n";
  s += "<Hour>" + std::to_string(e.hour) + "</Hour><Minute>" + std::to_string(e.minute) + "</Minute><Second>" +
       std::to_string(e.second) + "</Second>\n";
  if (!e.type.empty()) s += "<Type>" + e.type + "</Type>";
  if (isExit) s += "<Profit>" + e.profit + "</Profit>";
  s += "<Quantity>" + e.quantity + "</Quantity><Price>" + e.price + "</Price>";
  if (!e.signal.empty()) s += "<Signal>" + e.signal + "</Signal>";
  return s + "\n</Trade>\n";
}

// Executions alternate entry, exit, entry, ...
std::string tradeList(const std::vector<Exec>& execs) {
  std::string s = "<?xml version=\"1.0\"?>\n<Report><Symbol>ES</Symbol>\n<Trades>\n";
  // The position alone decides the role: an Exec of type "Exit" at index 2 is still written as an
  // entry, without <Profit>.
  for (std::size_t i = 0; i < execs.size(); ++i) s += execution(execs[i], i % 2 == 1);
  return s + "</Trades></Report>\n";
}

Exec entry(const std::string& type = "Buy") {
  Exec e;
  e.type = type;
  return e;
}
// Day and price differ from those of entry(), so values taken from the wrong half of a pair show
// up.
Exec exitOf(const std::string& type = "Cover", const std::string& profit = "250.25") {
  Exec e;
  e.type = type;
  e.profit = profit;
  e.price = "101.75";
  e.day = 8;
  return e;
}

}  // namespace

TEST(XmlTradeScan, OpenEntriesAndSignalsSetAside) {
  struct Case {
    const char* what;
    std::vector<Exec> execs;
    XmlTradeScanStatus status;
    std::size_t trades;
  };
  Exec naExit = exitOf("Exit");
  naExit.signal = "N/A";
  // A last execution of type buy or sell, in either case, is set aside as open, and the rest must
  // pair up. Three executions ending in "buy" leave two, so one trade; four ending in "Sell" leave
  // three, so a mismatch and no trades.
  const Case cases[] = {
      {"open buy after one trade", {entry(), exitOf(), entry("buy")}, XmlTradeScanStatus::Ok, 1},
      {"open sell after two trades",
       {entry(), exitOf(), entry(), exitOf(), entry("SELL")}, XmlTradeScanStatus::Ok, 2},
      {"n/a exit dropped with its entry",
       {entry(), exitOf(), entry(), exitOf(), entry(), naExit}, XmlTradeScanStatus::Ok, 2},
      {"odd count, last an exit", {entry(), exitOf(), entry("Exit")}, XmlTradeScanStatus::EntryExitMismatch, 0},
      {"last of type sell counts as open", {entry(), exitOf(), entry(), exitOf("Sell")},
       XmlTradeScanStatus::EntryExitMismatch, 0},
      {"no executions", {}, XmlTradeScanStatus::Ok, 0},
  };
  for (const Case& c : cases) {
    XmlTradeList list = ScanXmlTrades(tradeList(c.execs));
    EXPECT_EQ(list.status, c.status) << c.what;
    EXPECT_EQ(list.trades.size(), c.trades) << c.what;
  }
  EXPECT_EQ(ScanXmlTrades("<Report><Trades></Trades>").status, XmlTradeScanStatus::NoSymbol);
  // Both tags are present here, but the trade list counts only when it follows the symbol.
  EXPECT_EQ(ScanXmlTrades("<Trades></Trades><Symbol>ES</Symbol>").status, XmlTradeScanStatus::NoTradeList);
}

TEST(XmlTradeScan, ValuesOfAPair) {
  Exec in = entry("BUY");
  in.quantity = " 3";
  Exec out = exitOf("Exit", "-125.5");
  out.price = "0";
  Exec in2 = entry("sellshort");
  // A year of 0 gives a null entry date, yet the trade stays in the list.
  in2.year = 0;
  in2.quantity = "";
  XmlTradeList list = ScanXmlTrades(tradeList({in, out, in2, exitOf("Cover")}));
  ASSERT_EQ(list.status, XmlTradeScanStatus::Ok);
  EXPECT_EQ(list.symbol, "ES");
  ASSERT_EQ(list.trades.size(), 2u);

  const XmlTradeValues& a = list.trades[0];
  EXPECT_EQ(a.direction, 1);
  EXPECT_EQ(a.size, 3);
  EXPECT_EQ(a.entryPrice, 100.5);
  EXPECT_EQ(a.hasEntryPrice, 1);
  EXPECT_EQ(a.entryDate, OleDate::fromCivil(2023, 3, 7, 9, 30, 5));
  EXPECT_EQ(a.exitDate, OleDate::fromCivil(2023, 3, 8, 9, 30, 5));
  EXPECT_EQ(a.profitLoss, -125.5);
  EXPECT_EQ(a.hasProfitLoss, 1);
  EXPECT_EQ(a.hasExitPrice, 0);  // a price of 0 is no price; the profit is still present

  const XmlTradeValues& b = list.trades[1];
  EXPECT_EQ(b.direction, -1);
  EXPECT_EQ(b.size, 0);
  EXPECT_TRUE(b.entryDate.isNull());
  EXPECT_EQ(b.exitPrice, 101.75);
}

TEST(XmlTradeScan, MissingTagEndsTheScanCleanly) {
  // No <Price> from the second entry on: that pair keeps no exit values and the later pair none.
  std::string text = tradeList({entry(), exitOf(), entry(), exitOf(), entry(), exitOf()});
  // The innermost find gives the first entry, the next its exit, the outer one the second entry;
  // each + 1 steps past the match before.
  std::size_t secondEntry = text.find("<Trade>", text.find("<Trade>", text.find("<Trade>") + 1) + 1);
  // Both tags have seven characters, so offsets stay valid, and the search can resume at p because
  // the text there no longer matches.
  for (std::size_t p = text.find("<Price>", secondEntry); p != std::string::npos; p = text.find("<Price>", p))
    text.replace(p, 7, "<Prize>");
  XmlTradeList list = ScanXmlTrades(text);
  ASSERT_EQ(list.trades.size(), 3u);
  EXPECT_EQ(list.trades[0].hasExitPrice, 1);
  // Type and date stand before the price in the text, so they were already read when the scan
  // stopped.
  EXPECT_EQ(list.trades[1].direction, 1);
  EXPECT_TRUE(list.trades[1].entryDate.isValid());
  EXPECT_EQ(list.trades[1].hasEntryPrice + list.trades[1].hasProfitLoss + list.trades[1].hasExitPrice, 0);
  EXPECT_EQ(list.trades[2].direction, 0);
  EXPECT_TRUE(list.trades[2].entryDate.isNull());

  // An exit without <Second>: nothing after it can be found, and nothing is read past the text.
  std::string noSecond = tradeList({entry(), exitOf()});
  // rfind picks the exit's tag, the last in the text; the trailing blank keeps the length at
  // eight.
  noSecond.replace(noSecond.rfind("<Second>"), 8, "<Secnd> ");
  list = ScanXmlTrades(noSecond);
  ASSERT_EQ(list.trades.size(), 1u);
  EXPECT_EQ(list.trades[0].exitDate, OleDate::fromCivil(2023, 3, 8, 9, 30, 0));
  EXPECT_EQ(list.trades[0].profitLoss, 0.0);
  EXPECT_EQ(list.trades[0].hasExitPrice, 0);

  // A text cut off anywhere, also inside a tag.
  const std::string whole = tradeList({entry(), exitOf(), entry(), exitOf()});
  // Runs from the empty text to the whole one. The view has no terminator at n, so the scan has to
  // keep to its length.
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    XmlTradeList cut = ScanXmlTrades(std::string_view(whole).substr(0, n));
    EXPECT_LE(cut.trades.size(), 2u);
  }
}

// 1e999 overflows a double and "nan" parses as not a number; both become 0, and the trade itself
// is kept.
TEST(XmlTradeScan, NumbersThatAreNotFiniteReadAsZero) {
  Exec in = entry();
  in.price = "1e999";
  Exec out = exitOf("Cover", "nan");
  XmlTradeList list = ScanXmlTrades(tradeList({in, out}));
  ASSERT_EQ(list.trades.size(), 1u);
  EXPECT_EQ(list.trades[0].hasEntryPrice, 0);
  EXPECT_EQ(list.trades[0].profitLoss, 0.0);
}
