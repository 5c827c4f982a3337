#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "engine/model/localenumber.h"
#include "platform/localetable.h"

namespace {

constexpr LCID kEnUS = 0x0409, kEnGB = 0x0809, kDeDE = 0x0407, kFrFR = 0x040C, kDeCH = 0x0807, kJaJP = 0x0411,
               kHiIN = 0x0439, kArAE = 0x3801, kEsPA = 0x180A, kUnknown = 0x1234;

#define NBSP "\302\240"
#define EURO "\342\202\254"

double parse(std::string_view text, LCID lcid) {
  double v = -999;
  EXPECT_TRUE(ParseLocaleNumber(text, NumberParser::forLcid(lcid), v)) << text;
  return v;
}

}  // namespace

// The example table of FormatLocaleNumber for an en-US-like locale.
TEST(FormatLocaleNumber, ExampleTable) {
  EXPECT_EQ(FormatLocaleNumber(1234567.891, 0, 0, kEnUS), "1,234,568");
  EXPECT_EQ(FormatLocaleNumber(1234567.891, 1, 0, kEnUS), "$1,234,568");
  EXPECT_EQ(FormatLocaleNumber(1234567.891, 1, 1, kEnUS), "$1,234,567.89");
  EXPECT_EQ(FormatLocaleNumber(-1234.5, 1, 0, kEnUS), "-$1,235");
  // en-US money puts negative amounts in parentheses; without decimals the number's leading minus
  // stands before the symbol instead.
  EXPECT_EQ(FormatLocaleNumber(-1234.5, 1, 1, kEnUS), "($1,234.50)");
}

