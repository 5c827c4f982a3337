// Stand-in for the locale-aware number text until the locale table is merged: English
// (United States) conventions for every locale id.
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/model/localenumber.h"

namespace {

// |value| as "%lf" text rounded to `decimals` places, halves away from zero.
std::string roundedDigits(double magnitude, int decimals) {
  // Large enough for the largest double, which "%lf" writes as 309 digits, the point and six
  // decimals.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%lf", magnitude);
  std::string text = buffer;
  const std::size_t point = text.find('.');
  std::string digits = text.substr(0, point) + text.substr(point + 1, static_cast<std::size_t>(decimals));
  // The first dropped digit alone decides: with 2 decimals 1234.565 is "1234.565000", whose third
  // decimal 5 turns the digits 123456 into 123457.
  const bool up = text[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
  if (up) {
    std::size_t i = digits.size();
    while (i > 0) {
      --i;
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        break;
      }
      // Reached only after a 9 has become 0, so at index 0 the carry needs a new leading digit:
      // 999.995 gives 100000, then "1,000.00".
      if (i == 0) digits.insert(digits.begin(), '1');
    }
  }
  // Measured after the carry, which may have added a digit.
  const std::size_t intLength = digits.size() - static_cast<std::size_t>(decimals);
  std::string grouped;
  for (std::size_t i = 0; i < intLength; ++i) {
    if (i > 0 && (intLength - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (decimals > 0) grouped += '.' + digits.substr(intLength);
  return grouped;
}

}  // namespace

std::string FormatLocaleNumber(double value, int currency, int localeDecimals, LCID) {
  const int decimals = localeDecimals ? 2 : 0;
  const std::string body = roundedDigits(std::fabs(value), decimals);
  // The sign is judged on the rounded text, so -0.001 with 2 decimals gives "0.00" and not
  // "-0.00".
  const bool negative = value < 0 && body.find_first_not_of("0.,") != std::string::npos;
  if (!currency) return negative ? "-" + body : body;
  if (!negative) return "$" + body;
  // The locale's own currency pattern uses parentheses; the no-decimals record takes the
  // number pattern, a leading minus.
  return localeDecimals ? "($" + body + ")" : "-$" + body;
}

std::string FormatSignificant(double value, int digits, LCID) {
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  double rounded = 0;
  if (magnitude > 0) {
    // k is the decimal place to round at: 0.012345 to 3 digits gives floor(3 + 1.91) = 4, so 123
    // steps of 0.0001, or 0.0123. A negative k rounds before the decimal point.
    const double k = std::floor(digits - std::log10(magnitude));
    const double step = std::pow(0.1, k);
    rounded = std::floor(magnitude / step + 0.5) * step;
  }
  char buffer[512];
  if (rounded > 214748364.7) {
    std::snprintf(buffer, sizeof buffer, "%e", rounded);
    return negative ? "-" + std::string(buffer) : std::string(buffer);
  }
  std::snprintf(buffer, sizeof buffer, "%lf", rounded);
  const std::string text = buffer;
  const std::size_t point = text.find('.');
  const std::string integer = text.substr(0, point);
  int significant = 0;
  bool seen = false;
  for (char c : integer) {
    if (c != '0') seen = true;
    if (seen) ++significant;
  }
  std::string fraction;
  // Zeros before the first other digit are copied but not counted. A whole part with enough digits
  // leaves a bare point, as in "1278.".
  for (std::size_t i = point + 1; i < text.size() && significant < digits; ++i) {
    const char c = text[i];
    fraction += c;
    if (c != '0') seen = true;
    if (seen) ++significant;
  }
  // Zero, or a value too small for six decimals, has no digit to count from; 4 digits then give
  // "0.000".
  if (!seen) fraction = text.substr(point + 1, static_cast<std::size_t>(digits > 0 ? digits - 1 : 0));
  const std::string result = integer + "." + fraction;
  return negative ? "-" + result : result;
}
