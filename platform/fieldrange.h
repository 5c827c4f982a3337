#pragma once
// The range a value typed into a dialog must lie in, with the message that refuses a value
// outside it (or text that does not read as a number at all). The dialogs' models name their
// ranges; the data exchange only applies them.
#include <cstdint>
#include <limits>
#include <string>

namespace platform {

struct IntRange {
  std::int32_t min = std::numeric_limits<std::int32_t>::min();
  std::int32_t max = std::numeric_limits<std::int32_t>::max();
  bool Accepts(std::int32_t v) const { return v >= min && v <= max; }
  // "Enter an integer between 1 and 2147483647."
  std::string Message() const;
};

struct NumberRange {
  double min = 0;
  double max = 0;
  bool Accepts(double v) const { return v >= min && v <= max; }
  // "Enter a number between 0 and 1000."
  std::string Message() const;
};

// A number as a dialog shows it: fifteen significant digits, or seventeen when fifteen do not
// give the same value back.
std::string DialogNumberText(double value);

}  // namespace platform
