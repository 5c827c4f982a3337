#include "engine/model/localenumber.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/numberformat.h"

namespace {

using platform::CurrencyFormat;
using platform::LocaleField;
using platform::LocaleInfo;
using platform::LocaleTable;
using platform::NumberFormat;

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What one locale's number text needs, worked out once per locale so that formatting a number
// does no lookups.
struct LocaleNumberForms {
  NumberFormat number;
  CurrencyFormat currency;
  // The no-decimals records, built from values read into 5-character buffers; a value that does
  // not fit (a grouping such as "3;2;0", a five-letter currency symbol) leaves the locale's
  // default form, decimals included.
  bool hasNumberNoDecimals = false;
  bool hasCurrencyNoDecimals = false;
  NumberFormat numberNoDecimals;
  CurrencyFormat currencyNoDecimals;
  std::string negativeSign;
  // FormatSignificant's conventions.
  std::string significantDecimal;
  std::string significantSign;
  int significantPattern = 0;
  NumberParser parser;
};

bool readText(LCID lcid, LocaleField field, std::size_t buffer, std::string& out) {
  return LocaleTable::getInfo(lcid, field, buffer, out);
}

bool readInt(LCID lcid, LocaleField field, std::size_t buffer, int& out) {
  std::string s;
  if (!LocaleTable::getInfo(lcid, field, buffer, s)) return false;
  out = std::atoi(s.c_str());
  return true;
}

LocaleNumberForms buildForms(const LocaleInfo& info) {
  LocaleNumberForms f;
  f.number = platform::localeNumberFormat(info);
  f.currency = platform::localeCurrencyFormat(info);
  f.negativeSign = info.negativeSign;

  const LCID id = info.lcid;
  int leadingZero = 0, negative = 0, positiveCurrency = 0;
  std::string grouping, decimalSep, thousandSep, symbol;
  if (readInt(id, LocaleField::ILZero, 5, leadingZero) && readText(id, LocaleField::SGrouping, 5, grouping) &&
      readText(id, LocaleField::SDecimal, 5, decimalSep) && readText(id, LocaleField::SThousand, 5, thousandSep) &&
      readInt(id, LocaleField::INegNumber, 5, negative)) {
    // "3;0" gives 3 and "3;2" gives 32: semicolons out, then blanks and zeros off both ends.
    std::string digits;
    for (char c : grouping)
      if (c != ';') digits += c;
    std::string_view g = trimBlanks(digits);
    while (!g.empty() && g.front() == '0') g.remove_prefix(1);
    while (!g.empty() && g.back() == '0') g.remove_suffix(1);
    const unsigned groupingValue = static_cast<unsigned>(std::atoi(std::string(g).c_str()));

    f.hasNumberNoDecimals = true;
    f.numberNoDecimals.numDigits = 0;
    f.numberNoDecimals.leadingZero = static_cast<unsigned>(leadingZero);
    f.numberNoDecimals.grouping = groupingValue;
    f.numberNoDecimals.decimalSep = decimalSep;
    f.numberNoDecimals.thousandSep = thousandSep;
    f.numberNoDecimals.negativeOrder = static_cast<unsigned>(negative);

    if (readText(id, LocaleField::SCurrency, 5, symbol) &&
        readInt(id, LocaleField::ICurrency, 5, positiveCurrency)) {
      f.hasCurrencyNoDecimals = true;
      f.currencyNoDecimals.numDigits = 0;
      f.currencyNoDecimals.leadingZero = static_cast<unsigned>(leadingZero);
      f.currencyNoDecimals.grouping = groupingValue;
      f.currencyNoDecimals.decimalSep = decimalSep;
      f.currencyNoDecimals.thousandSep = thousandSep;
      // The number's negative pattern serves as the money pattern of the same code.
      f.currencyNoDecimals.negativeOrder = static_cast<unsigned>(negative);
      f.currencyNoDecimals.positiveOrder = static_cast<unsigned>(positiveCurrency);
      f.currencyNoDecimals.currencySymbol = symbol;
    }
  }

  std::string sep, sign;
  if (readText(id, LocaleField::SDecimal, 6, sep)) f.significantDecimal = trimBlanks(sep);
  if (readText(id, LocaleField::SNegativeSign, 6, sign)) f.significantSign = trimBlanks(sign);
  if (!readInt(id, LocaleField::INegNumber, 6, f.significantPattern)) f.significantPattern = 0;

  f.parser.decimalSeparator = info.decimalSep;
  f.parser.monetaryDecimalSeparator = info.monDecimalSep;
  f.parser.currencySymbol = trimBlanks(info.currencySymbol);
  f.parser.monetaryThousandSeparator = info.monThousandSep;
  f.parser.thousandSeparator = info.thousandSep;
  f.parser.negativeSign = info.negativeSign;
  return f;
}

const LocaleNumberForms& formsFor(LCID lcid) {
  static const std::vector<LocaleNumberForms> all = [] {
    std::vector<LocaleNumberForms> v;
    const auto entries = LocaleTable::entries();
    v.reserve(entries.size() + 1);
    for (const LocaleInfo& e : entries) v.push_back(buildForms(e));
    v.push_back(buildForms(LocaleTable::invariant()));  // index entries().size()
    return v;
  }();
  return all[LocaleTable::indexOf(LocaleTable::resolve(lcid))];
}

// "%lf" without the C library's locale: the program may run under a locale whose decimal mark
// is a comma, and the formatting calls read a point.
std::string_view fixedSix(double value, char (&buf)[400]) {
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string_view(buf, static_cast<std::size_t>(res.ptr - buf));
}

void applySign(std::string& text, bool negative, const LocaleNumberForms& f) {
  if (!negative) return;
  if (f.significantPattern >= 3) text += f.significantSign;
  else text.insert(0, f.significantSign);
}

}  // namespace

