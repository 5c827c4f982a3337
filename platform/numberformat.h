#pragma once
// Our GetNumberFormatW and GetCurrencyFormatW: grouped number and money text for a locale id,
// with the Windows pattern codes and the Windows failure rules.
#include <string>
#include <string_view>

#include "platform/localetable.h"

namespace platform {

// NUMBERFMTW. Grouping in its integer form: 3 groups by threes ("3;0"), 32 gives "3;2;0"
// (12,34,56,789), 320 gives "3;2" (1234,56,789), 30 gives "3" (123456,789), 0 no grouping.
struct NumberFormat {
  unsigned numDigits = 2;      // 0 to 9
  unsigned leadingZero = 1;    // 0 ".5", 1 "0.5"
  unsigned grouping = 3;
  std::string decimalSep = ".";
  std::string thousandSep = ",";
  unsigned negativeOrder = 1;  // 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -"
};

// CURRENCYFMTW.
struct CurrencyFormat {
  unsigned numDigits = 2;
  unsigned leadingZero = 1;
  unsigned grouping = 3;
  std::string decimalSep = ".";
  std::string thousandSep = ",";
  // 0 "($1.1)", 1 "-$1.1", 2 "$-1.1", 3 "$1.1-", 4 "(1.1$)", 5 "-1.1$", 6 "1.1-$", 7 "1.1$-",
  // 8 "-1.1 $", 9 "-$ 1.1", 10 "1.1 $-", 11 "$ 1.1-", 12 "$ -1.1", 13 "1.1- $", 14 "($ 1.1)", 15 "(1.1 $)"
  unsigned negativeOrder = 0;
  unsigned positiveOrder = 0;  // 0 "$1.1", 1 "1.1$", 2 "$ 1.1", 3 "1.1 $"
  std::string currencySymbol = "$";
};

// The locale grouping text ("3;0", "3;2;0", "3;2", "3") in the integer form of the records.
unsigned groupingFromText(std::string_view text);

// The locale's own conventions as format records (what the Windows calls use without a record).
NumberFormat localeNumberFormat(const LocaleInfo& info);
CurrencyFormat localeCurrencyFormat(const LocaleInfo& info);

// The two Windows calls. `value` is plain number text: an optional leading '-', digits and at most
// one '.'; it is rounded half away from zero on its decimal digits. A null format uses the locale's
// own conventions. The result goes to `out`; the return value is its length in UTF-16 units with
// the terminator, as Windows counts, or 0 on failure: an unknown locale, malformed value text, a
// format field out of range, or a result that does not fit in bufferChars (0 means no limit).
int getNumberFormat(LCID lcid, std::string_view value, const NumberFormat* format, std::string& out,
                    int bufferChars = 0);
int getCurrencyFormat(LCID lcid, std::string_view value, const CurrencyFormat* format, std::string& out,
                      int bufferChars = 0);

// The same with the locale's negative sign given, for callers that resolved the locale already.
int formatNumberText(std::string_view value, const NumberFormat& format, std::string_view negativeSign,
                     std::string& out, int bufferChars = 0);
int formatCurrencyText(std::string_view value, const CurrencyFormat& format, std::string_view negativeSign,
                       std::string& out, int bufferChars = 0);

}  // namespace platform