TEST(FormatLocaleNumber, ReferenceLocales) {
  struct Case {
    LCID lcid;
    const char* number;        // 1234567.891, locale decimals
    const char* whole;         // 1234567.891, no decimals
    const char* money;         // 1234567.891, currency with locale decimals
    const char* negative;      // -1234.5, locale decimals
    const char* negativeMoney; // -1234.5, currency with locale decimals
    const char* negativeWholeMoney;  // -1234.5, currency without decimals
  };
  const Case cases[] = {
      {kEnUS, "1,234,567.89", "1,234,568", "$1,234,567.89", "-1,234.50", "($1,234.50)", "-$1,235"},
      {kEnGB, "1,234,567.89", "1,234,568", "\302\2431,234,567.89", "-1,234.50", "-\302\2431,234.50", "-\302\2431,235"},
      {kDeDE, "1.234.567,89", "1.234.568", "1.234.567,89 " EURO, "-1.234,50", "-1.234,50 " EURO, "-" EURO "1.235"},
      {kFrFR, "1" NBSP "234" NBSP "567,89", "1" NBSP "234" NBSP "568", "1" NBSP "234" NBSP "567,89 " EURO,
       "-1" NBSP "234,50", "-1" NBSP "234,50 " EURO, "-" EURO "1" NBSP "235"},
      {kDeCH, "1'234'567.89", "1'234'568", "CHF 1'234'567.89", "-1'234.50", "CHF-1'234.50", "-CHF1'235"},
      {kJaJP, "1,234,567.89", "1,234,568", "\302\2451,234,568", "-1,234.50", "-\302\2451,235", "-\302\2451,235"},
      // "3;2;0" does not fit the 5-character buffer: whole numbers keep the default decimals.
      {kHiIN, "12,34,567.89", "12,34,567.89", "\342\202\271 12,34,567.89", "-1,234.50", "\342\202\271 -1,234.50",
       "\342\202\271 -1,234.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lcid);
    EXPECT_EQ(FormatLocaleNumber(1234567.891, 0, 1, c.lcid), c.number);
    EXPECT_EQ(FormatLocaleNumber(1234567.891, 0, 0, c.lcid), c.whole);
    EXPECT_EQ(FormatLocaleNumber(1234567.891, 1, 1, c.lcid), c.money);
    EXPECT_EQ(FormatLocaleNumber(-1234.5, 0, 1, c.lcid), c.negative);
    EXPECT_EQ(FormatLocaleNumber(-1234.5, 1, 1, c.lcid), c.negativeMoney);
    EXPECT_EQ(FormatLocaleNumber(-1234.5, 1, 0, c.lcid), c.negativeWholeMoney);
  }
}

TEST(FormatLocaleNumber, FallbacksAndEdges) {
  // A symbol of five characters does not fit the 5-character buffer: the default money form.
  EXPECT_EQ(FormatLocaleNumber(1234.5, 1, 0, kArAE), FormatLocaleNumber(1234.5, 1, 1, kArAE));
  EXPECT_EQ(FormatLocaleNumber(1234.5, 0, 0, kArAE), "1,235");
  // The six-decimal text decides the rounding: 0.125 is exact, 2.675 reads 2.675000.
  EXPECT_EQ(FormatLocaleNumber(0.125, 0, 1, kEnUS), "0.13");
  EXPECT_EQ(FormatLocaleNumber(2.675, 0, 1, kEnUS), "2.68");
  EXPECT_EQ(FormatLocaleNumber(-0.001, 0, 1, kEnUS), "0.00");
  EXPECT_EQ(FormatLocaleNumber(0, 1, 0, kEnUS), "$0");
  // Past the 30-character buffer the text is still complete.
  EXPECT_EQ(FormatLocaleNumber(1e25, 0, 1, kEnUS), "10,000,000,000,000,000,905,969,664.00");
  EXPECT_EQ(FormatLocaleNumber(INFINITY, 0, 1, kEnUS), "inf");
  // The user default and an unknown locale (the invariant locale's conventions).
  EXPECT_EQ(FormatLocaleNumber(1234.5, 0, 1, 0), FormatLocaleNumber(1234.5, 0, 1, platform::LocaleTable::userDefault()));
  EXPECT_EQ(FormatLocaleNumber(1234.5, 0, 1, kUnknown), "1,234.50");
  EXPECT_EQ(FormatLocaleNumber(1234.5, 1, 1, kUnknown), "\302\2441,234.50");
}

// The example table of FormatSignificant (point, minus, pattern 1).
TEST(FormatSignificant, ExampleTable) {
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {1234.5678, 7, "1234.568"}, {1234.5, 7, "1234.500"},      {0.5, 7, "0.500000"},
      {0.001234567, 7, "0.001235"}, {100, 4, "100.0"},          {12345.67, 4, "12350."},
      {12345678, 7, "12345680."}, {-2.5, 3, "-2.50"},           {0, 4, "0.000"},
      {0, 7, "0.000000"},         {-0.0004, 4, "-0.000400"},    {-300000000, 4, "-3.000000e+08"},
      {214748364.7, 16, "214748364.700000"}, {214748364.8, 16, "2.147484e+08"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSignificant(c.value, c.digits, kEnUS), c.text) << c.value;
}

TEST(FormatSignificant, LocaleSeparatorSignAndExponent) {
  EXPECT_EQ(FormatSignificant(-1234.5678, 7, kDeDE), "-1234,568");
  EXPECT_EQ(FormatSignificant(12345.67, 4, kFrFR), "12350,");
  // The exponent form carries the locale's decimal separator, so de-DE does not read its point
  // as a thousands separator (which would give 3e14).
  EXPECT_EQ(FormatSignificant(3e8, 4, kDeDE), "3,000000e+08");
  EXPECT_DOUBLE_EQ(parse(FormatSignificant(3e8, 4, kDeDE), kDeDE), 3e8);
  // An unknown locale writes point and minus, never digits run together without their sign.
  EXPECT_EQ(FormatSignificant(-2.5, 3, kUnknown), "-2.50");
  EXPECT_EQ(FormatSignificant(1e-320, 4, kEnUS), "0.000");
}

// The form a reader sees: where FormatSignificant leaves a bare separator or an exponent, the
// rounded whole number in the locale's grouping; every other value as FormatSignificant gives it.
TEST(FormatSignificantReadable, WholeNumbersGroupedOthersUnchanged) {
  struct Case {
    double value;
    LCID lcid;
    const char* text;
  };
  const Case cases[] = {
      {2959.4, kEnUS, "2,959"},         {525700, kEnUS, "525,700"},       {23690.2, kEnUS, "23,690"},
      {5.224e8, kEnUS, "522,400,000"},  {5.2234e8, kEnUS, "522,300,000"}, {-36100000, kEnUS, "-36,100,000"},
      {999.96, kEnUS, "1,000"},         {12345.67, kDeDE, "12.350"},      {3e8, kDeDE, "300.000.000"},
      {123.45, kEnUS, "123.5"},         {100, kEnUS, "100.0"},            {-0.0004, kEnUS, "-0.000400"},
      {0, kEnUS, "0.000"},              {-1234.5678, kDeDE, "-1.235"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSignificantReadable(c.value, 4, c.lcid), c.text) << c.value;
  EXPECT_EQ(FormatSignificantReadable(1234.5678, 7, kDeDE), "1234,568");
}

// Prices with the decimals their file gives them: the fewest that read the value back, at most
// six, then the value with that many in the locale's form, ungrouped.
TEST(FormatLocaleFixed, TheDecimalsAPriceNeeds) {
  const struct {
    double value;
    int decimals;  // DecimalsNeeded
    LCID lcid;
    const char* text;
  } cases[] = {
      {949, 0, kEnUS, "949"},           {1277.5, 1, kEnUS, "1277.5"},       {4512.25, 2, kDeDE, "4512,25"},
      {-17506.125, 3, kDeDE, "-17506,125"}, {0.1, 1, kEnUS, "0.1"},          {1.005, 3, kEnUS, "1.005"},
      {123456789.123, 3, kEnUS, "123456789.123"}, {1.2345678901, 6, kEnUS, "1.234568"}, {-0.000001, 6, kEnUS, "-0.000001"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalsNeeded(c.value), c.decimals) << c.value;
    EXPECT_EQ(FormatLocaleFixed(c.value, c.decimals, c.lcid), c.text) << c.value;
  }
  EXPECT_EQ(FormatLocaleFixed(949, 2, kEnUS), "949.00");
  EXPECT_EQ(DecimalsNeeded(1.0 / 3.0, 4), 4);
}

TEST(LocaleGetters, SeparatorAndSymbol) {
  EXPECT_EQ(GetMonetaryThousandSeparator(kEnUS), ",");
  EXPECT_EQ(GetMonetaryThousandSeparator(kDeDE), ".");
  EXPECT_EQ(GetMonetaryThousandSeparator(kFrFR), NBSP);
  EXPECT_EQ(GetCurrencySymbol(kEnUS), "$");
  EXPECT_EQ(GetCurrencySymbol(kDeCH), "CHF");
  EXPECT_EQ(GetCurrencySymbol(kArAE), "\330\257.\330\245.\342\200\217");  // five units fit the buffer of 7
  EXPECT_EQ(GetMonetaryThousandSeparator(kUnknown), "");
  EXPECT_EQ(GetCurrencySymbol(kUnknown), "");
}

TEST(ParseLocaleNumber, ExamplesAndReferenceLocales) {
  struct Case {
    LCID lcid;
    const char* text;
    double value;
  };
  const Case cases[] = {
      {kEnUS, "$1,234.50", 1234.5},
      {kDeDE, "1.234,50 " EURO, 1234.5},
      {kEnUS, "($1,234.50)", -1234.5},
      {kEnUS, "-$1,235", -1235},
      {kEnUS, "  42  ", 42},
      {kEnUS, "12abc", 12},  // read as far as it is a number
      {kEnUS, "1.5e3", 1500},
      {kEnUS, "+7", 7},
      {kEnUS, ".5", 0.5},
      {kEnGB, "-\302\2431,234.50", -1234.5},
      {kFrFR, "-1" NBSP "234,50 " EURO, -1234.5},
      {kFrFR, "1 234,5", 1234.5},
      {kDeCH, "CHF-1'234.50", -1234.5},
      {kJaJP, "-\302\2451,235", -1235},
      {kHiIN, "\342\202\271 -12,34,567.89", -1234567.89},
      {kArAE, "1,234.50 \330\257.\330\245.\342\200\217", 1234.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(parse(c.text, c.lcid), c.value) << c.text;

  // A 60-character text is read from its first 49 characters.
  EXPECT_DOUBLE_EQ(parse("1" + std::string(59, '0'), kEnUS), 1e48);
}

// Text that holds no number at all is not a present zero.
TEST(ParseLocaleNumber, TextWithoutDigitsFails) {
  const NumberParser p = NumberParser::forLcid(kEnUS);
  for (const char* text : {"", "N/A", "-", "$", " ", "abc", "()", "e5", "-.", "1e400"}) {
    double v = 77;
    EXPECT_FALSE(ParseLocaleNumber(text, p, v)) << text;
    EXPECT_EQ(v, 77) << text;
  }
}

// The symbol goes as a whole: "B/." contains the decimal point of Panama, and taking its
// characters one by one read 12.50 as 1250.
TEST(ParseLocaleNumber, CurrencySymbolIsRemovedWhole) {
  EXPECT_DOUBLE_EQ(parse("12.50", kEsPA), 12.5);
  EXPECT_DOUBLE_EQ(parse("B/.1,234.50", kEsPA), 1234.5);
  EXPECT_DOUBLE_EQ(parse(FormatLocaleNumber(-1234.5, 1, 1, kEsPA), kEsPA), -1234.5);
  NumberParser p = NumberParser::forLcid(kEnUS);
  p.currencySymbol.assign(1, '.');  // a symbol equal to the decimal separator is never removed
  double v = 0;
  ASSERT_TRUE(ParseLocaleNumber("12.50", p, v));
  EXPECT_DOUBLE_EQ(v, 12.5);
}

// Negative patterns 3 and 4 put the sign after the number.
TEST(ParseLocaleNumber, TrailingSignIsNegative) {
  EXPECT_DOUBLE_EQ(parse("1.1-", kEnUS), -1.1);
  EXPECT_DOUBLE_EQ(parse("1,234.50 -", kEnUS), -1234.5);
  EXPECT_DOUBLE_EQ(parse("$1.1-", kEnUS), -1.1);
  EXPECT_DOUBLE_EQ(parse("1.1 $-", kEnUS), -1.1);
  EXPECT_DOUBLE_EQ(parse("2024-03-07", kEnUS), 2024);  // a minus inside the text is no sign
}

// Formatting then parsing gives the value back in every locale of the table, in every form.
TEST(LocaleNumberRoundTrip, EveryLocale) {
  const double withCents[] = {0, 0.25, -0.75, 1, -1, 12.5, 1234567.25, -9876543.5, 1e12 + 0.5};
  const double whole[] = {0, 1, -1, 7, -1234, 1234567, -987654321, 1e15};
  const double significant[] = {1234.567, -0.001234, 98765430, -12.5, 0.5, 3e8, -1.5e12, 0.0765};
  for (const platform::LocaleInfo& e : platform::LocaleTable::entries()) {
    SCOPED_TRACE(e.name);
    const NumberParser p = NumberParser::forLcid(e.lcid);
    double v = 0;
    for (double x : withCents) {
      const std::string text = FormatLocaleNumber(x, 0, 1, e.lcid);
      ASSERT_TRUE(ParseLocaleNumber(text, p, v)) << text;
      EXPECT_EQ(v, x) << text;
    }
    for (double x : whole) {
      for (int currency : {0, 1}) {
        for (int decimals : {0, 1}) {
          const std::string text = FormatLocaleNumber(x, currency, decimals, e.lcid);
          ASSERT_TRUE(ParseLocaleNumber(text, p, v)) << text;
          EXPECT_EQ(v, x) << text;
        }
      }
    }
    for (double x : significant) {
      for (int digits : {4, 7}) {
        const std::string text = FormatSignificant(x, digits, e.lcid);
        ASSERT_TRUE(ParseLocaleNumber(text, p, v)) << text;
        EXPECT_NEAR(v, x, std::fabs(x) * 1e-3) << text;
        EXPECT_EQ(FormatSignificant(v, digits, e.lcid), text);
      }
    }
  }
}

// Plain numbers take a quick path; in every locale it reads what the full cleaning reads, and
// leaves the value alone where that refuses the text.
TEST(ParseLocaleNumber, QuickPlainNumbersAgreeWithTheFullReading) {
  const char* texts[] = {"1420.654030533469", "-4602.319904607384", "625", "0", "-0", "007", "1,5", "-1,5",
                         "1.", "-.5", ".5", "1.2.3", "12 ", "1-", "1'234", "1e3", "-", "123456789012345678901234567890",
                         "1234567890123456789012345678901234567890.5", "99999999999999999999999999999999999999999999",
                         "1" "\302\240" "234,5", "1.234,5",
                         // Either side of the exact division: 2^53, 22 decimals, 19 digits.
                         "9007199254740992", "9007199254740993", "-9007199254740992.5", "900719925474099.3",
                         "0.0000000000000000000001", "0.00000000000000000000001", "1234567890123456789",
                         "12345678901234567890", "00000000000000000000001", "0.30000000000000004",
                         // Digits taken eight at a time: runs of eight and around it, cut by the bytes
                         // either side of the digits ('/', ':') or by bytes whose sum with six carries.
                         "12345678", "123456789", "1234567.8", "12345678.87654321", "1234567/", "1234567:",
                         "1/2345678", "12:45678", "12\372", "\37712", "1234\377567", "1.2345678\3719",
                         "0.1234567890123456789012", "9999999.9999999999999", "123456789012345678.9",
                         // Above 2^53 up to 19 digits: ties to even, and either side of a tie.
                         "9007199254740995", "4503599627370496.5", "4503599627370497.5", "18014398509481986",
                         "18014398509481990", "18014398509481989", "18014398509481991", "9999999999999999999",
                         "0.9999999999999999999", "9223372036854775808", "1844674407370955.1615",
                         // A word of digits loaded short of eight bytes, by two overlapping loads:
                         // every length of each part, and a stray byte at either end of a load.
                         "12", "123", "1234", "12345", "123456", "1234567", "1.2", "1.23", "12.345",
                         "123.4567", "1234.56789", "12345.654321", "-1.1234567", "1234567.1234567",
                         "1x", "12x", "123x", "1234x", "12345x", "123456x", "1234567x", "x1234567",
                         "1.2x", "1.23x", "1.2345x", "1.\3772", "1.2\372", "\3729", "9\372", "1.2.",
                         "12345678.1", "1.12345678", "1.123456789", "-12345678.123456789", "-.1234",
                         "9999999999.999999999", "1000000000000000000.0", "12345678901234567890.1",
                         // No digit before the point, at eight bytes and more.
                         "-.123456", ".1234567", "-.1234567890123", "-x234567", "-1234567", "1234567.",
                         "12345678.", "1234.5678x", "1234.567x9",
                         // The first eight digits taken from the word without its point and the
                         // ninth byte: a stray byte or a second mark on either side of that byte.
                         "1.2345678", "-1234.5678", "1.234567x90", "1234567.x12", "12.34.5678", "1,234.5678",
                         "1.234,5678", "1234,5678.9", "7.00000000", "-0.000000001"};
  for (const platform::LocaleInfo& e : platform::LocaleTable::entries()) {
    const NumberParser p = NumberParser::forLcid(e.lcid);
    for (const char* text : texts) {
      double quick = -999, full = -999;
      const bool quickOk = ParseLocaleNumber(text, p, quick);
      const bool fullOk = detail::ParseLocaleNumberFully(text, p, full);
      ASSERT_EQ(quickOk, fullOk) << e.name << " " << text;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(quick), std::bit_cast<std::uint64_t>(full)) << e.name << " " << text;
    }
  }
}

// Numbers that lie exactly halfway between two doubles, or a unit of their last digit either
// side, are where rounding goes wrong: (2m + 1) * 2^(e - 1) for a 53-bit m, written with up to
// 19 digits. They read exactly as from_chars reads them.
TEST(ParseLocaleNumber, QuickPlainNumbersRoundHalfwayCasesAsFromChars) {
  const NumberParser p = NumberParser::forLcid(0x0409);
  std::mt19937_64 rng(17);
  const auto check = [&](const std::string& text) {
    double expected = 0, value = -999;
    std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_TRUE(ParseLocaleNumber(text, p, value)) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << text;
  };
  for (int n = 0; n < 20000; ++n) {
    const std::uint64_t m = (std::uint64_t{1} << 52) | (rng() & ((std::uint64_t{1} << 52) - 1));
    const int e = -2 + static_cast<int>(rng() % 13);  // 2m + 1 over 8, 4, 2, or times 1 to 1024
    const std::uint64_t odd = 2 * m + 1;
    // odd * 2^(e - 1) in decimal: an integer for e >= 1, else odd * 5^(1 - e) with 1 - e decimals.
    std::uint64_t digits = odd;
    int decimals = 0;
    if (e >= 1) {
      if (e - 1 > 8) continue;
      digits = odd << (e - 1);
    } else {
      for (int k = e; k < 1; ++k) digits *= 5;
      decimals = 1 - e;
    }
    if (digits >= 10000000000000000000ULL) continue;
    for (const std::uint64_t d : {digits - 1, digits, digits + 1}) {
      const std::string whole = std::to_string(d);
      const std::size_t point = whole.size() - static_cast<std::size_t>(decimals);
      check(decimals > 0 ? whole.substr(0, point) + "." + whole.substr(point) : whole);
    }
  }
}

// The quick path reads every plain number exactly as from_chars does, however many digits it
// has and wherever its point stands.
TEST(ParseLocaleNumber, QuickPlainNumbersReadAsFromChars) {
  const NumberParser p = NumberParser::forLcid(0x0409);
  std::mt19937_64 rng(11);
  for (int n = 0; n < 50000; ++n) {
    const int digits = 1 + static_cast<int>(rng() % 22);
    std::string text = rng() % 2 ? "-" : "";
    const int point = static_cast<int>(rng() % static_cast<std::uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) text += '.';
      text += static_cast<char>('0' + rng() % 10);
    }
    double expected = 0;
    const std::string_view magnitude(text.data() + (text[0] == '-'), text.size() - (text[0] == '-'));
    std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), expected);
    if (text[0] == '-') expected = -expected;
    double value = -999;
    ASSERT_TRUE(ParseLocaleNumber(text, p, value)) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}