std::string FormatLocaleNumber(double value, int currency, int localeDecimals, LCID lcid) {
  char buf[400];
  const std::string_view text = fixedSix(value, buf);
  const LocaleNumberForms& f = formsFor(lcid);
  std::string out;
  int written;
  if (currency) {
    const CurrencyFormat& fmt =
        (localeDecimals == 0 && f.hasCurrencyNoDecimals) ? f.currencyNoDecimals : f.currency;
    written = platform::formatCurrencyText(text, fmt, f.negativeSign, out, 30);
    // Beyond the 30-character buffer (values past about 1e20) the text is still given in full.
    if (!written) written = platform::formatCurrencyText(text, fmt, f.negativeSign, out);
  } else {
    const NumberFormat& fmt = (localeDecimals == 0 && f.hasNumberNoDecimals) ? f.numberNoDecimals : f.number;
    written = platform::formatNumberText(text, fmt, f.negativeSign, out, 30);
    if (!written) written = platform::formatNumberText(text, fmt, f.negativeSign, out);
  }
  if (!written) out.assign(text);  // "inf", "nan"
  std::string_view trimmed = trimBlanks(out);
  if (trimmed.size() != out.size()) out = std::string(trimmed);
  return out;
}

std::string FormatLocaleFixed(double value, int decimals, LCID lcid) {
  char buf[400];
  const std::string_view text = fixedSix(value, buf);
  const LocaleNumberForms& f = formsFor(lcid);
  NumberFormat fmt = f.number;
  fmt.numDigits = static_cast<unsigned>(std::clamp(decimals, 0, kMostFixedDecimals));
  fmt.grouping = 0;
  std::string out;
  if (!platform::formatNumberText(text, fmt, f.negativeSign, out)) out.assign(text);  // "inf", "nan"
  std::string_view trimmed = trimBlanks(out);
  if (trimmed.size() != out.size()) out = std::string(trimmed);
  return out;
}

