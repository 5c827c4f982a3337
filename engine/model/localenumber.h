#pragma once
// Number and money text in the conventions of a Windows locale id: everything the program shows,
// prints or exports, and every number it writes into or reads from a trade file.
#include <string>
#include <string_view>

#include "platform/localetable.h"

// Grouped number (currency 0) or money (currency 1) text. localeDecimals 1: the locale's own
// decimals and defaults; 0: no decimals (the locale's number separators, grouping and negative
// form). Halves round away from zero on the six-decimal text of the value.
std::string FormatLocaleNumber(double value, int currency, int localeDecimals, LCID lcid);

// The value with `decimals` decimals (0 to kMostFixedDecimals), the locale's decimal separator and
// negative form, without grouping: prices as a trade file gives them ("1277.50", "949.00").
constexpr int kMostFixedDecimals = 6;
std::string FormatLocaleFixed(double value, int decimals, LCID lcid);
// The fewest decimals (at most `most`) that give the value back: 1 for 1277.5, 0 for 949, 2 for
// 4512.25.
int DecimalsNeeded(double value, int most = kMostFixedDecimals);

// The value to `digits` significant digits, with the locale's decimal separator and negative sign
// and no grouping; above 214748364.7 in exponent form ("3,000000e+08" in a comma locale).
std::string FormatSignificant(double value, int digits, LCID lcid);
// FormatSignificant for text a reader takes in at a glance (reports, the summary, tables): a value
// whose rounded digits all stand before the decimal separator is the grouped whole number
// ("2,959" rather than "2959.", "522,300,000" rather than "5.223000e+08"). Text that is read back
// (trade files, edit boxes) keeps FormatSignificant's form.
std::string FormatSignificantReadable(double value, int digits, LCID lcid);

// LOCALE_SMONTHOUSANDSEP and LOCALE_SCURRENCY (read into buffers of 5 and 7 characters); empty
// when the locale is unknown or the text does not fit.
std::string GetMonetaryThousandSeparator(LCID lcid);
std::string GetCurrencySymbol(LCID lcid);

// The conventions a locale's numbers are read with. Make one per batch of values (per trade file)
// with forLcid; its fields may be changed to read text of other conventions.
struct NumberParser {
  std::string decimalSeparator = ".";
  // Also read as the decimal separator when it differs from both thousands separators.
  std::string monetaryDecimalSeparator = ".";
  std::string currencySymbol;              // removed as a whole wherever it stands
  std::string monetaryThousandSeparator;   // removed wherever it stands
  std::string thousandSeparator;           // the number form's separator, removed too
  std::string negativeSign = "-";

  // The locale's conventions; an unknown locale reads the invariant locale's text, which is what
  // FormatLocaleNumber writes for it.
  static NumberParser forLcid(LCID lcid);
};

// Reads number or money text: the currency symbol, thousands separators and blanks are removed,
// the first 49 characters of what remains are read as far as they form a number (sign, digits,
// decimal separator, digits, exponent). A minus before or after the number, or parentheses around
// it, make it negative. False, with `value` unchanged, for text without a digit or a value out of
// the range of a double.
bool ParseLocaleNumber(std::string_view text, const NumberParser& parser, double& value);

// ParseLocaleNumber for a batch of values read with one parser (a trade file's numbers): the
// parser's conventions are looked at once rather than for every value. The parser must outlive
// the reader and stay unchanged while it is used.
class LocaleNumberReader {
 public:
  explicit LocaleNumberReader(const NumberParser& parser);
  bool Read(std::string_view text, double& value) const;

 private:
  const NumberParser& m_parser;
  bool m_plain;    // plain numbers take the quick path
  char m_decimal;  // the decimal separator, where they do
};

namespace detail {
// ParseLocaleNumber without its quick reading of plain numbers: what that must always agree with.
bool ParseLocaleNumberFully(std::string_view text, const NumberParser& parser, double& value);
}  // namespace detail
