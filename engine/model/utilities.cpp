/*
 * Turns elapsed days into short text, text into sort keys, and XML element text into strings and
 * numbers, and passes clipboard, random and processor-count requests on to the platform layer. The
 * numeric XML readers share one route: GetXmlTagText cuts out the element's text, skipSpace drops
 * leading white space, the sign is taken off and the digits converted. A tag position of npos thus
 * becomes empty text and then 0.
 */
#include "engine/model/utilities.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/sysinfo.h"
#include "platform/uiservices.h"

namespace {

std::string format(const char* fmt, long long a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

std::string format(const char* fmt, long long a, long long b) {
  char buf[96];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Truncation toward zero that stays defined for any finite double.
long long truncToInt64(double x) {
  // Just below 2^63 (about 9.223e18), so the cast stays in range. The tests are negated so that
  // NaN, which fails both comparisons, returns at the first one instead of reaching the cast.
  constexpr double kLimit = 9.2e18;
  if (!(x > -kLimit)) return -static_cast<long long>(kLimit);
  if (!(x < kLimit)) return static_cast<long long>(kLimit);
  return static_cast<long long>(x);
}

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view skipSpace(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && isCSpace(s[i])) ++i;
  return s.substr(i);
}

}  // namespace

std::string FormatTimeSpan(double s) {
  if (!std::isfinite(s)) s = 0;
  // Half a second in days; pushing the span away from zero by it makes the truncations below round
  // to the nearest second.
  const double half = 1.0 / 172800.0;
  const double x = s >= 0 ? s + half : s - half;
  // 64-bit parts: spans of decades in seconds do not fit 32 bits.
  const long long days = truncToInt64(x);
  // Each total comes from the whole span and is then reduced to its part of the next unit: 1.5
  // days gives 36 hours, and 36 % 24 = 12.
  const long long totalHours = truncToInt64(x * 24.0);
  const long long totalMinutes = truncToInt64(x * 1440.0);
  const long long totalSeconds = truncToInt64(x * 86400.0);
  const long long hours = totalHours % 24;
  const long long minutes = totalMinutes % 60;
  const long long seconds = totalSeconds % 60;

  if (days >= 365) {
    // For 800 days, 800 / 365.25 truncates to 2 years and 800 - 730.5 = 69.5 truncates to 69 days.
    const long long years = truncToInt64(static_cast<double>(days) / 365.25);
    const long long rest = truncToInt64(static_cast<double>(days) - static_cast<double>(years) * 365.25);
    return format("%lld years %lld days", years, rest);
  }
  if (totalHours >= 24) {
    // Zero hours give way to minutes, so 3 days and 20 minutes reads "3 days 20 min".
    return hours > 0 ? format("%lld days %lld hours", days, hours) : format("%lld days %lld min", days, minutes);
  }
  if (totalMinutes >= 60) {
    return minutes > 0 ? format("%lld hours %lld min", hours, minutes) : format("%lld hours %lld sec", hours, seconds);
  }
  if (totalSeconds >= 60) return format("%lld min %lld sec", minutes, seconds);
  return format("%lld sec", seconds);
}

int MakeTextSortKey(std::string_view utf8) {
  // "Cab" gives 3 * 729 + 1 * 27 + 2 = 2216. A position past the end adds 0, as a non-letter does,
  // so "a" (729) sorts before "ab" (783) but ties with "a1".
  static constexpr int kWeights[3] = {729, 27, 1};
  int key = 0;
  std::size_t i = 0;
  for (int ch = 0; ch < 3 && i < utf8.size(); ++ch) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    int letter = -1;
    if (c >= 'a' && c <= 'z') letter = c - 'a';
    if (c >= 'A' && c <= 'Z') letter = c - 'A';
    if (letter >= 0) key += (letter + 1) * kWeights[ch];
    // Step over one whole character, so a multi-byte character counts once.
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return key;
}

bool CopyTextToClipboard(std::string_view utf8) {
  const std::size_t end = utf8.find('\0');
  if (end != std::string_view::npos) utf8 = utf8.substr(0, end);
  return platform::ui().copyTextToClipboard(std::string(utf8));
}

int RandomInt(platform::RandomSource& rng, int low, int high) {
  if (high < low) std::swap(low, high);
  return static_cast<int>(rng.uniformInt(low, high));
}

int RandomInt(int low, int high) { return RandomInt(platform::threadRandom(), low, high); }

int CountBits(std::uint64_t mask) { return std::popcount(mask); }

int CountLogicalProcessors() { return platform::processorCount(); }

std::string GetFileExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::string GetXmlTagText(std::string_view xml, std::size_t tagPos, std::string_view tag) {
  if (tagPos == std::string_view::npos || tagPos > xml.size()) return {};
  // Past "<tag>"; a tag cut off at the end of the text has no element.
  const std::size_t start = tagPos + tag.size() + 2;
  if (start > xml.size()) return {};
  // A closing tag of any name ends the text, so an element with a child yields only what stands
  // before the child's closing tag.
  std::size_t end = xml.find("</", start);
  if (end == std::string_view::npos) end = xml.size();
  return std::string(xml.substr(start, end - start));
}

int GetXmlTagInt(std::string_view xml, std::size_t tagPos, std::string_view tag) {
  const std::string text = GetXmlTagText(xml, tagPos, tag);
  std::string_view s = skipSpace(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    // The cap of 2^40 keeps the next value * 10 within 64 bits however many digits follow, yet
    // lies beyond the int range, so the clamp below still sees the number as too large.
    value = std::min<long long>(value * 10 + (c - '0'), 1LL << 40);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double GetXmlTagDouble(std::string_view xml, std::size_t tagPos, std::string_view tag) {
  const std::string text = GetXmlTagText(xml, tagPos, tag);
  std::string_view s = skipSpace(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // from_chars never reads the process locale, unlike strtod.
  double value = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (res.ec == std::errc::invalid_argument) return 0;
  // from_chars leaves value untouched here, so the text must tell overflow from underflow: "1e999"
  // gives infinity, "1e-999" gives 0.
  if (res.ec == std::errc::result_out_of_range) {
    // As strtod: too large becomes infinity, too small 0.
    const std::string_view number = s.substr(0, static_cast<std::size_t>(res.ptr - s.data()));
    const std::size_t e = number.find_first_of("eE");
    bool large;
    if (e != std::string_view::npos) {
      large = !(e + 1 < number.size() && number[e + 1] == '-');
    } else {
      // Without an exponent, a non-zero digit before the point means too large; if the first one
      // follows the point, the number is too small.
      const std::size_t firstDigit = number.find_first_of("123456789");
      const std::size_t point = number.find('.');
      large = point == std::string_view::npos || firstDigit < point;
    }
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}