int DecimalsNeeded(double value, int most) {
  if (!std::isfinite(value)) return 0;
  double power = 1;
  for (int d = 0; d < most; ++d, power *= 10) {
    const double scaled = value * power;
    // Text of up to 15 significant digits reads back within a few units of the last place.
    if (std::fabs(scaled - std::nearbyint(scaled)) <= 1e-11 * std::max(1.0, std::fabs(scaled))) return d;
  }
  return most;
}

namespace {

// FormatSignificant; `readable`: a value whose rounded digits all stand before the separator
// (or that would take the exponent form) is the grouped whole number instead.
std::string significantText(double value, int digits, LCID lcid, bool readable) {
  const LocaleNumberForms& f = formsFor(lcid);
  const int n = digits < 1 ? 1 : (digits > 17 ? 17 : digits);
  const bool negative = value < 0;
  const double a = std::fabs(value);
  double r = 0;
  if (a > 0) {
    const double k = std::floor(n - std::log10(a));
    const double step = std::pow(0.1, k);
    r = std::floor(a / step + 0.5) * step;
    if (!std::isfinite(r)) r = std::isinf(a) ? a : 0.0;  // the step underflowed near zero
  }

  if (readable && r > 214748364.7) return FormatLocaleNumber(negative ? -r : r, 0, 0, lcid);
  if (r > 214748364.7) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::scientific, 6);
    std::string text(buf, static_cast<std::size_t>(res.ptr - buf));
    // The exponent form carries the locale's decimal separator, so it reads back in any locale.
    const std::size_t point = text.find('.');
    if (point != std::string::npos && !f.significantDecimal.empty())
      text.replace(point, 1, f.significantDecimal);
    applySign(text, negative, f);
    return text;
  }

  char buf[400];
  const std::string_view fixed = fixedSix(r, buf);
  const std::size_t point = fixed.find('.');
  const std::string_view integer = fixed.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : fixed.substr(point + 1);

  int significant = 0;
  bool seen = false;
  for (char c : integer) {
    if (c != '0') seen = true;
    if (seen) ++significant;
  }
  std::size_t taken = 0;
  while (significant < n && taken < fraction.size()) {
    const char c = fraction[taken++];
    if (c != '0') {
      seen = true;
      ++significant;
    } else if (seen) {
      ++significant;
    }
  }
  if (!seen && taken > static_cast<std::size_t>(n - 1)) taken = static_cast<std::size_t>(n - 1);
  if (readable && seen && taken == 0) return FormatLocaleNumber(negative ? -r : r, 0, 0, lcid);

  std::string text;
  text.reserve(integer.size() + f.significantDecimal.size() + taken + f.significantSign.size());
  text.append(integer);
  text.append(f.significantDecimal);
  text.append(fraction.substr(0, taken));
  applySign(text, negative, f);
  return text;
}

}  // namespace

std::string FormatSignificant(double value, int digits, LCID lcid) {
  return significantText(value, digits, lcid, false);
}

std::string FormatSignificantReadable(double value, int digits, LCID lcid) {
  return significantText(value, digits, lcid, true);
}

std::string GetMonetaryThousandSeparator(LCID lcid) {
  std::string s;
  if (!LocaleTable::getInfo(lcid, LocaleField::SMonThousandSep, 5, s)) s.clear();
  return s;
}

std::string GetCurrencySymbol(LCID lcid) {
  std::string s;
  if (!LocaleTable::getInfo(lcid, LocaleField::SCurrency, 7, s)) s.clear();
  return s;
}

NumberParser NumberParser::forLcid(LCID lcid) { return formsFor(lcid).parser; }

