/*
 * Builds grouped number and money text from decimal digit characters, with no floating point on
 * the way. The locale calls find the locale, take its conventions when no format is given, and
 * pass on to the text formatters. Those check the field ranges, round the value, decode the
 * grouping and walk a short pattern that places number, sign and symbol into an Appender. The last
 * step measures the text and hands it over or clears the caller's string; an earlier failure
 * leaves that string as it was.
 */
#include "platform/numberformat.h"

#include <cstring>

namespace platform {
namespace {

// Longest value text accepted: "%lf" of the largest double has 316 characters.
constexpr std::size_t kMaxValueDigits = 400;

// Indexed by the order codes, so the formatters' range checks must match the table sizes. 'n', '-'
// and '$' are placeholders; brackets and spaces are copied as they stand.
const char* const kNumberNegative[5] = {"(n)", "-n", "- n", "n-", "n -"};
const char* const kCurrencyPositive[4] = {"$n", "n$", "$ n", "n $"};
const char* const kCurrencyNegative[16] = {"($n)", "-$n",  "$-n",  "$n-",  "(n$)", "-n$",
                                           "n-$",  "n$-",  "-n $", "-$ n", "n $-", "$ n-",
                                           "$ -n", "n- $", "($ n)", "(n $)"};

// Collects the result in a stack buffer; only a result longer than the buffer goes to the heap.
class Appender {
 public:
  void put(std::string_view s) {
    if (m_spilled) {
      m_heap.append(s);
    } else if (m_len + s.size() <= sizeof m_buf) {
      std::memcpy(m_buf + m_len, s.data(), s.size());
      m_len += s.size();
    } else {
      // The buffered prefix has to move first to keep the text in order; from then on the buffer
      // is stale and the heap string holds everything.
      m_heap.assign(m_buf, m_len);
      m_heap.append(s);
      m_spilled = true;
    }
  }
  void put(char c) { put(std::string_view(&c, 1)); }
  std::string_view view() const { return m_spilled ? std::string_view(m_heap) : std::string_view(m_buf, m_len); }
  void moveTo(std::string& out) {
    if (m_spilled) out = std::move(m_heap);
    else out.assign(m_buf, m_len);
  }

