/*
 * Words the refusals for both kinds of range; the limits of a number range go through the same
 * round-trip formatting as DialogNumberText gives any value.
 */
#include "platform/fieldrange.h"

#include <charconv>
#include <cmath>

namespace platform {

namespace {

std::string between(const char* what, const std::string& low, const std::string& high) {
  return std::string("Enter ") + what + " between " + low + " and " + high + ".";
}

// printf's "%.*g" in the C locale, whatever locale the program runs in.
std::string gText(double value, int digits) {
  // Seventeen digits with sign, point and exponent take at most 24 characters.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
  return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace

std::string IntRange::Message() const { return between("an integer", std::to_string(min), std::to_string(max)); }

std::string NumberRange::Message() const {
  return between("a number", DialogNumberText(min), DialogNumberText(max));
}

std::string DialogNumberText(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  const std::string text = gText(value, 15);
  double back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  // 0.1 survives fifteen digits; 0.1 + 0.2 becomes "0.3", reads back as a different double, and so
  // shows as 0.30000000000000004.
  return back == value ? text : gText(value, 17);
}

}  // namespace platform
