/*
 * Checks the writing of decimal text as numbers and amounts of money, first with formats filled in
 * by the test and then with the conventions of a locale. The value goes in as text, the result is
 * left in out, and the return value is the length in UTF-16 units with the terminator, or 0 for a
 * failure. Several tests change one field of a shared format at a time, so later checks depend on
 * the settings made before them.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/numberformat.h"

using platform::CurrencyFormat;
using platform::NumberFormat;

namespace {

// Reports a count of 0 as a failed expectation but still returns out, so the caller's comparison
// then shows what was left there. The "-" is the negative sign handed to the formatter.
std::string number(std::string_view value, const NumberFormat& f) {
  std::string out;
  EXPECT_GT(platform::formatNumberText(value, f, "-", out), 0) << value;
  return out;
}

std::string money(std::string_view value, const CurrencyFormat& f) {
  std::string out;
  EXPECT_GT(platform::formatCurrencyText(value, f, "-", out), 0) << value;
  return out;
}

}  // namespace

// The pattern codes as the NUMBERFMTW and CURRENCYFMTW documentation lists them.
TEST(NumberFormat, NegativeNumberPatterns) {
  // The index is the pattern code, so the order of the texts must not change.
  const char* expected[5] = {"(1.1)", "-1.1", "- 1.1", "1.1-", "1.1 -"};
  NumberFormat f;
  // One decimal keeps 1.1 as it is; two would turn it into 1.10.
  f.numDigits = 1;
  for (unsigned order = 0; order < 5; ++order) {
    f.negativeOrder = order;
    EXPECT_EQ(number("-1.1", f), expected[order]) << order;
    EXPECT_EQ(number("1.1", f), "1.1") << order;
  }
}

TEST(NumberFormat, CurrencyPatterns) {
  const char* positive[4] = {"$1.1", "1.1$", "$ 1.1", "1.1 $"};
  const char* negative[16] = {"($1.1)", "-$1.1",  "$-1.1",  "$1.1-",  "(1.1$)", "-1.1$",
                              "1.1-$",  "1.1$-",  "-1.1 $", "-$ 1.1", "1.1 $-", "$ 1.1-",
                              "$ -1.1", "1.1- $", "($ 1.1)", "(1.1 $)"};
  CurrencyFormat f;
  f.numDigits = 1;
  for (unsigned order = 0; order < 4; ++order) {
    f.positiveOrder = order;
    EXPECT_EQ(money("1.1", f), positive[order]) << order;
  }
  // positiveOrder still holds 3 from the loop above, which must not influence how a negative
  // amount looks.
  for (unsigned order = 0; order < 16; ++order) {
    f.negativeOrder = order;
    EXPECT_EQ(money("-1.1", f), negative[order]) << order;
  }
}

TEST(NumberFormat, Grouping) {
  struct Case {
    // The decimal digits are group sizes counted from the right. The last size repeats unless a 0
    // follows it, so 30 splits off one group of three and leaves 123456 whole.
    unsigned grouping;
    const char* text;
  };
  // NUMBERFMTW documentation: 3 is "3;0" (123,456,789), 32 is "3;2;0" (12,34,56,789),
  // 320 is "3;2" (1234,56,789).
  const Case cases[] = {
      {3, "123,456,789"}, {32, "12,34,56,789"}, {320, "1234,56,789"}, {30, "123456,789"}, {0, "123456789"},
  };
  NumberFormat f;
  f.numDigits = 0;
  for (const Case& c : cases) {
    f.grouping = c.grouping;
    EXPECT_EQ(number("123456789", f), c.text) << c.grouping;
  }
  f.grouping = 3;
  EXPECT_EQ(number("999", f), "999");
  EXPECT_EQ(number("1000", f), "1,000");
  // The sign does not count as a digit, so no separator appears between it and the first group.
  EXPECT_EQ(number("-100000", f), "-100,000");

  // The text form uses the zero the other way round: "3;0" repeats and becomes 3, while "3" stops
  // after one group and becomes 30.
  EXPECT_EQ(platform::groupingFromText("3;0"), 3u);
  EXPECT_EQ(platform::groupingFromText("3;2;0"), 32u);
  EXPECT_EQ(platform::groupingFromText("3;2"), 320u);
  EXPECT_EQ(platform::groupingFromText("3"), 30u);
  EXPECT_EQ(platform::groupingFromText("0;0"), 0u);
}

// Rounding works on the decimal text, halves away from zero: 2.675 is 2.67499999... as a double
// but reads 2.675000 as text and rounds to 2.68.
TEST(NumberFormat, RoundsTheDecimalTextHalfAwayFromZero) {
  struct Case {
    const char* value;
    unsigned digits;
    const char* text;
  };
  // Rounding 999.500000 up carries into a new digit and so also needs a separator. -0.004 rounds
  // to zero and loses its sign, and 007.5 loses its surplus zeros.
  const Case cases[] = {
      {"2.675000", 2, "2.68"},    {"-0.125000", 2, "-0.13"}, {"9.995000", 2, "10.00"},
      {"999.500000", 0, "1,000"}, {"-999.49", 0, "-999"},    {"0.5", 0, "1"},
      {"-0.004", 2, "0.00"},      {"1.2", 4, "1.2000"},      {"007.5", 1, "7.5"},
      {".5", 1, "0.5"},           {"5.", 0, "5"},            {"99999.99", 1, "100,000.0"},
  };
  NumberFormat f;
  for (const Case& c : cases) {
    f.numDigits = c.digits;
    EXPECT_EQ(number(c.value, f), c.text) << c.value;
  }
  f.numDigits = 2;
  f.leadingZero = 0;
  EXPECT_EQ(number("0.5", f), ".50");
  EXPECT_EQ(number("-0.5", f), "-.50");
  // With no decimals and no leading zero nothing would be left of 0.4, so the single 0 is still
  // written.
  f.numDigits = 0;
  EXPECT_EQ(number("0.4", f), "0");
}

TEST(NumberFormat, FailuresAsWindowsReportsThem) {
  std::string out;
  NumberFormat f;
  for (const char* bad : {"", "-", ".", "1.2.3", "1e5", " 1", "+1", "abc", "1,000", "--1"})
    EXPECT_EQ(platform::formatNumberText(bad, f, "-", out), 0) << bad;
  NumberFormat wrong = f;
  wrong.negativeOrder = 5;
  EXPECT_EQ(platform::formatNumberText("1", wrong, "-", out), 0);
  // Starting again from f removes the previous bad field, so each refusal has one cause: a value
  // one past its limit.
  wrong = f;
  wrong.numDigits = 10;
  EXPECT_EQ(platform::formatNumberText("1", wrong, "-", out), 0);
  CurrencyFormat cf;
  cf.negativeOrder = 16;
  EXPECT_EQ(platform::formatCurrencyText("1", cf, "-", out), 0);

  // The result counts UTF-16 units with the terminator; a 30-unit buffer holds 29 characters.
  f.numDigits = 0;
  f.grouping = 0;
  // 29 digits and the terminator fill the 30 units exactly; one digit more needs 31 and fails.
  EXPECT_EQ(platform::formatNumberText(std::string(29, '1'), f, "-", out, 30), 30);
  EXPECT_EQ(out, std::string(29, '1'));
  EXPECT_EQ(platform::formatNumberText(std::string(30, '1'), f, "-", out, 30), 0);
  EXPECT_EQ(platform::formatNumberText(std::string(30, '1'), f, "-", out), 31);
  cf = CurrencyFormat();
  cf.currencySymbol = "\342\202\254";  // the euro sign is one unit
  // Symbol, 1, point and two zeros are 5 units, 6 with the terminator, although they take 7 bytes
  // in UTF-8.
  EXPECT_EQ(platform::formatCurrencyText("1", cf, "-", out, 6), 6);
  EXPECT_EQ(out, "\342\202\254" "1.00");

  EXPECT_EQ(platform::getNumberFormat(0x1234, "1", nullptr, out), 0);  // unknown locale
}

TEST(NumberFormat, LocaleDefaults) {
  std::string out;
  ASSERT_GT(platform::getNumberFormat(0x0409, "1234567.891", nullptr, out), 0);
  EXPECT_EQ(out, "1,234,567.89");
  ASSERT_GT(platform::getCurrencyFormat(0x0409, "-1234.5", nullptr, out), 0);
  EXPECT_EQ(out, "($1,234.50)");
  ASSERT_GT(platform::getNumberFormat(0x0439, "1234567.891", nullptr, out), 0);
  EXPECT_EQ(out, "12,34,567.89");
  ASSERT_GT(platform::getCurrencyFormat(0x0407, "-1234.5", nullptr, out), 0);
  EXPECT_EQ(out, "-1.234,50 \342\202\254");
  // A format passed in replaces the locale's separators as well, hence the comma in -1,235 where
  // German would group with a point. The half is rounded away from zero.
  NumberFormat f;
  f.numDigits = 0;
  ASSERT_GT(platform::getNumberFormat(0x0407, "-1234.5", &f, out), 0);
  EXPECT_EQ(out, "-1,235");
}