 private:
  char m_buf[256];
  std::size_t m_len = 0;
  std::string m_heap;
  bool m_spilled = false;
};

// Expects UTF-8. Continuation bytes are skipped, and a lead byte from 0xF0 up counts twice because
// its character takes a surrogate pair: a three-byte euro sign gives 1, a four-byte character 2.
std::size_t utf16Units(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if (c >= 0xF0) ++n;
  }
  return n;
}

struct Groups {
  unsigned sizes[10] = {};
  int count = 0;
  bool repeat = false;
};

// Sizes are stored from the decimal separator leftwards: 32 gives {3, 2} with the 2 repeating,
// while 320 drops its final 0 and gives {3, 2} without repeating.
Groups decodeGrouping(unsigned grouping) {
  Groups g;
  if (grouping == 0) return g;
  char digits[16];
  int n = 0;
  for (unsigned v = grouping; v > 0 && n < 10; v /= 10) digits[n++] = static_cast<char>(v % 10);
  // digits holds the decimal digits from the last one; the first digit is the rightmost group.
  bool trailingZero = digits[0] == 0;
  g.repeat = !trailingZero;
  for (int i = n - 1; i >= (trailingZero ? 1 : 0); --i) {
    if (digits[i] == 0) break;
    g.sizes[g.count++] = static_cast<unsigned>(digits[i]);
  }
  return g;
}

// The digits of the value rounded to `decimals` places, half away from zero.
struct RoundedValue {
  // Holds the carry slot, a supplied integer zero, the value's digits and up to nine decimals, so
  // numDigits must be checked before roundValue runs.
  char digits[kMaxValueDigits + 12];
  std::size_t intLen = 0;  // integer digits, at least one
  std::size_t fracLen = 0;
  bool negative = false;
};

// Accepts ".5" and "5." but not "-", ".", a plus sign, blanks or an exponent. With two decimals
// "-9.995" is laid out as 0999, the dropped 5 carries it to 1000, and intLen becomes 2: -10.00.
bool roundValue(std::string_view value, unsigned decimals, RoundedValue& r) {
  if (value.empty() || value.size() > kMaxValueDigits) return false;
  std::size_t pos = 0;
  bool minus = false;
  if (value[0] == '-') {
    minus = true;
    pos = 1;
  }
  std::size_t intBegin = pos;
  while (pos < value.size() && value[pos] >= '0' && value[pos] <= '9') ++pos;
  std::string_view intPart = value.substr(intBegin, pos - intBegin);
  std::string_view fracPart;
  if (pos < value.size() && value[pos] == '.') {
    std::size_t fracBegin = ++pos;
    while (pos < value.size() && value[pos] >= '0' && value[pos] <= '9') ++pos;
    fracPart = value.substr(fracBegin, pos - fracBegin);
  }
  if (pos != value.size() || (intPart.empty() && fracPart.empty())) return false;

  while (intPart.size() > 1 && intPart[0] == '0') intPart.remove_prefix(1);
  std::size_t n = 0;
  r.digits[n++] = '0';  // room for a carry out of the first digit
  if (intPart.empty()) r.digits[n++] = '0';
  for (char c : intPart) r.digits[n++] = c;
  std::size_t intLen = n - 1;
  for (unsigned i = 0; i < decimals; ++i) r.digits[n++] = i < fracPart.size() ? fracPart[i] : '0';
  // The first dropped digit decides alone, since later digits cannot bring the value back below
  // the half: 2.449 to one decimal stays 2.4.
  if (decimals < fracPart.size() && fracPart[decimals] >= '5') {
    std::size_t i = n;
    // Ends at the carry slot at the latest: it holds '0', so it takes the carry without passing it
    // on.
    while (i-- > 0) {
      if (r.digits[i] == '9') {
        r.digits[i] = '0';
      } else {
        ++r.digits[i];
        break;
      }
    }
  }
  std::size_t start = 1;
  if (r.digits[0] != '0') {
    start = 0;
    ++intLen;
  }
  std::memmove(r.digits, r.digits + start, n - start);
  r.intLen = intLen;
  r.fracLen = decimals;
  bool nonZero = false;
  for (std::size_t i = 0; i < r.intLen + r.fracLen; ++i) nonZero |= r.digits[i] != '0';
  r.negative = minus && nonZero;  // a value that rounds to zero carries no sign
  return true;
}

// Finds the separators from the right, then writes from the left. For 123456789 with sizes {3, 2}
// repeating, bounds become 3, 5, 7 and the runs are 12, 34, 56 and 789.
void putNumber(Appender& a, const RoundedValue& r, unsigned leadingZero, const Groups& g,
               std::string_view decimalSep, std::string_view thousandSep) {
  bool zeroInteger = r.intLen == 1 && r.digits[0] == '0';
  // A zero integer part is left out only when decimals follow; with none, "0" is still written so
  // the number is not empty.
  if (!(zeroInteger && !leadingZero && r.fracLen > 0)) {
    // Group boundaries counted in digits from the right, nearest first.
    std::size_t bounds[kMaxValueDigits + 12];
    std::size_t count = 0;
    std::size_t boundary = 0;
    for (int i = 0; g.count > 0; ++i) {
      unsigned size = i < g.count ? g.sizes[i] : (g.repeat ? g.sizes[g.count - 1] : 0);
      if (size == 0) break;
      boundary += size;
      // Stopping at equality keeps a separator from going in front of the first digit: 123 stays
      // 123.
      if (boundary >= r.intLen) break;
      bounds[count++] = boundary;
    }
    // Write the digit runs between separators from the left.
    std::size_t from = 0;
    while (count > 0) {
      const std::size_t to = r.intLen - bounds[--count];
      a.put(std::string_view(r.digits + from, to - from));
      a.put(thousandSep);
      from = to;
    }
    a.put(std::string_view(r.digits + from, r.intLen - from));
  }
  if (r.fracLen > 0) {
    a.put(decimalSep);
    a.put(std::string_view(r.digits + r.intLen, r.fracLen));
  }
}

// The terminator counts against bufferChars: "1,234.50" needs 9, so a limit of 8 fails.
int finish(Appender& a, std::string& out, int bufferChars) {
  std::size_t units = utf16Units(a.view()) + 1;
  if (bufferChars > 0 && units > static_cast<std::size_t>(bufferChars)) {
    out.clear();
    return 0;
  }
  a.moveTo(out);
  return static_cast<int>(units);
}

}  // namespace