namespace {

// Blanks, tabs, line breaks, the no-break and thin spaces and the direction marks that money text
// of right-to-left locales carries.
std::size_t blankLength(std::string_view s) {
  const unsigned char c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c == 0xC2 && s.size() >= 2 && static_cast<unsigned char>(s[1]) == 0xA0) return 2;  // U+00A0
  if (c == 0xD8 && s.size() >= 2 && static_cast<unsigned char>(s[1]) == 0x9C) return 2;  // U+061C
  if (c == 0xE2 && s.size() >= 3) {
    const unsigned char b1 = static_cast<unsigned char>(s[1]), b2 = static_cast<unsigned char>(s[2]);
    if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8F) || b2 == 0xAF)) return 3;  // U+2000-200F, U+202F
    if (b1 == 0x81 && b2 == 0xA0) return 3;                                  // U+2060
  }
  if (c == 0xEF && s.size() >= 3 && static_cast<unsigned char>(s[1]) == 0xBB &&
      static_cast<unsigned char>(s[2]) == 0xBF)
    return 3;  // U+FEFF
  return 0;
}

std::size_t codePointLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return !prefix.empty() && s.size() >= prefix.size() && s[0] == prefix[0] &&
         std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

namespace {

// Whether the eight bytes (in memory order, read little-endian) are all ASCII digits.
bool eightDigits(std::uint64_t bytes) {
  return ((bytes & 0xF0F0F0F0F0F0F0F0) | (((bytes + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) ==
         0x3333333333333333;
}

// The number the eight digits write, first digit most significant: pairs, then fours, then
// the two fours, each step one multiplication.
std::uint64_t valueOfEightDigits(std::uint64_t bytes) {
  constexpr std::uint64_t kMask = 0x000000FF000000FF;
  constexpr std::uint64_t kHigh = 100 + (1000000ULL << 32);
  constexpr std::uint64_t kLow = 1 + (10000ULL << 32);
  bytes -= 0x3030303030303030;
  bytes = bytes * 10 + (bytes >> 8);
  return static_cast<std::uint32_t>((((bytes & kMask) * kHigh) + (((bytes >> 16) & kMask) * kLow)) >> 32);
}

// How many of the word's bytes, from its first in memory, are ASCII digits before the first
// that is not (8 when all are). A byte above 0xF9 carries into the next one's test, but only
// bytes after the first non-digit can receive such a carry.
int leadingDigitCount(std::uint64_t w) {
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0, kThrees = 0x3030303030303030;
  const std::uint64_t notDigit = ((w & kHighNibbles) ^ kThrees) | (((w + 0x0606060606060606) & kHighNibbles) ^ kThrees);
  return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
}

// The number written by the word's first `count` bytes (1 to 7, all digits): they move to the
// top of the word and zeros come in below them.
std::uint64_t valueOfLeadingDigits(std::uint64_t w, int count) {
  const std::uint64_t kZeros = 0x3030303030303030;
  const int shift = 8 * (8 - count);
  return valueOfEightDigits((w << shift) | (kZeros >> (64 - shift)));
}

// sum / 10^fractionDigits rounded to the nearest double, ties to even, for a sum of at most 19
// digits (so fractionDigits is at most 19 too) above 2^53: the exact quotient's leading 64 bits
// and more, with whether anything is left, decide the rounding once, as from_chars does. The
// quotient lies between 2^-11 and 2^64, where every double is normal.
double dividedExactly(std::uint64_t sum, std::size_t fractionDigits) {
  static constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                                   10ULL,
                                                   100ULL,
                                                   1000ULL,
                                                   10000ULL,
                                                   100000ULL,
                                                   1000000ULL,
                                                   10000000ULL,
                                                   100000000ULL,
                                                   1000000000ULL,
                                                   10000000000ULL,
                                                   100000000000ULL,
                                                   1000000000000ULL,
                                                   10000000000000ULL,
                                                   100000000000000ULL,
                                                   1000000000000000ULL,
                                                   10000000000000000ULL,
                                                   100000000000000000ULL,
                                                   1000000000000000000ULL,
                                                   10000000000000000000ULL};
  __extension__ typedef unsigned __int128 U128;
  const std::uint64_t divisor = kPowersOfTen[fractionDigits];
  // q = floor(sum * 2^64 / divisor), above 2^53 as sum / divisor is above 2^-11: its high word
  // is sum / divisor, its low word the remainder's 2^64 multiple divided, which fits one word
  // as the remainder is below the divisor (one division each where the processor has it).
  const std::uint64_t wholePart = sum / divisor;
  std::uint64_t low, remainder;
#if defined(__x86_64__) && defined(__GNUC__)
  __asm__("divq %4" : "=a"(low), "=d"(remainder) : "a"(std::uint64_t{0}), "d"(sum % divisor), "rm"(divisor));
#else
  const U128 scaledRemainder = static_cast<U128>(sum % divisor) << 64;
  low = static_cast<std::uint64_t>(scaledRemainder / divisor);
  remainder = static_cast<std::uint64_t>(scaledRemainder % divisor);
#endif
  const U128 q = (static_cast<U128>(wholePart) << 64) | low;
  const bool leftOver = remainder != 0;
  const std::uint64_t high = static_cast<std::uint64_t>(q >> 64);
  const int length = high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(q));
  const int dropped = length - 53;  // at least 1
  std::uint64_t mantissa = static_cast<std::uint64_t>(q >> dropped);
  const U128 rest = q & ((U128{1} << dropped) - 1);
  const U128 half = U128{1} << (dropped - 1);
  if (rest > half || (rest == half && (leftOver || (mantissa & 1) != 0))) ++mantissa;
  // mantissa * 2^(length - 117): mantissa may have reached 2^53, still exact.
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(1023 + length - 117) << 52);
  return static_cast<double>(mantissa) * scale;
}

// Whether the parser's conventions let plain numbers take the quick path below: no symbol or
// separator of the locale could be taken from such a text.
bool readsPlainNumbers(const NumberParser& p) {
  if (p.decimalSeparator.size() != 1 || p.negativeSign != "-") return false;
  const char decimal = p.decimalSeparator[0];
  const auto couldTake = [decimal](const std::string& t) {
    return !t.empty() && (t[0] == '-' || t[0] == decimal || (t[0] >= '0' && t[0] <= '9'));
  };
  return !couldTake(p.currencySymbol) && !couldTake(p.monetaryThousandSeparator) && !couldTake(p.thousandSeparator);
}

constexpr double kDoublePowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Trade files are full of plain numbers ("-1420.65"): an optional minus, digits and at most one
// decimal separator with digits after it. For a parser that readsPlainNumbers (whose decimal
// separator is `decimal`) such a text reads exactly as the full cleaning below would read it.
bool parsePlainNumber(std::string_view text, char decimal, double& value) {
  if (text.size() > 40) return false;
  // The digits are summed as they are checked. A sum of at most 2^53 over a power of ten of at
  // most 10^22 are both exact doubles, and one division rounds their quotient correctly: the
  // value from_chars gives, without reading the digits again. Up to 19 digits the sum is exact
  // and dividedExactly rounds the quotient; longer numbers go to from_chars.
  const auto& kPowersOfTen = kDoublePowersOfTen;
  constexpr std::size_t kMaxSummed = 19;  // digits whose sum cannot overflow 64 bits
  std::uint64_t sum = 0;
  std::size_t digits = 0;
  const auto takeDigits = [&](std::size_t& i) {
    // Eight digits at a time while the sum stays within its 19 digits.
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 8 <= text.size() && digits + 8 <= kMaxSummed; i += 8, digits += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, text.data() + i, 8);
        if (!eightDigits(eight)) break;
        sum = sum * 100000000 + valueOfEightDigits(eight);
      }
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
      if (digits < kMaxSummed) sum = sum * 10 + static_cast<std::uint64_t>(text[i] - '0');
  };
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  const std::size_t firstDigit = i;
  takeDigits(i);
  if (i == firstDigit) return false;
  const std::size_t point = i;
  std::size_t fractionDigits = 0;
  if (i < text.size()) {
    if (text[i] != decimal) return false;
    const std::size_t fraction = ++i;
    takeDigits(i);
    if (i == fraction || i != text.size()) return false;
    fractionDigits = i - fraction;
  }
  double parsed = 0;
  if (digits <= kMaxSummed && sum <= (std::uint64_t{1} << 53) && fractionDigits < std::size(kPowersOfTen)) {
    parsed = static_cast<double>(sum) / kPowersOfTen[fractionDigits];
  } else if (digits <= kMaxSummed) {
    parsed = dividedExactly(sum, fractionDigits);
  } else {
    char number[48];
    const std::size_t length = text.size() - firstDigit;
    std::memcpy(number, text.data() + firstDigit, length);
    if (point < text.size()) number[point - firstDigit] = '.';
    const auto res = std::from_chars(number, number + length, parsed, std::chars_format::general);
    if (res.ec != std::errc()) return false;
  }
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace

bool ParseLocaleNumber(std::string_view text, const NumberParser& p, double& value) {
  return LocaleNumberReader(p).Read(text, value);
}

LocaleNumberReader::LocaleNumberReader(const NumberParser& parser)
    : m_parser(parser), m_plain(readsPlainNumbers(parser)), m_decimal(m_plain ? parser.decimalSeparator[0] : '.') {}

namespace {

// Everything but the short plain numbers below, away from their path.
[[gnu::noinline]] bool readTheLongWay(std::string_view text, const NumberParser& parser, bool plain, char decimal,
                                      double& value) {
  if (plain && parsePlainNumber(text, decimal, value)) return true;
  return detail::ParseLocaleNumberFully(text, parser, value);
}

[[gnu::noinline]] bool storeDividedExactly(std::uint64_t sum, std::size_t fractionDigits, bool negative,
                                           double& value) {
  const double parsed = dividedExactly(sum, fractionDigits);
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace

namespace {

// The plain numbers of eight bytes and more ("-4104.618610033089", of at most 19 digits): the
// sum and the rounding of parsePlainNumber, with the digits taken a word at a time (the text
// holds eight bytes around each run). Anything else is read the long way.
[[gnu::noinline]] bool readLongPlainNumber(std::string_view text, const NumberParser& parser, char decimal,
                                           double& value) {
  const auto longWay = [&] { return readTheLongWay(text, parser, true, decimal, value); };
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* const first = p;
  // More than 19 digits overflow the sum, and are refused below before it is used.
  std::uint64_t sum = 0;
  int count = 8;
  std::uint64_t word = 0;
  if (end - p >= 8) {
    std::memcpy(&word, p, 8);
    count = leadingDigitCount(word);
  }
  const char* fraction = nullptr;  // the first digit after the point, once passed
  if (count < 8) {
    if (count == 0) return longWay();
    // Most such numbers have a point among their first eight bytes and a digit after them: the
    // word without its point, the ninth byte in its place, holds the first eight digits.
    std::uint64_t eight = 0;
    if (end - first >= 9 && first[count] == decimal) {
      const std::uint64_t whole = (std::uint64_t{1} << (8 * count)) - 1;
      eight = (word & whole) | ((word >> 8) & ~whole) | (std::uint64_t{static_cast<unsigned char>(first[8])} << 56);
    }
    if (eightDigits(eight)) {
      sum = valueOfEightDigits(eight);
      fraction = first + count + 1;
      p = first + 9;
    } else {
      sum = valueOfLeadingDigits(word, count);
      p += count;
    }
  } else {
    for (; p != end && static_cast<unsigned char>(*p) - static_cast<unsigned>('0') <= 9; ++p)
      sum = sum * 10 + (static_cast<unsigned char>(*p) - static_cast<unsigned>('0'));
  }
  const std::size_t wholeDigits = fraction != nullptr ? static_cast<std::size_t>(count) : static_cast<std::size_t>(p - first);
  if (wholeDigits == 0) return longWay();
  if (fraction == nullptr && p != end) {
    if (*p != decimal) return longWay();
    fraction = ++p;
  }
  std::size_t fractionDigits = 0;
  if (fraction != nullptr) {
    for (; end - p >= 8; p += 8) {
      std::memcpy(&word, p, 8);
      if (!eightDigits(word)) return longWay();
      sum = sum * 100000000 + valueOfEightDigits(word);
    }
    if (const std::size_t left = static_cast<std::size_t>(end - p); left != 0) {
      // The last eight bytes of the text, those before the `left` digits turned into zeros.
      static constexpr std::uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
      std::memcpy(&word, end - 8, 8);
      const std::uint64_t before = (std::uint64_t{1} << (8 * (8 - left))) - 1;
      word = (word & ~before) | (0x3030303030303030 & before);
      if (!eightDigits(word)) return longWay();
      sum = sum * kScales[left] + valueOfEightDigits(word);
      p = end;
    }
    fractionDigits = static_cast<std::size_t>(p - fraction);
    if (fractionDigits == 0) return longWay();
  }
  if (wholeDigits + fractionDigits > 19) return longWay();
  if (sum > (std::uint64_t{1} << 53)) return storeDividedExactly(sum, fractionDigits, negative, value);
  const double parsed = static_cast<double>(sum) / kDoublePowersOfTen[fractionDigits];
  value = negative ? -parsed : parsed;
  return true;
}

}  // namespace

bool LocaleNumberReader::Read(std::string_view text, double& value) const {
  // The numbers of trade files ("1875", "25.75", "-4104.618610033089") take the quick paths:
  // the sum and the rounding of parsePlainNumber. Below eight bytes, of at most seven digits,
  // the sum is exact in a double and the digits are taken one at a time. Anything else is read
  // the long way.
  const auto longWay = [&] { return readTheLongWay(text, m_parser, m_plain, m_decimal, value); };
  if (!m_plain || text.empty()) return longWay();
  if (text.size() >= 8) return readLongPlainNumber(text, m_parser, m_decimal, value);
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* const first = p;
  const auto digitAt = [](const char* at) { return static_cast<unsigned char>(*at) - static_cast<unsigned>('0'); };
  std::uint64_t sum = 0;
  for (; p != end && digitAt(p) <= 9; ++p) sum = sum * 10 + digitAt(p);
  if (p == first) return longWay();
  std::size_t fractionDigits = 0;
  if (p != end) {
    if (*p != m_decimal) return longWay();
    const char* const fraction = ++p;
    for (; p != end; ++p) {
      if (digitAt(p) > 9) return longWay();
      sum = sum * 10 + digitAt(p);
    }
    fractionDigits = static_cast<std::size_t>(p - fraction);
    if (fractionDigits == 0) return longWay();
  }
  const double parsed = static_cast<double>(sum) / kDoublePowersOfTen[fractionDigits];
  value = negative ? -parsed : parsed;
  return true;
}

bool detail::ParseLocaleNumberFully(std::string_view text, const NumberParser& p, double& value) {
  if (text.empty()) return false;

  // Clean: the symbol and the separators go as whole texts, never when they equal the decimal
  // separator; a symbol such as "B/." must not take the decimal point of "12.50" with it.
  const std::string_view decimal = p.decimalSeparator;
  const bool dropSymbol = !p.currencySymbol.empty() && p.currencySymbol != decimal;
  const bool dropMonetarySep = !p.monetaryThousandSeparator.empty() && p.monetaryThousandSeparator != decimal;
  const bool dropSep = !p.thousandSeparator.empty() && p.thousandSeparator != decimal;
  auto digitFirst = [](const std::string& t) { return !t.empty() && t[0] >= '0' && t[0] <= '9'; };
  const bool digitsPlain = !(dropSymbol && digitFirst(p.currencySymbol)) &&
                           !(dropMonetarySep && digitFirst(p.monetaryThousandSeparator)) &&
                           !(dropSep && digitFirst(p.thousandSeparator));
  char clean[49 * 4];
  std::size_t len = 0;
  int chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < 49;) {
    const std::string_view rest = text.substr(i);
    const char c = rest[0];
    if (digitsPlain && c >= '0' && c <= '9') {  // the common case: a digit is copied at once
      clean[len++] = c;
      ++chars;
      ++i;
      continue;
    }
    if (dropSymbol && startsWith(rest, p.currencySymbol)) {
      i += p.currencySymbol.size();
      continue;
    }
    if (dropMonetarySep && startsWith(rest, p.monetaryThousandSeparator)) {
      i += p.monetaryThousandSeparator.size();
      continue;
    }
    if (dropSep && startsWith(rest, p.thousandSeparator)) {
      i += p.thousandSeparator.size();
      continue;
    }
    if (const std::size_t blank = blankLength(rest)) {
      i += blank;
      continue;
    }
    std::size_t cp = codePointLength(static_cast<unsigned char>(rest[0]));
    if (cp > rest.size()) cp = rest.size();
    std::memcpy(clean + len, rest.data(), cp);
    len += cp;
    ++chars;
    i += cp;
  }
  const std::string_view s(clean, len);

  // The monetary decimal separator stands in for the decimal one when it cannot be a grouping mark.
  const std::string_view altDecimal =
      (p.monetaryDecimalSeparator != p.decimalSeparator && p.monetaryDecimalSeparator != p.thousandSeparator &&
       p.monetaryDecimalSeparator != p.monetaryThousandSeparator)
          ? std::string_view(p.monetaryDecimalSeparator)
          : std::string_view();

  std::size_t k = 0;
  bool negative = false, parenthesis = false;
  if (k < s.size() && s[k] == '(') {
    parenthesis = true;
    ++k;
  }
  if (startsWith(s.substr(k), p.negativeSign)) {
    negative = true;
    k += p.negativeSign.size();
  } else if (k < s.size() && (s[k] == '-' || s[k] == '+')) {
    negative = s[k] == '-';
    ++k;
  }

  char number[80];
  std::size_t m = 0;
  int mantissaDigits = 0;
  auto isDigit = [&](std::size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
  while (isDigit(k)) {
    number[m++] = s[k++];
    ++mantissaDigits;
  }
  if (m == 0) number[m++] = '0';
  std::size_t sepLen = 0;
  if (startsWith(s.substr(k), decimal)) sepLen = decimal.size();
  else if (startsWith(s.substr(k), altDecimal)) sepLen = altDecimal.size();
  if (sepLen && isDigit(k + sepLen)) {
    k += sepLen;
    number[m++] = '.';
    while (isDigit(k)) {
      number[m++] = s[k++];
      ++mantissaDigits;
    }
  } else if (sepLen && mantissaDigits > 0) {
    k += sepLen;  // "12350." keeps its trailing separator
  }
  if (mantissaDigits == 0) return false;  // "N/A", "-", "$": no number at all
  if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
    std::size_t e = k + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (isDigit(e)) {
      number[m++] = 'e';
      if (s[k + 1] == '-') number[m++] = '-';
      k = e;
      while (isDigit(k)) number[m++] = s[k++];
    }
  }

  // A sign after the number (negative patterns 3 and 4), when nothing else follows it.
  std::string_view tail = s.substr(k);
  if (parenthesis && !tail.empty() && tail[0] == ')') tail.remove_prefix(1);
  if (tail == "-" || (!p.negativeSign.empty() && tail == p.negativeSign)) negative = true;
  if (parenthesis) negative = true;

  double parsed = 0;
  const auto res = std::from_chars(number, number + m, parsed, std::chars_format::general);
  if (res.ec != std::errc()) return false;
  value = negative ? -parsed : parsed;
  return true;
}