// A final 0 means "repeat" in the text but "stop" in the integer, so the two are swapped: "3;2;0"
// returns 32, "3;2" returns 320. Empty text reads as one zero field and gives 0.
unsigned groupingFromText(std::string_view text) {
  unsigned sizes[10];
  int count = 0;
  bool lastZero = false;
  std::size_t pos = 0;
  while (pos <= text.size() && count < 10) {
    std::size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    unsigned v = 0;
    for (std::size_t i = pos; i < end; ++i)
      if (text[i] >= '0' && text[i] <= '9') v = v * 10 + static_cast<unsigned>(text[i] - '0');
    // Each size has to fit one decimal digit of the result.
    sizes[count++] = v > 9 ? 9 : v;
    pos = end + 1;
  }
  if (count == 0) return 0;
  lastZero = sizes[count - 1] == 0;
  int groups = lastZero ? count - 1 : count;
  unsigned result = 0;
  for (int i = 0; i < groups; ++i) {
    if (sizes[i] == 0) break;
    result = result * 10 + sizes[i];
  }
  if (result == 0) return 0;
  return lastZero ? result : result * 10;
}

NumberFormat localeNumberFormat(const LocaleInfo& info) {
  NumberFormat f;
  f.numDigits = static_cast<unsigned>(info.digits);
  f.leadingZero = static_cast<unsigned>(info.leadingZero);
  f.grouping = groupingFromText(info.grouping);
  f.decimalSep = info.decimalSep;
  f.thousandSep = info.thousandSep;
  f.negativeOrder = static_cast<unsigned>(info.negativeNumber);
  return f;
}

CurrencyFormat localeCurrencyFormat(const LocaleInfo& info) {
  CurrencyFormat f;
  f.numDigits = static_cast<unsigned>(info.currencyDigits);
  f.leadingZero = static_cast<unsigned>(info.leadingZero);
  f.grouping = groupingFromText(info.monGrouping);
  f.decimalSep = info.monDecimalSep;
  f.thousandSep = info.monThousandSep;
  f.negativeOrder = static_cast<unsigned>(info.negativeCurrency);
  f.positiveOrder = static_cast<unsigned>(info.positiveCurrency);
  f.currencySymbol = info.currencySymbol;
  return f;
}

int formatNumberText(std::string_view value, const NumberFormat& f, std::string_view negativeSign,
                     std::string& out, int bufferChars) {
  // Must come before roundValue and the pattern lookup, which rely on these ranges.
  if (f.numDigits > 9 || f.leadingZero > 1 || f.negativeOrder > 4) return 0;
  RoundedValue r;
  if (!roundValue(value, f.numDigits, r)) return 0;
  Appender a;
  const Groups g = decodeGrouping(f.grouping);
  const char* pattern = r.negative ? kNumberNegative[f.negativeOrder] : "n";
  for (const char* p = pattern; *p; ++p) {
    if (*p == 'n') putNumber(a, r, f.leadingZero, g, f.decimalSep, f.thousandSep);
    else if (*p == '-') a.put(negativeSign);
    else a.put(*p);
  }
  return finish(a, out, bufferChars);
}

// With two decimals, negative order 8, sign "-" and symbol "kr", the value "-5" follows "-n $" and
// becomes "-5.00 kr", returning 9.
int formatCurrencyText(std::string_view value, const CurrencyFormat& f, std::string_view negativeSign,
                       std::string& out, int bufferChars) {
  if (f.numDigits > 9 || f.leadingZero > 1 || f.negativeOrder > 15 || f.positiveOrder > 3) return 0;
  RoundedValue r;
  if (!roundValue(value, f.numDigits, r)) return 0;
  Appender a;
  const Groups g = decodeGrouping(f.grouping);
  const char* pattern = r.negative ? kCurrencyNegative[f.negativeOrder] : kCurrencyPositive[f.positiveOrder];
  for (const char* p = pattern; *p; ++p) {
    if (*p == 'n') putNumber(a, r, f.leadingZero, g, f.decimalSep, f.thousandSep);
    else if (*p == '-') a.put(negativeSign);
    else if (*p == '$') a.put(f.currencySymbol);
    else a.put(*p);
  }
  return finish(a, out, bufferChars);
}

// A format record has no negative sign field, so the sign comes from the locale even when a format
// is given.
int getNumberFormat(LCID lcid, std::string_view value, const NumberFormat* format, std::string& out,
                    int bufferChars) {
  const LocaleInfo* info = LocaleTable::find(lcid);
  if (!info) return 0;
  if (format) return formatNumberText(value, *format, info->negativeSign, out, bufferChars);
  return formatNumberText(value, localeNumberFormat(*info), info->negativeSign, out, bufferChars);
}

int getCurrencyFormat(LCID lcid, std::string_view value, const CurrencyFormat* format, std::string& out,
                      int bufferChars) {
  const LocaleInfo* info = LocaleTable::find(lcid);
  if (!info) return 0;
  if (format) return formatCurrencyText(value, *format, info->negativeSign, out, bufferChars);
  return formatCurrencyText(value, localeCurrencyFormat(*info), info->negativeSign, out, bufferChars);
}

}  // namespace platform
